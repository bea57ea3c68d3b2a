#include "bench/support/KaBenchGLContext.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/graphics/KaRenderer.h"

KaBenchGLContext::KaBenchGLContext(int side)
    : mBuffer(static_cast<size_t>(side) * side * 4)
{
    // No stencil, as the program's window has none (OSMesa gives 24 bits
    // of depth where the window has 32): with stencil bits beside the
    // depth, every depth-only clear becomes a masked read and write of each
    // texel instead of a fill, a cost the program never pays.
    const int attributes[] = { OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 0,
        OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0 };
    mContext = OSMesaCreateContextAttribs(attributes, nullptr);
    mValid = mContext && OSMesaMakeCurrent(mContext, mBuffer.data(), GL_UNSIGNED_BYTE, side, side);
    if (!mValid)
        return;
    // init() prints the GL strings (and mesh optimisers print too): keep
    // them out of the report.
    std::fflush(stdout);
    const int saved = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, 1);
    renderer.get()->init();
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (devNull >= 0)
        close(devNull);
}

KaBenchGLContext::~KaBenchGLContext()
{
    if (mContext)
        OSMesaDestroyContext(mContext);
}

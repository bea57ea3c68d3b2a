#ifndef KA_DECODE_AHEAD_FIXTURE_H
#define KA_DECODE_AHEAD_FIXTURE_H

#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/scene/KaDecodeAhead.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/support/KaTestSupport.h"

// Pictures decoded ahead in a GL test: files written in a folder of the
// test's own, and nothing left started from one test to the next.
class KaDecodeAheadFixture : public KaGLRendererTest {
protected:
    void SetUp() override
    {
        KaGLRendererTest::SetUp();
        // The core says what it sets up on first use; the program's is up
        // long before any picture is decoded ahead.
        KaCaptureStdout console;
        core.get();
    }
    void TearDown() override
    {
        KaDecodeAhead::clear();
        KaGLRendererTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        mDir.write(name, bytes);
        return mDir.file(name);
    }

    KaTempDir mDir;
};

// Every texel of the texture's storage, RGBA.
inline std::vector<unsigned char> KaTexelsOf(const Ka3DTexture& texture)
{
    std::vector<unsigned char> texels(static_cast<size_t>(texture.textureWidth()) * texture.textureHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.glName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

#endif

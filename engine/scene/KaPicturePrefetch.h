#ifndef KA_PICTURE_PREFETCH_H
#define KA_PICTURE_PREFETCH_H

#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaPath.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"

// One still picture decoded ahead, on a worker, for the KaTiledSurface that
// will load it: the start-up decodes the first splash's picture while the
// window and its GL context open, so that the main thread only uploads it.
//
// decode() runs on any thread while the main thread touches neither the
// resource manager nor the core's tags (the host's prepare hook, joined
// before the game is constructed); take() and clear() on the main thread.
class KaPicturePrefetch {
public:
    // Decodes frame 0 of the still picture at path, as KaTiledSurface::load
    // would, and keeps it (in place of any kept before). Nothing is printed:
    // a picture that cannot be read or decoded is not kept, and the load that
    // asks for it later reads it again and says why. False then.
    static bool decode(const KaPath& path);
    // The kept picture, handed over once, when it was decoded from the file
    // that path names now (the same real path) with the codec's width,
    // height and format; null otherwise, the kept one staying for its own
    // load.
    static KaIntrusivePtr<KaImage> take(const KaPath& path, const KaIVideoCodec& codec);
    // Drops a kept picture that nobody asked for.
    static void clear();
    // Whether a picture is kept.
    static bool holds();
};

#endif

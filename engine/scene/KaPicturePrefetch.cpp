#include "engine/scene/KaPicturePrefetch.h"

#include <memory>
#include <mutex>

#include "engine/base/KaConsoleSilence.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/scene/KaTiledSurface.h"

namespace {

struct Kept {
    KaPath realPath;
    KaImageFormat format = NONE;
    KaIntrusivePtr<KaImage> image;
};

std::mutex keptMutex;
// Never destroyed: a picture still kept when the program ends (its window
// failed to open after the decoding began) would otherwise be freed by the
// exit's destructors, perhaps after the resource manager it leaves.
Kept& kept = *new Kept();

}

bool KaPicturePrefetch::decode(const KaPath& path)
{
    KaIntrusivePtr<KaImage> image;
    KaImageFormat format = NONE;
    {
        KaConsoleSilence quiet;
        std::unique_ptr<KaIVideoCodec> codec(core.get()->createVideoCodec(path));
        // A picture with frames of its own is decoded frame by frame as it
        // plays: only a still one is worth decoding ahead.
        if (!codec || !codec->load(path) || codec->nbFrames() > 1)
            return false;
        format = codec->imageFormat();
        if (format == NONE)
            return false;
        image = KaTiledSurface::decodeFrame(*codec, format, 0);
        if (!image)
            return false;
    }
    const KaPath realPath = KaBaseFile::localizedRealPath(path);
    std::lock_guard<std::mutex> lock(keptMutex);
    // The previous picture, if any, goes with the lock held: its count is
    // not shared with another thread.
    kept.realPath = realPath;
    kept.format = format;
    kept.image = image;
    image = KaIntrusivePtr<KaImage>();
    return true;
}

KaIntrusivePtr<KaImage> KaPicturePrefetch::take(const KaPath& path, const KaIVideoCodec& codec)
{
    std::lock_guard<std::mutex> lock(keptMutex);
    if (!kept.image || kept.format != codec.imageFormat() || kept.image->width() != codec.width()
        || kept.image->height() != codec.height() || kept.realPath != KaBaseFile::localizedRealPath(path))
        return KaIntrusivePtr<KaImage>();
    KaIntrusivePtr<KaImage> image = kept.image;
    kept = Kept();
    return image;
}

void KaPicturePrefetch::clear()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    kept = Kept();
}

bool KaPicturePrefetch::holds()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return kept.image.get() != nullptr;
}

// PNG files through KaImage::load and through the codec, from a file and a stream,
// and row by row into the store a still picture's surface trims from.

#include <vector>

#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaPng.h"
#include "engine/graphics/KaTrimmedRows.h"
#include "fuzz/support/KaFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    return 0;
}

namespace {

KaIVideoCodec* make() { return new KaPng(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KaFuzzImageCodec(data, size, "png", &make, true);

    // The store takes RGBA rows only, as the surface gives it.
    KaPng codec;
    if (codec.load(KaFuzzWriteFile("rows.png", data, size)) && codec.imageFormat() == RGBA8888
        && codec.decodesRows()) {
        const unsigned int width = codec.width(), height = codec.height();
        KaTrimmedRows rows(width, height, 64, [&]() {
            KaIntrusivePtr<KaImage> whole(new KaImage());
            KaIntrusivePtr<KaPalette> noPalette;
            if (!whole->create(width, height, noPalette, RGBA8888, width + 4, height + 4))
                return KaIntrusivePtr<KaImage>();
            return whole;
        });
        if (codec.decodeRows(rows) && rows.finish() && !rows.wholeImage()) {
            int32_t left = 0, right = 0, bottom = 0, top = 0;
            for (unsigned int block = 0; block * 64 < width; ++block)
                rows.visibleBounds(block, 0, height, left, right, bottom, top);
            std::vector<unsigned char> row(4ul * width);
            for (unsigned int y = 0; y < height; ++y)
                rows.copyBlock(0, y, width, 1, row.data());
            KaFuzzTouch(row.data(), row.size());
        }
        if (rows.makeWholeImage())
            KaFuzzTouch(rows.wholeImage()->buffer(), rows.wholeImage()->bufferSize());
    }
    return 0;
}

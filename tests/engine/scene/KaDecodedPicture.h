#ifndef KA_DECODED_PICTURE_H
#define KA_DECODED_PICTURE_H

// A picture's decode as the tests compare it, and the decode a surface does
// on its own, for the tests of pictures decoded ahead.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"
#include "engine/scene/KaTiledSurface.h"

// What a picture decodes to: its description and every byte of its buffer,
// padding included.
struct KaDecodedPicture {
    bool ok = false;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int bufferWidth = 0;
    unsigned int bufferHeight = 0;
    KaImageFormat format = NONE;
    bool flipped = false;
    std::string name;
    std::vector<unsigned char> bytes;
};

inline KaDecodedPicture KaDescribePicture(const KaIntrusivePtr<KaImage>& image)
{
    KaDecodedPicture decoded;
    if (!image)
        return decoded;
    decoded.ok = true;
    decoded.width = image->width();
    decoded.height = image->height();
    decoded.bufferWidth = image->bufferWidth();
    decoded.bufferHeight = image->bufferHeight();
    decoded.format = image->format();
    decoded.flipped = image->flipped();
    decoded.name = image->getAccessName().c_str();
    const unsigned char* buffer = static_cast<const unsigned char*>(image->buffer());
    decoded.bytes.assign(buffer, buffer + image->rowStride() * image->bufferHeight());
    return decoded;
}

// The decode a surface does on its own: the file's codec, the frame image,
// frame 0.
inline KaDecodedPicture KaPlainDecode(const std::string& path)
{
    std::unique_ptr<KaIVideoCodec> codec(core.get()->createVideoCodec(KaPath(path.c_str())));
    if (!codec || !codec->load(KaPath(path.c_str())))
        return KaDecodedPicture();
    KaIntrusivePtr<KaImage> image = KaTiledSurface::createFrameImage(*codec, codec->imageFormat());
    if (!image || !codec->update(0, *image))
        return KaDecodedPicture();
    return KaDescribePicture(image);
}

inline void KaExpectSamePicture(const KaDecodedPicture& expected, const KaDecodedPicture& actual, const std::string& what)
{
    ASSERT_EQ(expected.ok, actual.ok) << what;
    EXPECT_EQ(expected.width, actual.width) << what;
    EXPECT_EQ(expected.height, actual.height) << what;
    EXPECT_EQ(expected.bufferWidth, actual.bufferWidth) << what;
    EXPECT_EQ(expected.bufferHeight, actual.bufferHeight) << what;
    EXPECT_EQ(expected.format, actual.format) << what;
    EXPECT_EQ(expected.flipped, actual.flipped) << what;
    EXPECT_EQ(expected.name, actual.name) << what;
    EXPECT_TRUE(expected.bytes == actual.bytes) << what << ": the pixels differ";
}

#endif

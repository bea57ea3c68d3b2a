#ifndef KA_DECODE_AHEAD_FIXTURE_H
#define KA_DECODE_AHEAD_FIXTURE_H

#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/scene/KaDecodeAhead.h"
#include "engine/scene/KaTiledSurface.h"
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

// What loading a surface from the file answers and says.
struct KaSurfaceLoad {
    bool loaded = false;
    std::string console;
    unsigned int width = 0;
    unsigned int height = 0;
};

inline KaSurfaceLoad KaLoadSurface(const std::string& path)
{
    KaSurfaceLoad result;
    KaIntrusivePtr<KaTiledSurface> surface(new KaTiledSurface());
    KaCaptureStdout console;
    result.loaded = surface->load(KaPath(path.c_str()));
    result.console = console.text();
    if (result.loaded) {
        result.width = static_cast<unsigned int>(surface->tiledTexture()->pictureSize().x);
        result.height = static_cast<unsigned int>(surface->tiledTexture()->pictureSize().y);
    }
    return result;
}

// Every texel of the texture's storage, RGBA.
inline std::vector<unsigned char> KaTexelsOf(const Ka3DTexture& texture)
{
    std::vector<unsigned char> texels(static_cast<size_t>(texture.textureWidth()) * texture.textureHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.glName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// The tiles of two tiled textures: where they lie, their textures' sizes,
// formats, matrices and every texel, and their names when sameNames.
inline void KaExpectSameTiles(const KaTiledTexture& expected, const KaTiledTexture& actual, bool sameNames)
{
    EXPECT_EQ(expected.pictureSize().x, actual.pictureSize().x);
    EXPECT_EQ(expected.pictureSize().y, actual.pictureSize().y);
    ASSERT_EQ(expected.tiles().size(), actual.tiles().size());
    for (unsigned long i = 0; i < expected.tiles().size(); ++i) {
        SCOPED_TRACE("tile " + std::to_string(i));
        const KaTiledTexture::Tile& mine = actual.tiles()[i];
        const KaTiledTexture::Tile& theirs = expected.tiles()[i];
        EXPECT_EQ(mine.position.x, theirs.position.x);
        EXPECT_EQ(mine.position.y, theirs.position.y);
        EXPECT_EQ(mine.size.x, theirs.size.x);
        EXPECT_EQ(mine.size.y, theirs.size.y);
        ASSERT_TRUE(mine.texture && theirs.texture);
        EXPECT_EQ(mine.texture->width(), theirs.texture->width());
        EXPECT_EQ(mine.texture->height(), theirs.texture->height());
        EXPECT_EQ(mine.texture->textureWidth(), theirs.texture->textureWidth());
        EXPECT_EQ(mine.texture->textureHeight(), theirs.texture->textureHeight());
        EXPECT_EQ(mine.texture->getFormat(), theirs.texture->getFormat());
        EXPECT_EQ(mine.texture->isFlipped(), theirs.texture->isFlipped());
        if (sameNames) {
            EXPECT_EQ(mine.texture->getAccessName(), theirs.texture->getAccessName());
        }
        for (unsigned long e = 0; e < 16; ++e)
            EXPECT_EQ(mine.texture->textureMatrix()[e / 4][e % 4], theirs.texture->textureMatrix()[e / 4][e % 4])
                << "matrix " << e;
        EXPECT_TRUE(KaTexelsOf(*mine.texture) == KaTexelsOf(*theirs.texture));
    }
}

#endif

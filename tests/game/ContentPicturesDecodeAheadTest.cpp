/*
 * Checks that every PNG under KA_RESOURCES_DIR decodes through KaDecodeAhead to the same picture
 * as a plain decode. Decodes are started eight at a time and then taken one by one. The test is
 * built only when KA_RESOURCES_DIR is defined.
 */
#include <gtest/gtest.h>

#ifdef KA_RESOURCES_DIR

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/scene/KaDecodeAhead.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/scene/KaDecodedPicture.h"
#include "tests/support/KaTestSupport.h"

namespace {

class ContentPicturesDecodeAheadTest : public KaGLRendererTest {
protected:
    void TearDown() override
    {
        // Clearing here keeps decodes that a failed test never took from carrying into the next
        // test.
        KaDecodeAhead::clear();
        KaGLRendererTest::TearDown();
    }
};

} // namespace

// Every picture the build made for the sample game, a batch of them decoding
// side by side at a time, gives the image the surface's own decode gives.
TEST_F(ContentPicturesDecodeAheadTest, EveryPictureOfTheContentDecodesAheadAsItDecodesPlainly)
{
    ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    {
        KaCaptureStdout console;
        // Core start-up output goes into the capture instead of the test log.
        core.get();
    }
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension == ".png")
            paths.push_back(entry.path().lexically_relative(".").string());
    }
    // Sorting makes the batches the same on every run, whatever the order the directory lists
    // files in.
    std::sort(paths.begin(), paths.end());
    // Requiring more than 20 pictures keeps a missing or empty directory from passing trivially.
    ASSERT_GT(paths.size(), 20u);
    const size_t batch = 8;
    for (size_t first = 0; first < paths.size(); first += batch) {
        // For example, 20 paths give the batches 0–7, 8–15 and 16–19.
        const size_t end = std::min(paths.size(), first + batch);
        for (size_t i = first; i < end; ++i)
            EXPECT_TRUE(KaDecodeAhead::start(KaPath(paths[i].c_str()))) << paths[i];
        for (size_t i = first; i < end; ++i) {
            const KaDecodedPicture ahead = KaDescribePicture(KaDecodeAhead::take(KaPath(paths[i].c_str())));
            EXPECT_TRUE(ahead.ok) << paths[i];
            KaExpectSamePicture(KaPlainDecode(paths[i]), ahead, paths[i]);
        }
    }
}

#endif

#ifndef KA_COVERAGE_MASK_EXPECT_H
#define KA_COVERAGE_MASK_EXPECT_H

#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/KaCoverageMask.h"

// The texels, the regions and their bounds and the filled bounds of two
// masks are the same. Fatal failures: the caller checks HasFatalFailure.
inline void expectSameContent(const KaCoverageMask& expected, const KaCoverageMask& actual)
{
    const size_t side = expected.side();
    ASSERT_EQ(side, actual.side());
    ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), side * side));
    ASSERT_EQ(expected.regionCount(), actual.regionCount());
    for (unsigned int r = 0; r <= expected.regionCount(); ++r) {
        unsigned int a[4] = { 0, 0, 0, 0 }, b[4] = { 0, 0, 0, 0 };
        ASSERT_EQ(expected.regionBounds(r, a[0], a[1], a[2], a[3]), actual.regionBounds(r, b[0], b[1], b[2], b[3]));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(a[k], b[k]) << "region " << r << ", side " << k;
    }
    unsigned int a[4] = { 0, 0, 0, 0 }, b[4] = { 0, 0, 0, 0 };
    ASSERT_EQ(expected.filledBounds(a[0], a[1], a[2], a[3]), actual.filledBounds(b[0], b[1], b[2], b[3]));
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(a[k], b[k]) << "filled, side " << k;
}

// As expectSameContent, and the touched areas are the same too (taken).
inline void expectSameMasks(KaCoverageMask& expected, KaCoverageMask& actual)
{
    expectSameContent(expected, actual);
    if (::testing::Test::HasFatalFailure())
        return;
    unsigned int a[4] = { 0, 0, 0, 0 }, b[4] = { 0, 0, 0, 0 };
    expected.takeTouchedArea(a[0], a[1], a[2], a[3]);
    actual.takeTouchedArea(b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(a[k], b[k]) << "touched, side " << k;
}

#endif

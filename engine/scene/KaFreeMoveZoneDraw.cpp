/*
 * Draws the zone's debug overlay in wireframe: the pick mesh, its border edges, the cell grid
 * coloured by cell flag, and the act zones, line blockers and rectangle blockers whose zoneName
 * matches this zone's name. Borders are drawn once in world space in blue and again in grid space
 * beside the act zones. The extras blink between two colours on a frame counter shared by every
 * zone. The colour found at entry is restored and wireframe switched off at the end.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include "engine/graphics/KaRenderer.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// The debug overlay.

using namespace KaFreeMoveZoneShared;

namespace {

// The blink phase all zone overlays share.
unsigned int sOverlayFrame = 0;

} // namespace

void KaFreeMoveZone::draw()
{
    if (!worldVisible())
        return;
    KaRenderer* r = renderer.get();
    const KaColor saved = r->currentColor();
    r->enableWireFrame();
    KaPickMesh2::draw();

    updateBorders();
    const KaMatrix4x4 world = worldTransformationMatrix();
    // Each pair in mBorders holds two pick-index positions; a pair whose pick index or vertex
    // index is out of range is skipped.
    auto drawBorders = [&]() {
        for (unsigned long p = 0; p + 1 < mBorders.size(); p += 2) {
            const unsigned int i = mBorders[p];
            const unsigned int j = mBorders[p + 1];
            if (i >= mPickIndices.size() || j >= mPickIndices.size())
                continue;
            const unsigned int vi = mPickIndices[i];
            const unsigned int vj = mPickIndices[j];
            if (vi < mVertices.size() && vj < mVertices.size())
                r->drawLine(mVertices[vi], mVertices[vj]);
        }
    };
    r->setCurrentColor(KaColor(0, 0, 255, 255));
    r->pushMatrix();
    r->multiplyMatrix(world);
    drawBorders();
    r->popMatrix();

    // Cells are drawn only once the grid has been built.
    if (!mGridDirty) {
        const KaVector2s32 size = mGraph->size();
        for (int z = 0; z < size.y; ++z) {
            for (int x = 0; x < size.x; ++x) {
                const unsigned char f = mGraph->flag(KaVector2s32(x, z));
                KaVector2f32 c[4];
                cellCorners(x, z, c);
                const KaVector3f32 p00(c[0].x, mGridHeight, c[0].y);
                const KaVector3f32 p10(c[1].x, mGridHeight, c[1].y);
                const KaVector3f32 p01(c[2].x, mGridHeight, c[2].y);
                const KaVector3f32 p11(c[3].x, mGridHeight, c[3].y);
                // Flag 1 is white, flag 2 yellow, any other value green; cells flagged 1 or 2 also
                // get both diagonals.
                const KaColor colour = f == 1 ? KaColor(255, 255, 255, 255)
                                              : (f == 2 ? KaColor(255, 255, 0, 255) : KaColor(0, 255, 0, 255));
                r->setCurrentColor(colour);
                r->drawLine(p00, p10);
                r->drawLine(p10, p11);
                if (f == 1 || f == 2) {
                    r->drawLine(p00, p11);
                    r->drawLine(p10, p01);
                }
            }
        }
    }

    ++sOverlayFrame;
    // The phase flips every 15 frames: counts 15 to 29 give one colour, 30 to 44 the other.
    const bool phase = (sOverlayFrame / 15) % 2 == 1;
    const KaString zoneName = name();
    // Act zones and blockers hold grid-plane coordinates, so in matrix mode they take the grid
    // rotation before the world matrix.
    const KaMatrix4x4 gridToWorld = world * mGridMatrix;
    r->pushMatrix();
    if (mGridMatrixMode)
        r->multiplyMatrix(gridToWorld);
    drawBorders();
    if (mActZones) {
        r->setCurrentColor(phase ? KaColor(128, 255, 128, 255) : KaColor(0, 0, 0, 255));
        for (unsigned long i = 0; i < mActZones->size(); ++i) {
            const KaActZone& zone = (*mActZones)[i];
            if (zone.zoneName != zoneName)
                continue;
            for (int k = 0; k < 4; ++k) {
                const KaVector2f32& a = zone.corners[k];
                const KaVector2f32& b = zone.corners[(k + 1) % 4];
                r->drawLine(KaVector3f32(a.x, mGridHeight, a.y), KaVector3f32(b.x, mGridHeight, b.y));
            }
        }
    }
    r->popMatrix();

    if (mBlockers) {
        r->pushMatrix();
        if (mGridMatrixMode)
            r->multiplyMatrix(gridToWorld);
        r->setCurrentColor(phase ? KaColor(255, 128, 128, 255) : KaColor(0, 0, 255, 255));
        for (unsigned long i = 0; i < mBlockers->size(); ++i) {
            const KaBlocker& blocker = (*mBlockers)[i];
            if (blocker.zoneName != zoneName)
                continue;
            KaVector3f32 a(blocker.first.x, mGridHeight, blocker.first.y);
            KaVector3f32 b(blocker.second.x, mGridHeight, blocker.second.y);
            const KaVector3f32 e = b - a;
            // n is the edge turned a quarter turn in the xz plane and scaled to 0.005 of its
            // length; three parallel lines are stepped by n, then ticks 100 n long mark the ends.
            // For an edge of length 2 the lines are 0.01 apart and the ticks 1 long.
            const KaVector3f32 n = KaVector3f32(-e.z, 0.0f, e.x) * 0.005f;
            for (int k = 0; k < 3; ++k) {
                r->drawLine(a, b);
                a += n;
                b += n;
            }
            r->drawLine(a, a + n * 100.0f);
            r->drawLine(b, b + n * 100.0f);
        }
        r->popMatrix();
    }
    if (mRectBlockers) {
        r->pushMatrix();
        if (mGridMatrixMode)
            r->multiplyMatrix(gridToWorld);
        r->setCurrentColor(phase ? KaColor(128, 128, 255, 255) : KaColor(0, 0, 0, 255));
        for (unsigned long i = 0; i < mRectBlockers->size(); ++i) {
            const KaRectBlocker& blocker = (*mRectBlockers)[i];
            if (blocker.zoneName != zoneName)
                continue;
            for (int k = 0; k < 4; ++k) {
                const KaVector2f32& a = blocker.corners[k];
                const KaVector2f32& b = blocker.corners[(k + 1) % 4];
                r->drawLine(KaVector3f32(a.x, mGridHeight, a.y), KaVector3f32(b.x, mGridHeight, b.y));
            }
        }
        r->popMatrix();
    }
    r->disableWireFrame();
    // Restores the colour saved at entry.
    r->setCurrentColor(saved);
}

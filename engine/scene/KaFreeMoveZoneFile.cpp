/*
 * Writes a walkable zone's block to a stream and reads it back, and loads an older stand-alone
 * file holding an indexed mesh. serialize and readBlock keep the same field order: base object,
 * pick triangles as vertex triples, cell size, five dirty flags, vertices, pick indices, world
 * vertices, borders, occluder, grid bounds and height, grid size, cell bytes and border cost.
 * deserialize reads the whole block into a ZoneBlock before touching the zone, so a short stream
 * leaves the zone unchanged. It then checks each derived array against what it derives from, marks
 * any disagreement dirty, and only then applies the block.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cstdint>

#include "engine/base/KaStd.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaPath.h"
#include "engine/core/KaStream.h"
#include "engine/maths/KaMathsStream.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// The zone's block in the scene's geometry file, and the older stand-alone
// file.

using namespace KaFreeMoveZoneShared;

namespace {

using KaMathsStream::readArray;
using KaMathsStream::readBytes;
using KaMathsStream::readString;
using KaMathsStream::readVectors;
using KaMathsStream::writeArray;
using KaMathsStream::writeVectors;

// Everything a walkable-zone block holds, read before the zone is touched.
struct ZoneBlock {
    // Fields follow the order in which readBlock reads them.
    KaString name;
    KaVector3f32 position;
    KaQuaternion rotation;
    KaVector3f32 scale;
    KaArray<KaVector3f32> pickVertices;
    KaVector2f32 cellSize;
    bool transformedDirty = true;
    bool bordersDirty = true;
    bool pickMeshDirty = true;
    bool projectedDirty = true;
    bool gridDirty = true;
    KaArray<KaVector3f32> vertices;
    KaArray<unsigned int> pickIndices;
    KaArray<KaVector3f32> worldVertices;
    KaArray<unsigned int> borders;
    KaString occluderName;
    KaVector3f32 occluderPosition;
    KaQuaternion occluderRotation;
    KaVector3f32 occluderScale;
    KaVector3f32 occluderCorners[4];
    KaVector2f32 gridMin;
    KaVector2f32 gridMax;
    float gridHeight = 0.0f;
    int32_t width = 0;
    int32_t depth = 0;
    KaArray<unsigned char> flags;
    float borderCost = kDefaultBorderCost;
};

// Logs the field the stream ended in when ok is false, and passes ok through.
bool reportShort(bool ok, const char* operation, const char* field)
{
    if (!ok)
        KaPrintf("[KaFreeMoveZone::%s] The stream ends in the %s.\n", operation, field);
    return ok;
}

// Reads the block without a word: on a short block, field names the part
// where the stream ended, for the caller's one console line.
bool readBlock(KaStream& stream, ZoneBlock& block, const char*& field)
{
    // step records the name of a failed read; the || and && chains stop at that read, so field
    // names the first part that came up short.
    auto step = [&field](bool ok, const char* name) {
        if (!ok)
            field = name;
        return ok;
    };
    // count is reused for every length below; the pick triangle count is multiplied by 3 because
    // each triangle is stored as three vertices.
    unsigned int count = 0;
    if (!step(readString(stream, block.name), "name") || !step(KaVector3f32::deserialize(stream, block.position), "position")
        || !step(KaQuaternion::deserialize(stream, block.rotation), "rotation")
        || !step(KaVector3f32::deserialize(stream, block.scale), "scale")
        || !step(KaMathsStream::read(stream, count), "pick triangle count")
        || !step(readVectors(stream, static_cast<unsigned long>(count) * 3, block.pickVertices), "pick vertices")
        || !step(KaVector2f32::deserialize(stream, block.cellSize), "cell size")
        || !step(KaMathsStream::readAll(stream, block.transformedDirty, block.bordersDirty, block.pickMeshDirty,
                     block.projectedDirty, block.gridDirty),
            "flags")
        || !step(KaMathsStream::read(stream, count), "vertex count")
        || !step(readVectors(stream, count, block.vertices), "vertices")
        || !step(KaMathsStream::read(stream, count), "pick index count")
        || !step(readArray(stream, count, block.pickIndices), "pick indices")
        || !step(KaMathsStream::read(stream, count), "world vertex count")
        || !step(readVectors(stream, count, block.worldVertices), "world vertices")
        || !step(KaMathsStream::read(stream, count), "border count")
        || !step(readArray(stream, count, block.borders), "borders")
        || !step(readString(stream, block.occluderName), "occluder name")
        || !step(KaVector3f32::deserialize(stream, block.occluderPosition), "occluder")
        || !step(KaQuaternion::deserialize(stream, block.occluderRotation), "occluder")
        || !step(KaVector3f32::deserialize(stream, block.occluderScale), "occluder"))
        return false;
    // The occluder's four corners follow its transform.
    for (KaVector3f32& corner : block.occluderCorners)
        if (!step(KaVector3f32::deserialize(stream, corner), "occluder"))
            return false;
    return step(KaVector2f32::deserialize(stream, block.gridMin), "grid bounds")
        && step(KaVector2f32::deserialize(stream, block.gridMax), "grid bounds")
        && step(KaMathsStream::read(stream, block.gridHeight), "grid height")
        && step(KaMathsStream::readAll(stream, block.width, block.depth), "grid size")
        && step(KaMathsStream::read(stream, count), "cell count")
        && step(readBytes(stream, count, block.flags), "cells")
        && step(KaMathsStream::read(stream, block.borderCost), "border cost");
}

// True for an empty array.
bool allBelow(const KaArray<unsigned int>& indices, unsigned long limit)
{
    for (unsigned long i = 0; i < indices.size(); ++i)
        if (indices[i] >= limit)
            return false;
    return true;
}

} // namespace

bool KaFreeMoveZone::serialize(KaStream& stream, KaFreeMoveZone& zone, bool update)
{
    // With update, the transformed vertices, pick mesh and grid are refreshed before anything is
    // written.
    if (update) {
        zone.updateTransformedVertices();
        zone.updatePickMesh();
        zone.updateGrid(false);
    }
    bool ok = Ka3DObject2::serialize(stream, zone);
    const unsigned long triangles = zone.nbTriangles();
    // Each write runs before && ok, so later fields are still written after a failure and ok only
    // tells whether all of them succeeded.
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(triangles)) && ok;
    // Triangles go out as three vertices each and come back as pickVertices.
    for (unsigned long t = 0; t < triangles; ++t) {
        KaVector3f32 a, b, c;
        zone.triangle(t, a, b, c);
        ok = KaVector3f32::serialize(stream, a) && ok;
        ok = KaVector3f32::serialize(stream, b) && ok;
        ok = KaVector3f32::serialize(stream, c) && ok;
    }
    ok = KaVector2f32::serialize(stream, zone.mCellSize) && ok;
    ok = KaMathsStream::writeAll(stream, zone.mTransformedVerticesDirty, zone.mBordersDirty, zone.mPickMeshDirty,
             zone.mProjectedPointsDirty, zone.mGridDirty)
        && ok;
    ok = writeVectors(stream, zone.mVertices) && ok;
    ok = writeArray(stream, zone.mPickIndices) && ok;
    ok = writeVectors(stream, zone.mWorldVertices) && ok;
    ok = writeArray(stream, zone.mBorders) && ok;
    ok = KaOBP::serialize(stream, zone.mOccluder) && ok;
    ok = KaVector2f32::serialize(stream, zone.mGridMin) && ok;
    ok = KaVector2f32::serialize(stream, zone.mGridMax) && ok;
    ok = KaMathsStream::write(stream, zone.mGridHeight) && ok;
    const KaVector2s32 size = zone.mGraph->size();
    ok = KaMathsStream::writeAll(stream, static_cast<int>(size.x), static_cast<int>(size.y)) && ok;
    // Cells are single bytes, raw in both stream modes: written at once.
    const KaArray<unsigned char>& cells = zone.mGraph->flags();
    // The byte count goes first, matching the cell count that readBlock reads before the bytes.
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(cells.size())) && ok;
    if (cells.size() != 0)
        ok = stream.writeData(cells.constData(), cells.size()) == cells.size() && ok;
    ok = KaMathsStream::write(stream, zone.mGraph->borderCost()) && ok;
    return ok;
}

bool KaFreeMoveZone::deserialize(KaStream& stream, KaFreeMoveZone& zone, KaArray<KaBlocker>* blockers,
    KaArray<KaRectBlocker>* rectBlockers, KaArray<KaActZone>* actZones)
{
    const char* field = nullptr;
    // On failure this overload prints the field where the stream ended.
    if (deserialize(stream, zone, blockers, rectBlockers, actZones, field))
        return true;
    KaPrintf("[KaFreeMoveZone::deserialize] The stream ends in the %s.\n", field);
    return false;
}

bool KaFreeMoveZone::deserialize(KaStream& stream, KaFreeMoveZone& zone, KaArray<KaBlocker>* blockers,
    KaArray<KaRectBlocker>* rectBlockers, KaArray<KaActZone>* actZones, const char*& shortField)
{
    ZoneBlock block;
    if (!readBlock(stream, block, shortField))
        return false;

    // Derived data is only trusted when it agrees with what it derives from;
    // anything else is rebuilt at its first use.
    const unsigned long pickTriangles = block.pickVertices.size() / 3;
    // The pick mesh is kept only if there are three indices per pick triangle, the vertices give
    // the same triangle count and every index lands in mVertices. Four pick triangles need 12 pick
    // vertices, 12 pick indices and 12 to 14 vertices.
    if (block.pickIndices.size() != pickTriangles * 3 || pickTriangles != block.vertices.size() / 3
        || !allBelow(block.pickIndices, block.vertices.size()))
        block.pickMeshDirty = true;
    // Runs only while pickMeshDirty is false, that is after the size and index checks passed, so
    // both indexings stay in range; each pick vertex must equal the vertex it indexes.
    for (unsigned long k = 0; k < block.pickIndices.size() && !block.pickMeshDirty; ++k)
        if (block.pickVertices[k] != block.vertices[block.pickIndices[k]])
            block.pickMeshDirty = true;
    if (block.worldVertices.size() != block.vertices.size())
        block.transformedDirty = true;
    // Borders must come in pairs of positions within pickIndices.
    if (block.borders.size() % 2 != 0 || !allBelow(block.borders, block.pickIndices.size()))
        block.bordersDirty = true;
    // A stale pick mesh makes the borders and projected points stale too.
    if (block.pickMeshDirty) {
        block.bordersDirty = true;
        block.projectedDirty = true;
    }
    // Width 4 and depth 3 need exactly 12 flag bytes, and each side may be at most
    // kMaxCellsPerSide.
    const bool graphFits = block.width > 0 && block.depth > 0 && block.width <= kMaxCellsPerSide
        && block.depth <= kMaxCellsPerSide
        && block.flags.size() == static_cast<unsigned long>(block.width) * static_cast<unsigned long>(block.depth);
    const bool gridFits = graphFits && finite(block.cellSize) && block.cellSize.x > 0.0f && block.cellSize.y > 0.0f
        && finite(block.gridMin) && finite(block.gridMax) && finite(block.gridHeight);
    // The grid is rebuilt when its cell size, bounds or height are not usable, or when anything it
    // depends on is stale.
    if (!gridFits || block.pickMeshDirty || block.transformedDirty || block.bordersDirty)
        block.gridDirty = true;
    // A graph that does not fit is replaced by an empty 0 by 0 graph instead of the bytes read.
    if (!graphFits) {
        block.width = 0;
        block.depth = 0;
        block.flags.clear();
    }
    // A negative or non-finite border cost falls back to kDefaultBorderCost.
    if (!finite(block.borderCost) || block.borderCost < 0.0f)
        block.borderCost = kDefaultBorderCost;

    // From here on nothing can fail, so this overload returns true even when much of the block was
    // marked dirty.
    zone.clear();
    zone.setName(block.name);
    zone.setPosition(block.position);
    zone.setRotation(block.rotation);
    zone.setScale(block.scale);
    zone.KaPickMesh2::setNbTriangles(pickTriangles);
    for (unsigned long t = 0; t < pickTriangles; ++t)
        zone.setTriangle(t, block.pickVertices[3 * t], block.pickVertices[3 * t + 1], block.pickVertices[3 * t + 2]);
    zone.mCellSize = block.cellSize;
    zone.mTransformedVerticesDirty = block.transformedDirty;
    zone.mBordersDirty = block.bordersDirty;
    zone.mPickMeshDirty = block.pickMeshDirty;
    zone.mProjectedPointsDirty = block.projectedDirty;
    zone.mGridDirty = block.gridDirty;
    zone.mVertices = block.vertices;
    zone.mPickIndices = block.pickIndices;
    zone.mWorldVertices = block.worldVertices;
    zone.mBorders = block.borders;
    zone.mOccluder.setName(block.occluderName);
    zone.mOccluder.setPosition(block.occluderPosition);
    zone.mOccluder.setRotation(block.occluderRotation);
    zone.mOccluder.setScale(block.occluderScale);
    zone.mOccluder.setCorners(
        block.occluderCorners[0], block.occluderCorners[1], block.occluderCorners[2], block.occluderCorners[3]);
    zone.mGridMin = block.gridMin;
    zone.mGridMax = block.gridMax;
    zone.mGridHeight = block.gridHeight;
    zone.mGraph->setSize(KaVector2s32(block.width, block.depth));
    zone.mGraph->flags() = block.flags;
    zone.mGraph->setBorderCost(block.borderCost);
    // Emptied so that ensureCellData rebuilds floor, steps and regions at their next use.
    zone.mOnFloor.clear();
    zone.mSteps.clear();
    zone.mRegions.clear();
    zone.resetSolver();
    // A zone whose name contains "19000" always gets a 2 by 2 cell size and a grid rebuild,
    // whatever the block held.
    if (zone.name().contains("19000", 0, nullptr)) {
        zone.mCellSize = KaVector2f32(2.0f, 2.0f);
        zone.mGridDirty = true;
    }
    // The arrays are kept by pointer, so they must outlive the zone's use of them; a null pointer
    // is stored as given.
    zone.mBlockers = blockers;
    zone.mRectBlockers = rectBlockers;
    zone.mActZones = actZones;
    return true;
}

bool KaFreeMoveZone::loadBin(const KaPath& path, KaArray<KaBlocker>* blockers, KaVector2f32& cellSize)
{
    KaFile file;
    if (!file.open(path, KaFileSystem::Read)) {
        KaPrintf("[KaFreeMoveZone::loadBin] Can't open file : %s.\n", path.c_str());
        return false;
    }
    // The zone takes the file's name without its extension while reading, and gets its previous
    // name back if the read fails.
    KaPath name = path.fileName();
    name.removeExtension();
    const KaString previous = this->name();
    setName(name);
    const bool loaded = loadBin(file, blockers, cellSize);
    file.close();
    if (!loaded)
        setName(previous);
    return loaded;
}

bool KaFreeMoveZone::loadBin(KaStream& stream, KaArray<KaBlocker>* blockers, KaVector2f32& cellSize)
{
    KaVector3f32 position;
    KaQuaternion rotation;
    KaVector3f32 scale;
    unsigned int count = 0;
    KaArray<KaVector3f32> shared;
    // Older layout: position, rotation, scale, vertex count and vertices, triangle count, then
    // three 16-bit indices per triangle; the first short read logs and stops.
    if (!reportShort(KaVector3f32::deserialize(stream, position), "loadBin", "position")
        || !reportShort(KaQuaternion::deserialize(stream, rotation), "loadBin", "rotation")
        || !reportShort(KaVector3f32::deserialize(stream, scale), "loadBin", "scale")
        || !reportShort(KaMathsStream::read(stream, count), "loadBin", "vertex count")
        || !reportShort(readVectors(stream, count, shared), "loadBin", "vertices")
        || !reportShort(KaMathsStream::read(stream, count), "loadBin", "triangle count"))
        return false;
    KaArray<unsigned short> indices;
    if (!reportShort(readArray(stream, static_cast<unsigned long>(count) * 3, indices), "loadBin", "indices"))
        return false;
    // Every index is checked before the zone is changed, so a bad file leaves the zone as it was.
    for (unsigned long i = 0; i < indices.size(); ++i) {
        if (indices[i] >= shared.size()) {
            KaPrintf("[KaFreeMoveZone::loadBin] Index %u of triangle %lu is past the %lu vertices.\n",
                static_cast<unsigned int>(indices[i]), i / 3, shared.size());
            return false;
        }
    }

    // The given cell size becomes the override, and zones loaded this way always use matrix mode.
    mCellSizeOverride = cellSize;
    mGridMatrixMode = true;
    setPosition(position);
    setRotation(rotation);
    setScale(scale);
    setNbTriangles(count);
    // The indexed mesh is unrolled: slot i takes the shared vertex its index names.
    for (unsigned long i = 0; i < indices.size(); ++i)
        mVertices[i] = shared[indices[i]];
    updateTransformedVertices();
    updatePickMesh();
    mBlockers = blockers;
    updateGrid(false);
    // Keeps only the file-name part of the current name.
    setName(KaPath(name()).fileName());
    return true;
}

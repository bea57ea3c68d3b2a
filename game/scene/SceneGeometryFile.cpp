/*
 * Reads and writes a binary layout of five sections in a fixed order: cameras, objects, walkable
 * zones, curves and dummies, each led by its count. read() empties the records, then reads every
 * section through one SceneFileReader, handing it the fewest bytes a record can take. The first
 * failure stops reading and empties everything again. Object bodies are checked for a size the
 * data can hold and for indices below their vertex count. write() checks every object before it
 * writes any byte, then writes the same sections in the same order.
 */
#include "game/scene/SceneGeometryFile.h"

#include "engine/core/KaStream.h"
#include "engine/maths/KaMathsStream.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "game/scene/SceneFileReader.h"

namespace {

// The fewest bytes each record can take (empty names, no points), against
// which a count is checked before anything is sized by it.
const unsigned long kPlacementBytes = 12 + 16 + 12;
// With the 40-byte placement, a curve takes at least 4 + 40 + 4 + 4 = 52 bytes: an empty name, the
// placement, its length and a point count of zero. A dummy takes 44.
const unsigned long kCurveBytes = 4 + kPlacementBytes + 4 + 4;
const unsigned long kDummyBytes = 4 + kPlacementBytes;
// Per vertex: position, normal, texture coordinate, colour.
const unsigned long kVertexBytes = 12 + 12 + 8 + 4;

const char* const kOperation = "InGameScene::load";
const char* const kFile = "The geometry file";

// Position, rotation and scale, in that order, in every record that has a placement. The && chain
// stops at the first field that fails, and each result goes through in.field with its label.
bool readPlacement(SceneFileReader& in, KaVector3f32& position, KaQuaternion& rotation, KaVector3f32& scale)
{
    KaStream& stream = in.stream();
    return in.field(KaVector3f32::deserialize(stream, position), "position")
        && in.field(KaQuaternion::deserialize(stream, rotation), "rotation")
        && in.field(KaVector3f32::deserialize(stream, scale), "scale");
}

// Writes the same three fields in the same order. Each serialize call comes before && ok, so a
// failed write does not skip the ones after it, and the result is false if any of them failed.
bool writePlacement(
    KaStream& stream, const KaVector3f32& position, const KaQuaternion& rotation, const KaVector3f32& scale)
{
    bool ok = KaVector3f32::serialize(stream, position);
    ok = KaQuaternion::serialize(stream, rotation) && ok;
    return KaVector3f32::serialize(stream, scale) && ok;
}

// The whole record as read() takes it: the head, then the body, which is not read when the head
// fails.
bool readObject(SceneFileReader& in, SceneGeometryFile::Object& object)
{
    return SceneGeometryFile::readObjectHead(in, object) && SceneGeometryFile::readObjectBody(in, object);
}

bool readCurve(SceneFileReader& in, SceneGeometryFile::Curve& curve)
{
    if (!in.string(curve.name, "name"))
        return false;
    in.named(curve.name);
    // The count is weighed at 12 bytes a point, three floats, so a count of 5 stands for 60 bytes
    // of points before readVectors reads them.
    unsigned int count = 0;
    return readPlacement(in, curve.position, curve.rotation, curve.scale) && in.number(curve.length, "length")
        && in.count(count, "control points", 12)
        && in.field(KaMathsStream::readVectors(in.stream(), count, curve.points), "control points");
}

// A dummy is only a name and a placement, the 44 bytes of kDummyBytes at its smallest.
bool readDummy(SceneFileReader& in, SceneGeometryFile::Dummy& dummy)
{
    if (!in.string(dummy.name, "name"))
        return false;
    in.named(dummy.name);
    return readPlacement(in, dummy.position, dummy.rotation, dummy.scale);
}

} // namespace

// An empty name, the 40-byte placement, then field of view, aspect ratio, near plane and far plane
// as four floats: 60 bytes at least.
const unsigned long SceneGeometryFile::kCameraBytes = 4 + kPlacementBytes + 4 * 4;
// Name and type as empty strings, the placement, the index count and the vertex count: 56 bytes
// with no indices or vertices.
const unsigned long SceneGeometryFile::kObjectBytes = 4 + 4 + kPlacementBytes + 4 + 4;

bool SceneGeometryFile::readCamera(SceneFileReader& in, Camera& camera)
{
    if (!in.string(camera.name, "name"))
        return false;
    in.named(camera.name);
    return readPlacement(in, camera.position, camera.rotation, camera.scale) && in.number(camera.fov, "field of view")
        && in.number(camera.aspect, "aspect ratio") && in.number(camera.nearPlane, "near plane")
        && in.number(camera.farPlane, "far plane");
}

bool SceneGeometryFile::readObjectHead(SceneFileReader& in, Object& object)
{
    if (!in.string(object.name, "name"))
        return false;
    in.named(object.name);
    return in.string(object.type, "type");
}

bool SceneGeometryFile::readObjectBody(SceneFileReader& in, Object& object)
{
    KaStream& stream = in.stream();
    unsigned int indexCount = 0;
    unsigned int vertexCount = 0;
    // Both counts come first. Then in.fits is asked for 4 bytes per index plus 36 per vertex
    // before either array is sized, so 3 indices and 3 vertices need 12 + 108 = 120 bytes. The sum
    // is taken in unsigned long long, so two 32-bit counts cannot wrap it to a small number.
    if (!readPlacement(in, object.position, object.rotation, object.scale) || !in.number(indexCount, "index count")
        || !in.number(vertexCount, "vertex count")
        || !in.fits(
            4ull * indexCount + static_cast<unsigned long long>(kVertexBytes) * vertexCount, "indices and vertices")
        || !in.field(KaMathsStream::readArray(stream, indexCount, object.indices), "indices"))
        return false;
    // The pick mesh and the drawn mesh both look vertices up by these.
    for (unsigned long i = 0; i < object.indices.size(); ++i)
        if (object.indices[i] >= vertexCount)
            return in.fail("index %lu is %u, past the %u vertices", i, object.indices[i], vertexCount);
    // Every index is now below vertexCount. The vertex data follows as four whole arrays: all
    // positions, then all normals, texture coordinates and colours, each vertexCount long. The
    // chain stops at the first array that fails.
    return in.field(KaMathsStream::readVectors(stream, vertexCount, object.positions), "positions")
        && in.field(KaMathsStream::readVectors(stream, vertexCount, object.normals), "normals")
        && in.field(KaMathsStream::readSlices(stream, vertexCount, object.uvs,
                        [](KaStream& from, KaVector2f32& uv) { return KaVector2f32::deserialize(from, uv); }),
            "texture coordinates")
        && in.field(KaMathsStream::readSlices(stream, vertexCount, object.colors,
                        [](KaStream& from, KaColor& color) { return KaColor::deserialize(from, color); }),
            "colours");
}

SceneGeometryFile::SceneGeometryFile() = default;

SceneGeometryFile::~SceneGeometryFile() { clear(); }

void SceneGeometryFile::clear()
{
    cameras.clear();
    objects.clear();
    // Only the zones are pointers. Each is deleted before the array is emptied, or it would be
    // lost.
    for (unsigned long i = 0; i < zones.size(); ++i)
        delete zones[i];
    zones.clear();
    curves.clear();
    dummies.clear();
}

KaArray<KaFreeMoveZone*> SceneGeometryFile::takeZones()
{
    // The pointers are copied out and the member is replaced by an empty array, so a later clear()
    // or the destructor finds none to delete.
    KaArray<KaFreeMoveZone*> taken = zones;
    zones = KaArray<KaFreeMoveZone*>();
    return taken;
}

// Bytes after the dummies are left unread: the file has no end marker, and
// files that carry padding after their last record load as they always did.
bool SceneGeometryFile::read(
    KaStream& stream, KaArray<KaBlocker>* blockers, KaArray<KaRectBlocker>* rectBlockers, KaArray<KaActZone>* actZones)
{
    // Emptied first because the zones, curves and dummies are appended: records from an earlier
    // read would otherwise stay in front of these.
    clear();
    SceneFileReader in(stream, kOperation, kFile);
    // Sections must be read in file order, and the && chain stops at the first section that fails.
    const bool ok = in.records("cameras", "camera", kCameraBytes, cameras, readCamera)
        && in.records("objects", "object", kObjectBytes, objects, readObject)
        && readAfterObjects(in, blockers, rectBlockers, actZones);
    // A failed read leaves nothing half filled: the records read so far are emptied, and the zones
    // are deleted.
    if (!ok)
        clear();
    return ok;
}

bool SceneGeometryFile::readAfterObjects(SceneFileReader& in, KaArray<KaBlocker>* blockers,
    KaArray<KaRectBlocker>* rectBlockers, KaArray<KaActZone>* actZones)
{
    in.at(nullptr, 0);
    unsigned int count = 0;
    // Each zone is weighed at KaFreeMoveZone::kSmallestBlockBytes for the count check. The three
    // arrays are handed to every zone as it is read.
    bool ok = in.count(count, "walkable zones", KaFreeMoveZone::kSmallestBlockBytes);
    for (unsigned int i = 0; ok && i < count; ++i) {
        in.at("walkable zone", i);
        // Each zone is made on the heap, and pushBack hands it to zones. A zone that fails to read
        // is deleted here, and the field that deserialize named is reported through in.field. The
        // loop goes on only while ok holds.
        KaFreeMoveZone* zone = new KaFreeMoveZone();
        const char* field = nullptr;
        if (KaFreeMoveZone::deserialize(in.stream(), *zone, blockers, rectBlockers, actZones, field)) {
            zones.pushBack(zone);
        } else {
            delete zone;
            ok = in.field(false, field);
        }
    }
    // Curves, then dummies, in file order after the zones.
    return ok && in.records("curves", "curve", kCurveBytes, curves, readCurve)
        && in.records("dummies", "dummy", kDummyBytes, dummies, readDummy);
}

bool SceneGeometryFile::write(KaStream& stream) const
{
    // An object the reader would refuse is not written at all.
    for (unsigned long i = 0; i < objects.size(); ++i) {
        const Object& object = objects[i];
        const unsigned long vertices = object.positions.size();
        // The file carries one vertex count for all four arrays, taken from positions.size(), so
        // the normals, texture coordinates and colours must match it in length.
        if (object.normals.size() != vertices || object.uvs.size() != vertices || object.colors.size() != vertices) {
            KaPrintf("[SceneGeometryFile::write] Object %s has %lu positions but %lu normals, %lu texture coordinates "
                     "and %lu colours.\n",
                object.name.c_str(), vertices, object.normals.size(), object.uvs.size(), object.colors.size());
            return false;
        }
        // The same index check the reader makes, so whatever is written here reads back.
        for (unsigned long k = 0; k < object.indices.size(); ++k) {
            if (object.indices[k] >= vertices) {
                KaPrintf("[SceneGeometryFile::write] Index %lu of object %s is past its %lu vertices.\n", k,
                    object.name.c_str(), vertices);
                return false;
            }
        }
    }

    SceneFileBinaryMode binary(stream);
    // Counts are written as unsigned int, the width read() takes them at.
    bool ok = KaMathsStream::write(stream, static_cast<unsigned int>(cameras.size()));
    for (unsigned long i = 0; i < cameras.size(); ++i) {
        const Camera& camera = cameras[i];
        // As in writePlacement, every write is tried, and a failure is only remembered in ok.
        ok = KaString::serialize(stream, camera.name) && ok;
        ok = writePlacement(stream, camera.position, camera.rotation, camera.scale) && ok;
        ok = KaMathsStream::writeAll(stream, camera.fov, camera.aspect, camera.nearPlane, camera.farPlane) && ok;
    }
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(objects.size())) && ok;
    for (unsigned long i = 0; i < objects.size(); ++i) {
        const Object& object = objects[i];
        ok = KaString::serialize(stream, object.name) && ok;
        ok = KaString::serialize(stream, object.type) && ok;
        ok = writePlacement(stream, object.position, object.rotation, object.scale) && ok;
        const unsigned long vertices = object.positions.size();
        // The index count goes before the vertex count, the order readObjectBody reads them in.
        ok = KaMathsStream::writeAll(
                 stream, static_cast<unsigned int>(object.indices.size()), static_cast<unsigned int>(vertices))
            && ok;
        // Each array is written whole before the next, matching the reader's four separate array
        // reads.
        for (unsigned long k = 0; k < object.indices.size(); ++k)
            ok = KaMathsStream::write(stream, object.indices[k]) && ok;
        for (unsigned long k = 0; k < vertices; ++k)
            ok = KaVector3f32::serialize(stream, object.positions[k]) && ok;
        for (unsigned long k = 0; k < vertices; ++k)
            ok = KaVector3f32::serialize(stream, object.normals[k]) && ok;
        for (unsigned long k = 0; k < vertices; ++k)
            ok = KaVector2f32::serialize(stream, object.uvs[k]) && ok;
        for (unsigned long k = 0; k < vertices; ++k)
            ok = KaColor::serialize(stream, object.colors[k]) && ok;
    }
    // Zones, curves and then dummies, the order readAfterObjects expects.
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(zones.size())) && ok;
    for (unsigned long i = 0; i < zones.size(); ++i)
        ok = KaFreeMoveZone::serialize(stream, *zones[i], true) && ok;
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(curves.size())) && ok;
    for (unsigned long i = 0; i < curves.size(); ++i) {
        const Curve& curve = curves[i];
        ok = KaString::serialize(stream, curve.name) && ok;
        ok = writePlacement(stream, curve.position, curve.rotation, curve.scale) && ok;
        ok = KaMathsStream::write(stream, curve.length) && ok;
        ok = KaMathsStream::writeVectors(stream, curve.points) && ok;
    }
    ok = KaMathsStream::write(stream, static_cast<unsigned int>(dummies.size())) && ok;
    for (unsigned long i = 0; i < dummies.size(); ++i) {
        const Dummy& dummy = dummies[i];
        ok = KaString::serialize(stream, dummy.name) && ok;
        ok = writePlacement(stream, dummy.position, dummy.rotation, dummy.scale) && ok;
    }
    // False if any write failed, though the stream still holds every write that was made.
    return ok;
}

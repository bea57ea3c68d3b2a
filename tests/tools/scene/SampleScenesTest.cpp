/*
 * Tests the sample game's content as the engine and tools read it. sampleZones parses every zone
 * folder under the content's scenes folder, compiles it into scene geometry, writes that to a
 * stream and reads it back, so each test checks the same data a scene loads. Each test calls it
 * afresh. The tests then check four things against each scene's camera, floor, dummies, curves,
 * lights file and Lua layouts: cameras see their whole floor, the painted ground is floor, the
 * scripts' places are reachable, and buttons cover their hit meshes. boxHit, triangleHit and
 * distanceToFloor serve only the quay test, where they cast each pixel's ray and measure how far
 * it lands from the floor. The interaction fixture moves into the content folder for each test and
 * moves back afterwards, because the Lua files name shared files by content-relative paths.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/core/KaObject.h"
#include "engine/core/KaStream.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/input/KaInputMgr.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/core/KaVariant.h"
#include "engine/graphics/KaCamera.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaGUI.h"
#include "engine/script/KaLuaScript.h"
#include "game/scene/SceneGeometryFile.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/support/KaTestSupport.h"
#include "tools/scene/KaSceneCamera.h"
#include "tools/scene/KaZoneCompiler.h"
#include "tools/scene/KaZoneParser.h"

namespace {

// Content lives under KA_TEST_SOURCE_DIR, or under the working folder when that is unset: unset
// gives "./content".
std::string contentFolder()
{
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    return std::string(source ? source : ".") + "/content";
}

// One zone folder, its parsed description and the geometry read back after compiling; the tests
// look a scene's floor up in geometry.zones and its shapes, dummies and objects up in the
// description.
struct SampleZone {
    std::string folder;
    KaZoneDescription description;
    SceneGeometryFile geometry;
};

// Every zone of the sample game, compiled and read back as the scene reads
// it (each scene's blockers baked into the grids, none held by the zones).
std::vector<std::unique_ptr<SampleZone>> sampleZones()
{
    std::vector<std::unique_ptr<SampleZone>> zones;
    for (const auto& entry : std::filesystem::directory_iterator(contentFolder() + "/scenes")) {
        // Only a folder holding a .zone file named after itself counts, e.g. scenes/X/X.zone; any
        // other entry is skipped.
        const std::filesystem::path file = entry.path() / (entry.path().filename().string() + ".zone");
        if (!std::filesystem::exists(file))
            continue;
        std::unique_ptr<SampleZone> zone(new SampleZone);
        zone->folder = entry.path().string();
        // Stdout is captured so that a failed parse or read prints the tools' own messages with
        // the failure.
        KaCaptureStdout console;
        // EXPECT rather than ASSERT, since gtest's ASSERT only works in functions returning void;
        // a zone that fails here is still compiled and kept, and the later checks report on it
        // too.
        EXPECT_TRUE(KaZoneParser::read(KaString(file.string().c_str()), zone->description)) << console.text();
        SceneGeometryFile written;
        KaZoneCompiler::buildGeometry(zone->description, written);
        KaStream stream;
        EXPECT_TRUE(written.write(stream));
        // Rewound so that reading starts at the first byte written.
        stream.seek(0);
        EXPECT_TRUE(zone->geometry.read(stream, nullptr, nullptr, nullptr)) << console.text();
        zones.push_back(std::move(zone));
    }
    return zones;
}

// Linear search for the free-move zone named "Zone" plus the scene's name, e.g. "Zone01020" for
// scene "01020"; null when the geometry has none.
KaFreeMoveZone* floorOf(SampleZone& zone, const KaString& scene)
{
    for (unsigned long i = 0; i < zone.geometry.zones.size(); ++i)
        if (zone.geometry.zones[i]->name() == KaString("Zone") + scene)
            return zone.geometry.zones[i];
    return nullptr;
}

bool endsWith(const KaString& text, const KaString& end)
{
    // The length check comes first so substr never starts past the text's end: "ab" never ends
    // with "abc".
    return text.length() >= end.length() && std::string(text.c_str()).substr(text.length() - end.length()) == end.c_str();
}

// Each scene gets one camera in the geometry, named "Camera" plus its name, and every vertex of
// its floor projects inside the picture and lies beyond the near plane.
TEST(SampleScenesTest, EveryZoneCompilesAndEveryCameraSeesItsWholeFloor)
{
    const std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    ASSERT_FALSE(zones.empty());
    for (const auto& zone : zones) {
        const KaZoneDescription& d = zone->description;
        // One camera per scene described, counted over the compiled and read-back geometry.
        EXPECT_EQ(zone->geometry.cameras.size(), d.scenes.size());
        for (unsigned long s = 0; s < d.scenes.size(); ++s) {
            const KaZoneDescription::Scene& scene = d.scenes[s];
            EXPECT_STREQ(scene.camera.name.c_str(), (KaString("Camera") + scene.name).c_str());
            KaFreeMoveZone* floor = floorOf(*zone, scene.name);
            ASSERT_NE(floor, nullptr) << scene.name.c_str();
            KaIntrusivePtr<KaCamera> camera = KaSceneCamera::create(scene.camera, scene.width, scene.height);
            // The inverse of the camera's world matrix takes world points into camera space, whose
            // z the check below compares with the near plane.
            const KaMatrix4x4 toCamera = camera->worldTransformationMatrix().getInverseMatrix();
            const KaArray<KaVector3f32>& vertices = floor->vertices();
            for (unsigned long v = 0; v < vertices.size(); ++v) {
                const KaVector2f32 pixel = camera->projectPoint(vertices[v]);
                EXPECT_GT((toCamera * vertices[v]).z, scene.camera.nearPlane) << scene.name.c_str();
                // Bounds are inclusive: a vertex projecting exactly on the right edge, x == width,
                // passes.
                EXPECT_TRUE(pixel.x >= 0.0f && pixel.x <= static_cast<float>(scene.width) && pixel.y >= 0.0f
                    && pixel.y <= static_cast<float>(scene.height))
                    << scene.name.c_str() << ": vertex " << v << " at " << pixel.x << ", " << pixel.y;
            }
        }
    }
}

// Where a ray first meets a box seen from outside (a slab test), as a
// distance along the ray; -1 when it misses.
float boxHit(const KaZoneDescription::Shape& box, const KaVector3f32& origin, const KaVector3f32& direction)
{
    // near starts at 0, so a box holding the ray's origin returns 0, which the quay test's hit > 0
    // check ignores; far starts effectively unbounded.
    float near = 0.0f, far = 1e30f;
    const float o[3] = { origin.x, origin.y, origin.z }, d[3] = { direction.x, direction.y, direction.z };
    // Min and max are taken per axis, so a box given with min and max swapped tests the same.
    const float lo[3] = { std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y), std::min(box.min.z, box.max.z) };
    const float hi[3] = { std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y), std::max(box.min.z, box.max.z) };
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this slab never crosses its planes: it misses unless its origin
        // already lies between them, and no division by near zero happens.
        if (std::fabs(d[k]) < 1e-9f) {
            if (o[k] < lo[k] || o[k] > hi[k])
                return -1.0f;
            continue;
        }
        // Distances to the slab's two planes, swapped when the ray runs toward negative k.
        // Example: origin 0, direction x 1, box x 2 to 4, y and z -1 to 1 gives x a 2, b 4; y and
        // z are parallel with the origin inside, so 2 is returned.
        float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        near = std::max(near, a);
        far = std::min(far, b);
        // The interval still open on every axis so far has closed: no point is inside all three
        // slabs.
        if (near > far)
            return -1.0f;
    }
    return near;
}

// Where a ray meets a triangle (Moller and Trumbore), or -1.
float triangleHit(const KaVector3f32& a, const KaVector3f32& b, const KaVector3f32& c, const KaVector3f32& origin,
    const KaVector3f32& direction)
{
    const KaVector3f32 e1 = b - a, e2 = c - a;
    const KaVector3f32 p = direction.crossProduct(e2);
    const float det = e1.dotProduct(p);
    // A ray parallel to the triangle's plane counts as a miss.
    if (std::fabs(det) < 1e-9f)
        return -1.0f;
    const KaVector3f32 t = origin - a;
    const float u = t.dotProduct(p) / det;
    const KaVector3f32 q = t.crossProduct(e1);
    const float v = direction.dotProduct(q) / det;
    // u and v are the hit's barycentric coordinates; outside the triangle when either is negative
    // or they sum past 1.
    if (u < 0.0f || v < 0.0f || u + v > 1.0f)
        return -1.0f;
    const float along = e2.dotProduct(q) / det;
    // Hits at or behind the origin count as misses, so callers only see positive distances.
    return along > 0.0f ? along : -1.0f;
}

// How far a ground point (x, z) lies from a floor: 0 on it.
float distanceToFloor(const KaZoneDescription::WalkZone& floor, float x, float z)
{
    // The smallest distance to any triangle side so far; it is returned only when the point lies
    // in no triangle.
    float best = 1e30f;
    // triangles holds vertex indices three per triangle; t + 2 < size leaves out an unfinished
    // last triple.
    for (unsigned long t = 0; t + 2 < floor.triangles.size(); t += 3) {
        KaVector2f32 p[3];
        for (int k = 0; k < 3; ++k) {
            const KaVector3f32& v = floor.vertices[floor.triangles[t + static_cast<unsigned long>(k)]];
            // The floor is compared on the ground plane: height is dropped, (x, z) kept.
            p[k] = KaVector2f32(v.x, v.z);
        }
        float sides[3];
        for (int k = 0; k < 3; ++k) {
            const KaVector2f32 a = p[k], b = p[(k + 1) % 3];
            // The sign of the cross product tells which side of edge k the point lies on.
            sides[k] = (b.x - a.x) * (z - a.y) - (b.y - a.y) * (x - a.x);
            // The distance to this side, as a segment.
            const float dx = b.x - a.x, dz = b.y - a.y;
            const float length = dx * dx + dz * dz;
            // The closest point on the edge as a fraction along it, clamped to the segment; an
            // edge of zero length uses its start.
            float along = length > 0.0f ? ((x - a.x) * dx + (z - a.y) * dz) / length : 0.0f;
            along = std::max(0.0f, std::min(1.0f, along));
            best = std::min(best, std::hypot(x - (a.x + along * dx), z - (a.y + along * dz)));
        }
        // All signs alike means inside or on the triangle, whatever its winding. Example: triangle
        // (0,0), (10,0), (0,10) and point (2,2) give sides 20, 60, 20, so 0 is returned.
        if ((sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0) || (sides[0] <= 0 && sides[1] <= 0 && sides[2] <= 0))
            return 0.0f;
    }
    return best;
}

// The quay's painting shows cobbles from the foot of the picture to the
// fish market's wall: wherever the camera sees the cobbled ground (nothing
// painted in front of it), the floor is there, or within a step of it (the
// strip it leaves along the walls and the quay's edge). A click on what is
// painted as ground walks there.
TEST(SampleScenesTest, TheQuaysPaintedGroundIsFloor)
{
    const std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    const KaZoneDescription::Scene* scene = nullptr;
    const KaZoneDescription::WalkZone* floor = nullptr;
    // The scene is looked up in every zone; its floor is taken from the same zone's description.
    for (const auto& zone : zones)
        if (const KaZoneDescription::Scene* found = zone->description.scene("01020")) {
            scene = found;
            floor = zone->description.walkZone("Zone01020");
        }
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(floor, nullptr);
    // Points farther than this from the floor are listed; the message below reports distances in
    // cm.
    const float kStep = 30.0f;
    KaIntrusivePtr<KaCamera> camera = KaSceneCamera::create(scene->camera, scene->width, scene->height);
    unsigned long ground = 0;
    std::string outside;
    // Every eighth pixel across and down is sampled.
    for (unsigned int y = 0; y < scene->height; y += 8)
        for (unsigned int x = 0; x < scene->width; x += 8) {
            KaVector3f32 origin, direction;
            camera->getRay(KaVector2s32(static_cast<int>(x), static_cast<int>(y)), origin, direction);
            float nearest = 1e30f;
            const KaZoneDescription::Shape* seen = nullptr;
            for (unsigned long i = 0; i < scene->shapes.size(); ++i) {
                const KaZoneDescription::Shape& shape = scene->shapes[i];
                // Only shapes that pass paintedIn("") and are not marked inside can hide or show
                // ground here.
                if (!shape.paintedIn("") || shape.inside)
                    continue;
                float hit = -1.0f;
                // Boxes use the slab test; every other shape is taken as a quad split into
                // triangles 0-1-2 and 0-2-3.
                if (shape.kind == KaString("box")) {
                    hit = boxHit(shape, origin, direction);
                } else {
                    const KaVector3f32* c = shape.corners;
                    const float first = triangleHit(c[0], c[1], c[2], origin, direction);
                    const float second = triangleHit(c[0], c[2], c[3], origin, direction);
                    // The nearer of the two triangle hits, or the one that hit, or -1 when both
                    // miss.
                    hit = first < 0.0f ? second : (second < 0.0f ? first : std::min(first, second));
                }
                if (hit > 0.0f && hit < nearest) {
                    nearest = hit;
                    seen = &shape;
                }
            }
            // A pixel counts only when the nearest thing it sees is a quad; a box in front hides
            // the ground behind it.
            if (!seen || seen->kind != KaString("quad"))
                continue;
            bool onTheGround = true;
            // A quad is ground only when all four corners sit at height 0.
            for (const KaVector3f32& corner : seen->corners)
                onTheGround = onTheGround && corner.y == 0.0f;
            if (!onTheGround)
                continue;
            ++ground;
            const KaVector3f32 at = origin + direction * nearest;
            const float away = distanceToFloor(*floor, at.x, at.z);
            // A ground point more than a step off the floor is listed; the list stops growing at
            // 400 characters so one bad floor cannot flood the message.
            if (away > kStep && outside.size() < 400)
                outside += "(" + std::to_string(static_cast<int>(at.x)) + ", " + std::to_string(static_cast<int>(at.z))
                    + ") " + std::to_string(static_cast<int>(away)) + " cm off; ";
        }
    // The lower bound keeps the test from passing on a camera or shapes that see no ground at all.
    EXPECT_GT(ground, 2000u) << "the cobbles were not seen";
    EXPECT_EQ(outside, "");
}

// The player can walk between every two places a script puts them or
// sends them to: the scene's dummies and the ends of its curves that lie
// on its floor.
TEST(SampleScenesTest, DummiesAndPathsOfEachSceneAreReachableOnItsFloor)
{
    std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    for (auto& zone : zones) {
        const KaZoneDescription& d = zone->description;
        for (unsigned long s = 0; s < d.scenes.size(); ++s) {
            const KaString& scene = d.scenes[s].name;
            KaFreeMoveZone* floor = floorOf(*zone, scene);
            ASSERT_NE(floor, nullptr);
            std::vector<KaVector3f32> places;
            // Dummies and curves belong to a scene when their names end with its name.
            for (unsigned long i = 0; i < d.dummies.size(); ++i)
                if (endsWith(d.dummies[i].name, scene))
                    places.push_back(d.dummies[i].position);
            // Only a curve's first point counts as a place.
            for (unsigned long i = 0; i < d.curves.size(); ++i)
                if (endsWith(d.curves[i].name, scene))
                    places.push_back(d.curves[i].points[0]);
            EXPECT_GE(places.size(), 3u) << scene.c_str();
            // Every ordered pair, a place with itself included, must be joined by floor->curve.
            for (const KaVector3f32& from : places)
                for (const KaVector3f32& to : places)
                    EXPECT_TRUE(floor->curve(from, to)) << scene.c_str() << ": " << from.x << "," << from.z << " to "
                                                       << to.x << "," << to.z;
            // Every act zone is stood in from somewhere on the floor.
            for (unsigned long a = 0; a < d.scenes[s].actZones.size(); ++a) {
                const KaActZone& act = d.scenes[s].actZones[a];
                // Corners 0 and 2 are taken as opposite corners; their y is used as the ground z,
                // at height 0.
                const KaVector3f32 middle((act.corners[0].x + act.corners[2].x) / 2.0f, 0.0f,
                    (act.corners[0].y + act.corners[2].y) / 2.0f);
                EXPECT_TRUE(floor->curve(places[0], middle)) << scene.c_str() << ": " << act.name.c_str();
            }
        }
    }
}

// Each scene has its five files, and its lights file uses the element and
// attribute names the scene reads, and no others.
TEST(SampleScenesTest, EverySceneHasItsLuaFilesAndALightsFileTheSceneReads)
{
    const std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    // The child element names each top element may use, as the scene reads them.
    const std::set<std::string> globalChildren = { "Ambient" };
    const std::set<std::string> lightChildren
        = { "Position", "Direction", "Ambient", "Diffuse", "Specular", "Attenuation", "Cutoff", "Exponent", "DisplaySize" };
    const std::set<std::string> shadowChildren = { "SourceLight", "Fov", "NearPlane", "FarPlane", "Color" };
    for (const auto& zone : zones) {
        for (unsigned long s = 0; s < zone->description.scenes.size(); ++s) {
            const std::string scene = zone->description.scenes[s].name.c_str();
            const std::string folder = zone->folder + "/" + scene + "/";
            // Four Lua files per scene, each named by kind and scene, e.g. Set01020.lua; the
            // lights file is the fifth.
            for (const char* kind : { "Set", "Int", "For", "Logic" })
                EXPECT_TRUE(std::filesystem::exists(folder + kind + scene + ".lua")) << folder << kind;

            TiXmlDocument lights;
            // A missing or malformed lights file stops the whole test at that scene.
            ASSERT_TRUE(lights.LoadFile((folder + "lights.xml").c_str())) << folder << lights.ErrorDesc();
            std::set<std::string> seen;
            int lightCount = 0;
            int source = -1;
            for (const TiXmlElement* top = lights.FirstChildElement(); top; top = top->NextSiblingElement()) {
                const std::string name = top->Value();
                seen.insert(name);
                // Any top element other than Global, Lights or Shadow leaves allowed null and
                // fails.
                const std::set<std::string>* allowed = name == "Global" ? &globalChildren
                    : name == "Lights"                                  ? &lightChildren
                    : name == "Shadow"                                  ? &shadowChildren
                                                                        : nullptr;
                ASSERT_NE(allowed, nullptr) << folder << name;
                for (const TiXmlElement* child = top->FirstChildElement(); child; child = child->NextSiblingElement()) {
                    // Under Lights each child must be a Light of a known Type, and its parts are
                    // checked; under Global and Shadow the children themselves are checked.
                    if (name == "Lights") {
                        EXPECT_STREQ(child->Value(), "Light");
                        const std::string type = child->Attribute("Type") ? child->Attribute("Type") : "";
                        EXPECT_TRUE(type == "Point" || type == "Directional" || type == "Spot") << type;
                        ++lightCount;
                        for (const TiXmlElement* part = child->FirstChildElement(); part;
                             part = part->NextSiblingElement())
                            EXPECT_EQ(allowed->count(part->Value()), 1u) << folder << part->Value();
                    } else {
                        EXPECT_EQ(allowed->count(child->Value()), 1u) << folder << child->Value();
                        // source stays -1 unless a SourceLight's number attribute parses as an
                        // integer; the last one read wins.
                        if (std::string(child->Value()) == "SourceLight")
                            child->QueryIntAttribute("number", &source);
                    }
                }
            }
            // seen is a set: duplicates collapse, so three means Global, Lights and Shadow are all
            // there.
            EXPECT_EQ(seen.size(), 3u) << folder;
            EXPECT_GT(lightCount, 0) << folder;
            // The shadow's source is a 0-based index into the lights counted: with 2 lights, only
            // 0 or 1.
            EXPECT_TRUE(source >= 0 && source < lightCount) << folder << " shadow source " << source;
        }
    }
}

// The interaction buttons lie over the hit meshes whose names they carry,
// as the scene's camera shows them, so that both ways of clicking agree.
class SampleInteractionsTest : public KaGLRendererTest {
protected:
    void SetUp() override
    {
        KaGLRendererTest::SetUp();
        KaCaptureStdout quiet;
        core.get()->language();
        // The files include shared ones by their content path.
        ASSERT_NE(getcwd(mWorkingFolder, sizeof(mWorkingFolder)), nullptr);
        // The working folder is saved first so that TearDown can return to it.
        ASSERT_EQ(chdir(contentFolder().c_str()), 0);
    }
    void TearDown() override
    {
        // The working folder comes back before anything else, so later tests resolve paths as
        // before.
        EXPECT_EQ(chdir(mWorkingFolder), 0);
        KaObject::deleteNow();
        mainWindow.destroy();
        inputMgr.destroy();
        KaGLRendererTest::TearDown();
    }

    char mWorkingFolder[4096];
};

// covered gathers hit meshes across every zone's buttons, for the check at the end of each zone.
TEST_F(SampleInteractionsTest, ButtonsCoverTheirHitMeshes)
{
    const std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    std::set<std::string> covered;
    for (const auto& zone : zones) {
        const KaZoneDescription& d = zone->description;
        for (unsigned long s = 0; s < d.scenes.size(); ++s) {
            const KaZoneDescription::Scene& scene = d.scenes[s];
            const std::string file = zone->folder + "/" + scene.name.c_str() + "/Int" + scene.name.c_str() + ".lua";
            KaLuaGUI gui;
            {
                KaCaptureStdout console;
                gui.load(KaPath(file.c_str()));
                // The Int file must load without printing anything.
                EXPECT_EQ(console.text(), "") << file;
            }
            KaLayout* background = gui.layout("background");
            ASSERT_NE(background, nullptr) << file;
            KaIntrusivePtr<KaCamera> camera = KaSceneCamera::create(scene.camera, scene.width, scene.height);
            int buttons = 0;
            for (unsigned long c = 0; c < background->childCount(); ++c) {
                KaButtonLayout* button = dynamic_cast<KaButtonLayout*>(background->child(c));
                ASSERT_NE(button, nullptr) << file << ": the background holds only buttons";
                ++buttons;
                // Each button is named after an object of the zone, and that object's name must
                // contain "Clic".
                const KaZoneDescription::Object* object = d.object(button->name());
                ASSERT_NE(object, nullptr) << file << ": " << button->name().c_str();
                EXPECT_TRUE(object->name.contains("Clic")) << object->name.c_str();
                covered.insert(object->name.c_str());
                const KaVector3f32 centre = button->userPosition();
                const KaVector3f32 size = button->userSize();
                // Button centre and size are fractions of the picture; the whole button must fit
                // in 0 to 1 on both axes.
                EXPECT_TRUE(centre.x - size.x / 2 >= 0.0f && centre.x + size.x / 2 <= 1.0f && centre.y - size.y / 2 >= 0.0f
                    && centre.y + size.y / 2 <= 1.0f)
                    << button->name().c_str() << " lies outside the picture";
                // Every corner of the mesh, within a margin of a few pixels.
                for (unsigned long v = 0; v < object->positions.size(); ++v) {
                    const KaVector2f32 pixel = camera->projectPoint(object->positions[v]);
                    // Projected pixels are turned into the same fractions of the picture as the
                    // button's position.
                    const float x = pixel.x / static_cast<float>(scene.width);
                    const float y = pixel.y / static_cast<float>(scene.height);
                    // 0.01 of the picture is the margin: 10 pixels across a 1000-pixel-wide
                    // picture.
                    EXPECT_LE(std::fabs(x - centre.x), size.x / 2 + 0.01f) << button->name().c_str() << " vertex " << v;
                    EXPECT_LE(std::fabs(y - centre.y), size.y / 2 + 0.01f) << button->name().c_str() << " vertex " << v;
                }
            }
            EXPECT_GE(buttons, 2) << file;
            gui.unload();
        }
        // Every hit mesh of the zone can be clicked through a button too.
        for (unsigned long o = 0; o < d.objects.size(); ++o) {
            if (d.objects[o].name.contains("Clic")) {
                EXPECT_EQ(covered.count(d.objects[o].name.c_str()), 1u) << d.objects[o].name.c_str();
            }
        }
    }
}

TEST_F(SampleInteractionsTest, SetAndForFilesGiveTheSceneItsLayouts)
{
    const std::vector<std::unique_ptr<SampleZone>> zones = sampleZones();
    for (const auto& zone : zones) {
        for (unsigned long s = 0; s < zone->description.scenes.size(); ++s) {
            const std::string scene = zone->description.scenes[s].name.c_str();
            const std::string folder = zone->folder + "/" + scene + "/";
            // The pictures and fonts are laid out by the build, not found here.
            KaCaptureStdout quiet;
            KaLuaGUI set;
            KaLuaGUI foreground;
            set.load(KaPath((folder + "Set" + scene + ".lua").c_str()));
            foreground.load(KaPath((folder + "For" + scene + ".lua").c_str()));
            KaLayout* background = set.layout("background");
            KaSpriteLayout* root = set.spriteLayout("root");
            ASSERT_NE(background, nullptr) << scene;
            ASSERT_NE(root, nullptr) << scene;
            // The root sprite hangs directly under the background layout.
            EXPECT_EQ(root->parent(), background) << scene;
            // Each painted state lies over the background, hidden until a
            // script shows it, showing its own picture.
            const KaArray<KaString> states = zone->description.scenes[s].states();
            for (unsigned long k = 0; k < states.size(); ++k) {
                KaSpriteLayout* state = set.spriteLayout(states[k]);
                ASSERT_NE(state, nullptr) << scene << " " << states[k].c_str();
                EXPECT_EQ(state->parent(), background) << states[k].c_str();
                EXPECT_FALSE(state->visible()) << states[k].c_str();
            }
            EXPECT_NE(foreground.layout("background"), nullptr) << scene;
            EXPECT_NE(foreground.textLayout("placeName"), nullptr) << scene;
            set.unload();
            foreground.unload();
            // Objects are deleted after each scene's layouts are unloaded, as TearDown does at the
            // end.
            KaObject::deleteNow();
        }
    }
}

} // namespace

/*
 * Runs an in-game scene from its files and its scripts. load reads a scene's whole geometry file
 * (cameras, models, hit objects with their pick meshes, walk zones, curves, dummies) before it
 * touches the running scene, then reads the act zones and lights, closes the old scene and builds
 * the new one, letterboxing every camera to the window. The background, interaction and marker
 * GUIs load on top of it, and scripts add characters, 3D objects, billboards, markers, anchor
 * zones and 2D-animation callbacks. Each update turns heads, fires frame callbacks, ends timed
 * waits and moves 3D objects. The player lasts from scene to scene while close releases the rest.
 */
#include "game/scene/InGameScene.h"

#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaFile.h"
#include "engine/base/KaStd.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/scene/KaPickMesh2.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/script/KaLuaScript.h"
#include "game/api/YieldedCallback.h"
#include "game/application/Application.h"
#include "game/characters/Character.h"
#include "game/characters/CharactersShadow.h"
#include "game/scene/ActZonesFile.h"
#include "game/scene/Billboard.h"
#include "game/scene/BlockersFile.h"
#include "game/scene/LightsFile.h"
#include "game/scene/Object3D.h"
#include "game/scene/SceneFileReader.h"
#include "game/scene/SceneGeometryFile.h"

#include <cmath>

namespace {

// Scenes are authored for a far plane the files do not always carry.
const float kSceneFarPlane = 3000.0f;
// Single-precision pi, used for every degree conversion here; the head's angle wrap uses the
// double M_PI instead.
const float kPi = 3.1415927f;

// The scene keeps the shape it was painted in: on a window of another
// shape its camera draws into the largest centred rectangle of its own
// aspect, with bars on the two other sides (the painted background is
// letterboxed the same way, so the two stay on each other).
void letterboxViewport(KaCamera& camera, float aspect, float width, float height)
{
    // Both sides start as the whole window, so a zero, negative, infinite or NaN aspect, or an
    // empty window, gives a full-window viewport with no bars.
    float w = width;
    float h = height;
    if (aspect > 0.0f && std::isfinite(aspect) && width > 0.0f && height > 0.0f) {
        // Wider than the aspect, so bars go left and right; otherwise top and bottom. Example:
        // 1280 x 720 at aspect 4/3 gives 1.78 > 1.33, so w = round(720 x 1.333) = 960, h = 720, x
        // = 160, y = 0.
        if (width / height > aspect)
            w = std::round(height * aspect);
        else
            h = std::round(width / aspect);
    }
    // The offsets are truncated to whole pixels, so an odd leftover puts the extra pixel on the
    // right or bottom bar.
    const int x = static_cast<int>((width - w) / 2.0f);
    const int y = static_cast<int>((height - h) / 2.0f);
    camera.viewport(x, y, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
}

bool fileExists(const KaPath& path)
{
    // The path is resolved by the engine's file system before the test, the same way KaFile is
    // opened on it below, so the test and the open look at the same file.
    return KaBaseFile::fileExist(KaBaseFile::getRealPath(path, KaPath()));
}

// Deletes what the array points to, then empties it.
template <class T> void deleteAll(KaArray<T*>& array)
{
    for (unsigned long i = 0; i < array.size(); ++i)
        delete array[i];
    array.clear();
}

// Each element is deleted at the end of the frame rather than now; the array is emptied at once,
// so the scene keeps no pointer to objects that are waiting to go.
template <class T> void deleteAllLater(KaArray<T*>& array)
{
    for (unsigned long i = 0; i < array.size(); ++i)
        array[i]->deleteLater();
    array.clear();
}

// Returns the first element whose model has this name, skips elements without a model, and returns
// null when none matches.
template <class T> T* findByModelName(const KaArray<T*>& array, const KaString& name)
{
    for (unsigned long i = 0; i < array.size(); ++i)
        if (array[i]->model() && array[i]->model()->name() == name)
            return array[i];
    return nullptr;
}

KaMainWindow* window() { return mainWindow.get(); }

} // namespace

// ---------------------------------------------------------------------------
// Animation objects

InGameScene::AnimObject::AnimObject(InGameScene& owner, const KaString& spriteName, KaSpriteLayout* spriteLayout)
    : scene(owner)
    , name(spriteName)
    , sprite(spriteLayout)
{
    // The sprite's frame animation reports its end through this object. The sprite must still
    // exist when the destructor below removes the handler.
    sprite->surface().frameAnim().onFinished.add(this, &AnimObject::onFinished);
}

InGameScene::AnimObject::~AnimObject() { sprite->surface().frameAnim().onFinished.remove(this, &AnimObject::onFinished); }

bool InGameScene::AnimObject::onFinished()
{
    // The sprite's name is passed on, so the script can tell which 2D animation ended.
    scene.raiseFinishedAnim(name);
    return false;
}

// ---------------------------------------------------------------------------
// Construction

InGameScene::InGameScene()
    : mShadowColor(0, 0, 0, 128)
{
    // The scene follows the window's size from the start. mWindowSize is set here too, so cameras
    // read before the first resize are letterboxed to the current window.
    window()->onSizeChanged().add(this, &InGameScene::onMainWindowSizeChanged);
    mWindowSize = KaVector2f32(window()->xSize(), window()->ySize());
}

InGameScene::~InGameScene()
{
    // At shutdown the main window may already be gone; its signal is only left while it exists.
    if (mainWindow.exists())
        window()->onSizeChanged().remove(this, &InGameScene::onMainWindowSizeChanged);
    close();
    // A player that another owner lent is only released from the scene by close, never deleted; an
    // owned one is handed to release for deferred deletion.
    if (mPlayer && mOwnsPlayer)
        release(mPlayer, true);
    mPlayer = nullptr;
    clearLights();
}

// The script reaches the player and the characters loaded so far; characters loaded later get it
// through adopt.
void InGameScene::setScript(KaLuaScript* script)
{
    mScript = script;
    if (mPlayer)
        mPlayer->setScript(script);
    for (unsigned long i = 0; i < mCharacters.size(); ++i)
        mCharacters[i]->setScript(script);
}

void InGameScene::setLocation(const KaString& zone, const KaString& scene)
{
    mZoneName = zone;
    mSceneName = scene;
}

// The scene's files sit under "scenes/<zone>/<scene>": for zone "A" and scene "B", the act zones
// are read from scenes/A/B/actions.bin.
KaPath InGameScene::sceneFolder() const { return KaPath("scenes/" + mZoneName + "/" + mSceneName); }

KaPath InGameScene::getActZoneFileName() const { return KaPath(sceneFolder() + "/actions.bin"); }

KaPath InGameScene::getLightsFileName() const { return KaPath(sceneFolder() + "/lights.xml"); }

KaPath InGameScene::getBlockersFileName() const { return KaPath(sceneFolder() + "/blockers.bin"); }

// ---------------------------------------------------------------------------
// Loading

// A geometry file read whole: the cameras and models made, the pick meshes
// of the hit objects (null for the others), the later sections as records.
struct InGameScene::ReadGeometry {
    ReadGeometry() = default;
    // Not copyable: it owns the pick meshes, and a copy would delete them twice.
    ReadGeometry(const ReadGeometry&) = delete;
    ReadGeometry& operator=(const ReadGeometry&) = delete;
    // Deletes only the pick meshes build did not take; build nulls every one it takes, and
    // deleting null does nothing.
    ~ReadGeometry() { deleteAll(picks); }

    KaArray<KaIntrusivePtr<KaCamera>> cameras;
    KaArray<Object> objects; // the models are named
    KaArray<KaPickMesh2*> picks; // parallel to the objects, owned until taken
    SceneGeometryFile rest;
};

// Returns false when the geometry file is missing, cannot be opened or fails to read; the old
// scene then stays. Call order for a new scene: setLocation, then load, then the GUIs.
bool InGameScene::load(const KaPath& geometryPath)
{
    // The whole geometry file is read first: a file that cannot be read
    // leaves the scene on screen, its act zones and its lights as they were.
    if (!fileExists(geometryPath)) {
        KaPrintf("[InGameScene::load] No geometry file %s.\n", geometryPath.c_str());
        return false;
    }
    ReadGeometry geometry;
    {
        KaFile stream(KaBaseFile::getRealPath(geometryPath, KaPath()), KaFileSystem::Read);
        if (!stream.isOpened()) {
            KaPrintf("[InGameScene::load] Can't open the geometry file %s.\n", geometryPath.c_str());
            return false;
        }
        // The file is closed before the rest begins, as the stream's scope ends here.
        if (!readGeometry(stream, geometry))
            return false;
    }

    // The act zones come from actions.bin alone: without the file, or when it cannot be opened,
    // the scene has none.
    mActZones.clear();
    const KaPath actZones = getActZoneFileName();
    if (fileExists(actZones)) {
        KaFile stream(KaBaseFile::getRealPath(actZones, KaPath()), KaFileSystem::Read);
        if (stream.isOpened())
            ActZonesFile::read(stream, mActZones);
    }

    // The old lights are switched off before the new file is read, so no slot stays lit from the
    // scene before.
    clearLights();
    if (fileExists(getLightsFileName()))
        loadLights();

    // close clears mGeometryPath with the rest, so the new path is stored only after it; build
    // then fills the emptied scene.
    close();
    mGeometryPath = geometryPath;
    build(geometry);
    // freeGeometry inside close destroyed the previous shadow, so a new one is made for each scene
    // loaded.
    mCharactersShadow = new CharactersShadow;
    mCharactersShadow->create(this);
    // Refreshes mWindowSize and letterboxes the new cameras to the window as it is now.
    onMainWindowSizeChanged();
    return true;
}

bool InGameScene::readGeometry(KaStream& stream, ReadGeometry& geometry)
{
    // The three sections are read in order and the first failure stops the read; the sections
    // after the objects are read straight into the scene's blockers and act zones.
    SceneFileReader in(stream, "InGameScene::load", "The geometry file");
    const auto readCamera
        = [this](SceneFileReader& reader, KaIntrusivePtr<KaCamera>& camera) { return deserialize(reader, camera); };
    // A pick mesh is made for the hit objects only: the others would drop it.
    const auto readObject = [this, &geometry](SceneFileReader& reader, Object& object) {
        SceneGeometryFile::Object head;
        if (!SceneGeometryFile::readObjectHead(reader, head))
            return false;
        object.type = head.type;
        object.model = new KaModel;
        object.model->setName(head.name);
        // Only objects whose name contains "Clic" get a pick mesh.
        KaPickMesh2* pick = head.name.contains("Clic") ? new KaPickMesh2 : nullptr;
        if (!deserialize(reader, object.model, pick)) {
            // The pick mesh is not in geometry.picks yet, so the failed read must delete it here.
            delete pick;
            return false;
        }
        // A null is stored for objects without a pick mesh too, so picks[i] always belongs to
        // objects[i].
        geometry.picks.pushBack(pick);
        return true;
    };
    return in.records("cameras", "camera", SceneGeometryFile::kCameraBytes, geometry.cameras, readCamera)
        && in.records("objects", "object", SceneGeometryFile::kObjectBytes, geometry.objects, readObject)
        && geometry.rest.readAfterObjects(in, &mBlockers, &mRectBlockers, &mActZones);
}

// Wraps the stream in a reader whose messages name the camera record, then reads through the
// reader overload.
bool InGameScene::deserialize(KaStream& stream, KaIntrusivePtr<KaCamera>& camera)
{
    SceneFileReader in(stream, "InGameScene::deserialize", "The camera record");
    return deserialize(in, camera);
}

// Same as above for one object record; a null model or a null pick mesh leaves that part unfilled.
bool InGameScene::deserialize(KaStream& stream, KaIntrusivePtr<KaModel> model, KaPickMesh2* pick)
{
    SceneFileReader in(stream, "InGameScene::deserialize", "The object record");
    return deserialize(in, model, pick);
}

bool InGameScene::deserialize(SceneFileReader& in, KaIntrusivePtr<KaCamera>& camera)
{
    SceneGeometryFile::Camera record;
    if (!SceneGeometryFile::readCamera(in, record))
        return false;
    // A camera passed in is filled in place; a new one is made only for a null pointer.
    if (!camera)
        camera = new KaCamera;
    // The viewport is letterboxed to the window size stored when the read starts.
    setUpCamera(*camera, record, mWindowSize.x, mWindowSize.y);
    return true;
}

bool InGameScene::deserialize(SceneFileReader& in, KaIntrusivePtr<KaModel> model, KaPickMesh2* pick)
{
    SceneGeometryFile::Object record;
    if (!SceneGeometryFile::readObjectBody(in, record))
        return false;
    const unsigned long vertexCount = record.positions.size();
    const unsigned long indexCount = record.indices.size();
    if (model) {
        model->setPosition(record.position);
        model->setRotation(record.rotation);
        model->setScale(record.scale);
        KaMesh mesh;
        // One mesh with a triangle list; its triangle count is the whole triangles in the index
        // list, e.g. 10 indices give 3.
        mesh.setConf(vertexCount, indexCount, KaMesh::TRIANGLES, 1, static_cast<unsigned int>(indexCount / 3));
        // Normals, UVs and colours are read at every index below the number of positions, so each
        // of those arrays must be at least that long.
        for (unsigned long v = 0; v < vertexCount; ++v) {
            mesh.setVertex(v, record.positions[v]);
            mesh.setNormal(v, record.normals[v]);
            mesh.setTextureUV(v, record.uvs[v]);
            mesh.setColor(static_cast<unsigned int>(v), record.colors[v]);
        }
        for (unsigned long n = 0; n < indexCount; ++n)
            mesh.setIndex(n, record.indices[n]);
        model->addMesh(mesh);
    }
    if (pick) {
        pick->setPosition(record.position);
        pick->setRotation(record.rotation);
        pick->setScale(record.scale);
        // Whole triangles only: one or two indices past the last one are
        // drawn but cannot be picked.
        const unsigned long triangles = indexCount / 3;
        // With 10 indices, 3 triangles are set from indices 0 to 8 and the tenth index is left
        // out.
        pick->setNbTriangles(triangles);
        for (unsigned long t = 0; t < triangles; ++t)
            pick->setTriangle(t, record.positions[record.indices[3 * t]], record.positions[record.indices[3 * t + 1]],
                record.positions[record.indices[3 * t + 2]]);
    }
    return true;
}

// Sets up a perspective camera from its record: letterboxed viewport at the record's aspect, pose,
// field of view and near plane from the file, and always the fixed far plane kSceneFarPlane.
void InGameScene::setUpCamera(KaCamera& camera, const SceneGeometryFile::Camera& record, float width, float height)
{
    camera.setProjectionType(KaCamera::PERSPECTIVE_Y);
    letterboxViewport(camera, record.aspect, width, height);
    camera.setName(record.name);
    camera.setPosition(record.position);
    camera.setRotation(record.rotation);
    camera.setScale(record.scale);
    // Through degrees and back, in single precision, as the authoring
    // tools round it.
    const float degrees = record.fov * 180.0f / kPi;
    camera.setFov(degrees * kPi / 180.0f);
    camera.setAspect(record.aspect);
    camera.setNearDistance(record.nearPlane);
    camera.setFarDistance(kSceneFarPlane);
}

// Makes a camera that is not added to the scene, letterboxed to the given pixel size rather than
// the window's.
KaIntrusivePtr<KaCamera> InGameScene::sceneCamera(
    const SceneGeometryFile::Camera& record, unsigned int width, unsigned int height)
{
    KaIntrusivePtr<KaCamera> camera(new KaCamera);
    setUpCamera(*camera, record, static_cast<float>(width), static_cast<float>(height));
    return camera;
}

// Moves the read geometry into the scene. The "Clic" test comes first, so "ZBClic" is still a hit
// object; "ZB" models are dropped with the read geometry; typed objects are kept hidden in
// mObjects; untyped ones are logged and dropped.
void InGameScene::build(ReadGeometry& geometry)
{
    for (unsigned long i = 0; i < geometry.cameras.size(); ++i)
        cameras().pushBack(geometry.cameras[i]);

    for (unsigned long i = 0; i < geometry.objects.size(); ++i) {
        const Object& object = geometry.objects[i];
        const KaIntrusivePtr<KaModel>& model = object.model;
        if (KaPickMesh2* pick = geometry.picks[i]) {
            // A "Clic" in the name makes a hit object, whatever else it says.
            geometry.picks[i] = nullptr;
            pick->setName(model->name());
            HitObject hit;
            hit.model = model;
            mHitObjects.pushBack(hit);
            model->setVisible(false);
            // Hit objects are hidden and coloured green, so they show only when drawn on purpose.
            model->setColor(KaColor(0, 255, 0, 255));
            models().pushBack(model);
            mPickMeshes.pushBack(pick);
        } else if (model->name().startWith("ZB")) {
            // Walk blockers are baked into the zones' grids: nothing to keep.
        } else if (object.type.length() != 0) {
            mObjects.pushBack(object);
            model->setVisible(false);
            models().pushBack(model);
        } else {
            KaPrintf("[InGameScene::load] Unknown type of object named : %s\n", model->name().c_str());
        }
    }

    SceneGeometryFile& file = geometry.rest;
    // The scene owns the zones from here: freeGeometry deletes them.
    KaArray<KaFreeMoveZone*> zones = file.takeZones();
    for (unsigned long i = 0; i < zones.size(); ++i) {
        zones[i]->setVisible(false);
        mWalkableZones.pushBack(zones[i]);
    }

    for (unsigned long i = 0; i < file.curves.size(); ++i) {
        const SceneGeometryFile::Curve& record = file.curves[i];
        KaIntrusivePtr<KaBezierCurve> curve(new KaBezierCurve);
        curve->setName(record.name);
        curve->setPosition(record.position);
        curve->setRotation(record.rotation);
        curve->setScale(record.scale);
        curve->setControlPoints(record.points);
        curve->setStoredLength(record.length);
        curve->setVisible(true);
        mCurves.pushBack(curve);
    }

    for (unsigned long i = 0; i < file.dummies.size(); ++i) {
        const SceneGeometryFile::Dummy& record = file.dummies[i];
        Dummy dummy;
        dummy.name = record.name;
        dummy.position = record.position;
        dummy.rotation = record.rotation;
        dummy.scale = record.scale;
        mDummies.pushBack(dummy);
    }

    // Each walk zone gets a flat mesh built from its outline points.
    for (unsigned long i = 0; i < mWalkableZones.size(); ++i)
        converPathToMesh(mWalkableZones[i]);
}

// Treats the zone's vertices as a triangle list: every three points are one triangle, index i is
// vertex i, and all normals point along +Z. Nine points make three triangles; one or two points
// left over are indexed but form no triangle.
void InGameScene::converPathToMesh(KaFreeMoveZone* zone)
{
    const KaArray<KaVector3f32>& points = zone->vertices();
    KaIntrusivePtr<KaModel> model(new KaModel);
    model->setName("shadowReceiving");
    model->setPosition(zone->position());
    model->setRotation(zone->rotation());
    model->setScale(zone->scale());
    KaMesh mesh;
    mesh.setConf(points.size(), points.size(), KaMesh::TRIANGLES, 1, static_cast<unsigned int>(points.size() / 3));
    for (unsigned long i = 0; i < points.size(); ++i) {
        mesh.setIndex(i, static_cast<unsigned int>(i));
        mesh.setVertex(i, points[i]);
        mesh.setNormal(i, KaVector3f32(0.0f, 0.0f, 1.0f));
    }
    model->addMesh(mesh);
    // Kept in mShadowReceivingModels, not in models(); freeGeometry empties the list.
    mShadowReceivingModels.pushBack(model);
}

bool InGameScene::onMainWindowSizeChanged()
{
    // Each camera keeps its own aspect and is letterboxed again to the new window size.
    mWindowSize = KaVector2f32(window()->xSize(), window()->ySize());
    KaArray<KaIntrusivePtr<KaCamera>>& all = cameras();
    for (unsigned long i = 0; i < all.size(); ++i)
        letterboxViewport(*all[i], all[i]->aspect(), mWindowSize.x, mWindowSize.y);
    return false;
}

// Both blocker lists are emptied first, so a missing or unopened file leaves the scene without
// blockers.
void InGameScene::loadBlockers()
{
    mBlockers.clear();
    mRectBlockers.clear();
    const KaPath path = getBlockersFileName();
    if (!fileExists(path))
        return;
    KaFile stream(KaBaseFile::getRealPath(path, KaPath()), KaFileSystem::Read);
    if (stream.isOpened())
        BlockersFile::read(stream, mBlockers, mRectBlockers);
}

void InGameScene::loadLights()
{
    // The shadow settings start from their current values, so the file can leave any of them as
    // they were.
    LightsFile::Shadow shadow;
    shadow.sourceLight = mShadowSourceLight;
    shadow.fov = mShadowFov;
    shadow.nearPlane = mShadowNearPlane;
    shadow.farPlane = mShadowFarPlane;
    shadow.color = mShadowColor;
    // On a failed read the shadow settings stay as they were.
    if (!LightsFile::read(getLightsFileName(), mLights, shadow))
        return;
    mShadowSourceLight = shadow.sourceLight;
    mShadowFov = shadow.fov;
    mShadowNearPlane = shadow.nearPlane;
    mShadowFarPlane = shadow.farPlane;
    mShadowColor = shadow.color;
    if (mLights.isEmpty())
        return;
    // Light i of the list lights slot i; clearLights switches the same slots off.
    KaLight::enableAll();
    for (unsigned long i = 0; i < mLights.size(); ++i)
        mLights[i].enable(static_cast<unsigned int>(i));
}

void InGameScene::clearLights()
{
    if (!mLights.isEmpty()) {
        // Turns off each slot the lights used, 0 to n - 1.
        KaLight::disableAll();
        for (unsigned long i = 0; i < mLights.size(); ++i)
            KaLight::disable(static_cast<unsigned int>(i));
    }
    mLights.clear();
    // -1 means no light casts the shadow, so shadowLight returns null until a lights file names
    // one.
    mShadowSourceLight = -1;
}

KaLight* InGameScene::shadowLight()
{
    // A negative index or one past the list gives null. The pointer points into mLights and holds
    // only until the list changes.
    if (mShadowSourceLight < 0 || static_cast<unsigned long>(mShadowSourceLight) >= mLights.size())
        return nullptr;
    return &mLights[static_cast<unsigned long>(mShadowSourceLight)];
}

// ---------------------------------------------------------------------------
// Emptying

void InGameScene::reset()
{
    // The walk zones are about to be deleted, so the player is taken off its zone first.
    if (mPlayer)
        mPlayer->setFreeMoveZone(nullptr);
    freeSceneObjects();
    // The painting's kept pixels go now, not with its layout at the end of
    // the frame: the next scene loads in the meantime.
    if (KaSpriteLayout* picture = mBackgroundGui.spriteLayout("root"))
        picture->surface().setScreenCached(false);
    mBackgroundGui.unload();
    // The animation objects are deleted after the GUI unload, so their handlers come off the
    // sprites.
    unloadSpritelayouts();
    mMarkersGui.unload();
    mInteractionsGui.unload();
}

// Releases what scripts added to the scene: characters, 3D objects, billboards, marker sprites,
// frame callbacks, markers and anchor zones. The player stays but loses its look-at target and its
// callbacks.
void InGameScene::freeSceneObjects()
{
    if (mPlayer) {
        mPlayer->setLookAtCharacter(nullptr, false);
        mPlayer->deleteAllCallback();
    }
    if (mCharacters.size() == 1)
        mCharacters[0]->deleteAllCallback();
    // Listeners hear of the unload while the characters are still loaded.
    onUnloadCharacters.call();
    unloadRemainingCharacters();
    for (unsigned long i = 0; i < mObjects3D.size(); ++i)
        removeModelObject(mObjects3D[i]->model().get());
    deleteAllLater(mObjects3D);
    // Their deletion comes after this scene may be gone: they leave it now.
    for (unsigned long i = 0; i < mBillboards.size(); ++i)
        mBillboards[i]->removeModelFromScene();
    deleteAllLater(mBillboards);
    // The For GUI may outlive them: they leave its layer before they go.
    for (unsigned long i = 0; i < mMarkerSprites.size(); ++i)
        if (KaI3DObject2* parent = mMarkerSprites[i]->parent())
            parent->removeChild(mMarkerSprites[i]);
    deleteAllLater(mMarkerSprites);
    deleteAllCallback();
    mMarkers.clear();
    // Anchor zones are deleted at once.
    deleteAll(mAnchorZones);
}

// Empties the scene completely, geometry included, and keeps only the player, whose models go back
// into the emptied model list.
void InGameScene::close()
{
    reset();
    mGeometryPath.clear();
    KaScene::close();
    freeGeometry();
    // The player stays from scene to scene: its model and foot shadows are
    // drawn by the next scene too.
    if (mPlayer && mPlayer->model() && !findMira()) {
        models().pushBack(mPlayer->model());
        for (unsigned int i = 0; i < 2; ++i)
            if (mPlayer->shadowPlane(i))
                models().pushBack(mPlayer->shadowPlane(i));
    }
    mObjects.clear();
    mHitObjects.clear();
    // The hit objects' pick meshes are owned by the scene and are deleted now.
    deleteAll(mPickMeshes);
    mCurves.clear();
    mDummies.clear();
    freeSceneObjects();
}

// Clears the scene's geometry and its cameras and models. The shadow pointer is nulled after
// delete, so a second call does nothing more.
void InGameScene::freeGeometry()
{
    mGeometryPath.clear();
    deleteAll(mWalkableZones);
    mCurves.clear();
    mDummies.clear();
    cameras().clear();
    models().clear();
    mShadowReceivingModels.clear();
    if (mCharactersShadow) {
        mCharactersShadow->destroy();
        delete mCharactersShadow;
        mCharactersShadow = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The scene's GUIs

bool InGameScene::loadBackground(const KaPath& path)
{
    // Loads the painted background and its animated states, letterboxes the painting to the
    // current camera, and gives each sprite an animation object. selectSceneCamera must run first
    // for the letterbox to match the 3D.
    bool loaded = false;
    {
        // The background still decoding on its thread is taken once the
        // GUI has run: the first of the scene's painted states is decoded
        // meanwhile rather than after the wait for it.
        KaTiledSurface::AheadWindow ahead;
        loaded = mBackgroundGui.load(path);
        // The background first: its texture takes the storage the scene
        // left held for it before the states' textures are made.
        ahead.finish();
        // Each sprite finishes its own read-ahead after the background's.
        const KaMap<KaString, KaSpriteLayout*>& pictures = mBackgroundGui.spriteLayouts();
        for (auto it = pictures.firstElement(); it != pictures.end(); ++it)
            it->value->finishAhead();
    }
    KaLayout* back = mBackgroundGui.layout("background");
    KaLayout* root = mBackgroundGui.layout("root");
    if (back) {
        // Letterboxed in the scene camera's aspect, as the camera's own
        // viewport is: stretched, the painting would slide off the 3D.
        const KaIntrusivePtr<KaCamera> camera = currentCamera();
        // Without a camera or with an unusable aspect the painting is stretched over the window.
        if (camera && camera->aspect() > 0.0f && std::isfinite(camera->aspect())) {
            back->setRatio(camera->aspect());
            back->setRatioMode(KaILayout::LetterBox);
        } else {
            back->setRatioMode(KaILayout::None);
        }
        back->disableAutoZ();
    }
    if (root) {
        root->setRatioMode(KaILayout::None);
        // The root is placed at the GUI camera's near distance.
        const KaIntrusivePtr<KaCamera>& guiCamera = window()->camera();
        if (guiCamera)
            root->setZPosition(guiCamera->nearDistance());
    }
    // The painting stays put while the characters move over it: its pixels
    // are kept rather than filtered again from the larger picture each frame.
    if (KaSpriteLayout* picture = mBackgroundGui.spriteLayout("root"))
        picture->surface().setScreenCached(true);
    const KaMap<KaString, KaSpriteLayout*>& sprites = mBackgroundGui.spriteLayouts();
    for (auto it = sprites.firstElement(); it != sprites.end(); ++it) {
        KaSpriteLayout* sprite = it->value;
        const KaString name = sprite->name();
        // Each sprite's animation end reaches the script as OnFinishedAnim with the sprite's name.
        mAnimObjects.pushBack(new AnimObject(*this, name, sprite));
        // Only "root" is shown; the other states wait for the script.
        if (name != "root")
            sprite->setVisible(false);
    }
    return loaded;
}

// Loads the interaction buttons and hangs their layer on the painting's root sprite, so it follows
// the painting's letterbox. The background must be loaded first; without a root sprite the layer
// is left unattached.
bool InGameScene::loadInteractions(const KaPath& path)
{
    const bool loaded = mInteractionsGui.load(path);
    KaLayout* back = mInteractionsGui.layout("background");
    if (!back)
        return loaded;
    for (unsigned long i = 0; i < back->childCount(); ++i) {
        // Anything else in there is scenery of the GUI, left as it is.
        if (KaButtonLayout* button = dynamic_cast<KaButtonLayout*>(back->child(i)))
            button->setDoubleValidationProtectionEnabled(false);
    }
    back->setRatioMode(KaILayout::None);
    if (KaSpriteLayout* root = mBackgroundGui.spriteLayout("root"))
        root->addChild(back);
    return loaded;
}

// Loads the marker zones onto the painting's root sprite, as loadInteractions does, and records
// one marker per named zone, with the zone's name as both its name and its interaction.
bool InGameScene::loadMarkers(const KaPath& path)
{
    const bool loaded = mMarkersGui.load(path);
    KaLayout* back = mMarkersGui.layout("background");
    if (!back)
        return loaded;
    back->setRatioMode(KaILayout::None);
    if (KaSpriteLayout* root = mBackgroundGui.spriteLayout("root"))
        root->addChild(back);
    // Each zone of the file is a marker of the scene, so that the marker
    // switch finds the picture of the same name under the For GUI; a
    // marker a script added first keeps its record.
    for (unsigned long i = 0; i < back->childCount(); ++i) {
        KaLayout* zone = dynamic_cast<KaLayout*>(back->child(i));
        // Unnamed zones are skipped, and a name already recorded keeps its first record.
        if (!zone || zone->name().length() == 0 || findMarker(zone->name()))
            continue;
        KaMarker marker;
        marker.name = zone->name();
        marker.interaction = zone->name();
        mMarkers.pushBack(marker);
    }
    return loaded;
}

// Deleted at once, so each one takes its handler off its sprite.
void InGameScene::unloadSpritelayouts() { deleteAll(mAnimObjects); }

// True when a model named "Mira" is already in the scene's model list.
bool InGameScene::findMira()
{
    KaArray<KaIntrusivePtr<KaModel>>& all = models();
    for (unsigned long i = 0; i < all.size(); ++i)
        if (all[i] && all[i]->name() == "Mira")
            return true;
    return false;
}

// The layout lookup is cached by mBackgroundLayout in the background GUI.
KaLayout* InGameScene::background() const { return mBackgroundLayout.in(mBackgroundGui); }

void InGameScene::initScroll() { mScroll = KaVector2f32(0.5f, 0.0f); }

void InGameScene::updateScroll() {}

// ---------------------------------------------------------------------------
// Per frame

void InGameScene::update()
{
    // The background layout goes back to depth 0 on every update.
    if (mBackgroundGui.isLoaded())
        if (KaLayout* back = background())
            back->setZPosition(0.0f);
    updateHeads();
    updateCallbacks();
    KaScene::update();
    // The characters are posed: their silhouettes are filled on the
    // shadow's worker through the rest of the update and the frame's first
    // drawing, and checked against what they show when the projection
    // needs them.
    if (CharactersShadow::shadowWanted(this))
        mCharactersShadow->beginTexture(this);
    updateWait();
    updateTimedMoves();
}

// The player turns its head to the first activated anchor zone in reach only; every character, the
// player included, then looks at its look-at character, which overrides the zone's target.
void InGameScene::updateHeads()
{
    if (mPlayer && mPlayer->model()) {
        mPlayer->setHeadLookAt(false);
        for (unsigned long i = 0; i < mAnchorZones.size(); ++i) {
            if (!aroundAnchorZone(mAnchorZones[i]))
                continue;
            const KaVector3f32 target = mAnchorZones[i]->worldPosition;
            const float h = getHeadHorizontalRotation(mPlayer, target);
            const float v = getHeadVerticalRotation(mPlayer, target);
            // Whole degrees: 90.9 still counts as 90.
            const int horizontal = static_cast<int>(std::fabs(h * 180.0f / kPi));
            const int vertical = static_cast<int>(std::fabs(v * 180.0f / kPi));
            // Example: h = 1.6 rad is 91.7 degrees, truncated to 91 > 90, so the head holds its
            // last target and look-at stays off; at 90.9 degrees it still looks.
            if (horizontal > 90 || vertical > 45) {
                const KaVector2f32 held = mPlayer->headTargetAngles();
                mPlayer->setHeadAngles(held.x, held.y);
            } else {
                mPlayer->setHeadTargetAngles(h, v);
                mPlayer->setHeadLookAt(true);
            }
            // Only the first zone in reach is used, whether it can be looked at or not.
            break;
        }
        lookAtCharacter(mPlayer);
    }
    for (unsigned long i = 0; i < mCharacters.size(); ++i)
        lookAtCharacter(mCharacters[i]);
}

void InGameScene::lookAtCharacter(Character* character)
{
    Character* target = character->lookAtCharacter();
    if (!target || !target->model() || !character->model())
        return;
    KaVector3f32 point = target->model()->position();
    // A raised look aims 17 units above the target's position.
    if (character->lookAtRaised())
        point.y += 17.0f;
    float h = getHeadHorizontalRotation(character, point);
    const float v = getHeadVerticalRotation(character, point);
    const float degrees = h * 180.0f / kPi;
    // Only the horizontal angle is clamped, to plus or minus a quarter turn: 2.0 rad (114.6
    // degrees) becomes 1.5707964. The vertical angle is left as it is.
    if (degrees < -90.0f)
        h = -1.5707964f;
    else if (degrees > 90.0f)
        h = 1.5707964f;
    character->setHeadTargetAngles(h, v);
    character->setHeadLookAt(true);
}

// Distance in the ground plane only: height is ignored, and the zone's edge counts as inside.
bool InGameScene::aroundAnchorZone(const AnchorZone* zone) const
{
    if (!zone->activated || !mPlayer || !mPlayer->model())
        return false;
    const KaVector3f32 p = mPlayer->model()->position();
    const float dx = p.x - zone->worldPosition.x;
    const float dz = p.z - zone->worldPosition.z;
    return std::sqrt(dx * dx + dz * dz) <= zone->radius;
}

// Yaw of the direction to the point, in the XZ plane, less the yaw of the model's forward +Z
// turned by its rotation. Example: facing +Z and d = (-1, 0, 0) gives atan2(1, 0) = +pi/2.
float InGameScene::getHeadHorizontalRotation(Character* character, KaVector3f32 point)
{
    KaModel& model = *character->model();
    const KaVector3f32 d = point - model.position();
    KaVector3f32 f(0.0f, 0.0f, 1.0f);
    f.rotate(model.rotation());
    const float a = std::atan2(-d.x, d.z) - std::atan2(-f.x, f.z);
    // Each yaw lies in (-pi, pi], so their difference lies in (-2pi, 2pi) and one wrap brings it
    // into [-pi, pi].
    double wrapped = a;
    if (wrapped < -M_PI)
        wrapped += 2.0 * M_PI;
    else if (wrapped > M_PI)
        wrapped -= 2.0 * M_PI;
    return static_cast<float>(wrapped);
}

// Pitch from the eye to the point: the eye is the model's position raised to the head's world
// height. Example: 1 unit up and 1 unit away on the ground gives atan2(1, 1) = pi/4, 45 degrees.
float InGameScene::getHeadVerticalRotation(Character* character, KaVector3f32 point)
{
    KaModel& model = *character->model();
    KaVector3f32 eye = model.position();
    eye.y = (model.worldTransformationMatrix() * character->headPosition()).y;
    const KaVector3f32 d = point - eye;
    return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

void InGameScene::selectSceneCamera(const KaString& scene)
{
    // The scene camera is the one named "Camera" followed by the scene's name.
    setCurrentCamera(KaString("Camera") + scene);
    KaIntrusivePtr<KaCamera> camera = currentCamera();
    if (!camera)
        return;
    // Scenes "14050" and "34610" get a fixed position, and the second a fixed rotation too, over
    // the ones read from the file.
    if (scene == "14050") {
        camera->setPosition(KaVector3f32(1200.6f, -1937.5f, 1544.1f));
    } else if (scene == "34610") {
        camera->setPosition(KaVector3f32(-328.243f, 340.303f, -1342.84f));
        camera->setRotation(KaQuaternion(0.003194f, 0.910923f, -0.009496f, -0.412389f));
    }
}

void InGameScene::updateCallbacks()
{
    // The fired flags last one update only: a callback at frame 5 fires on every update the sprite
    // shows frame 5, so three updates on frame 5 fire it three times.
    for (auto& entry : mCallbacks)
        for (unsigned long i = 0; i < entry.second.size(); ++i)
            entry.second[i]->fired = false;
    const KaMap<KaString, KaSpriteLayout*>& sprites = mBackgroundGui.spriteLayouts();
    for (auto it = sprites.firstElement(); it != sprites.end(); ++it) {
        KaSpriteLayout* sprite = it->value;
        auto found = mCallbacks.find(sprite->name());
        if (found == mCallbacks.end())
            continue;
        // The frame is compared exactly with each callback's frame, so a callback at 5.5 never
        // fires.
        const float frame = static_cast<float>(sprite->surface().frameAnim().currentFrame());
        // A Lua function may add or delete callbacks of this sprite: the
        // array is read again at every step.
        for (unsigned long i = 0; i < found->second.size(); ++i) {
            Callback* callback = found->second[i];
            if (callback->frame != frame || callback->fired)
                continue;
            callback->fired = true;
            if (mScript)
                mScript->execute(callback->function);
        }
    }
}

// Restarts the timer and sets the duration in the timer's units, the seconds scaled by a million:
// 1.5 s gives 1,500,000. A negative duration ends on the next update.
void InGameScene::wait(double seconds)
{
    mWaitTimer.stop();
    mWaitTimer.start();
    // No time is ever past a duration that is not a number: such a wait
    // would never end, and the script waiting for it with it.
    mWaitDuration = std::isnan(seconds) ? 0.0 : seconds * 1000000.0;
}

void InGameScene::stopWait()
{
    // -1 marks no wait, so OnWaitFinished is not raised for a stopped wait.
    mWaitDuration = -1.0;
    mWaitTimer.stop();
}

void InGameScene::updateWait()
{
    if (mWaitDuration == -1.0)
        return;
    // Time since the wait started: a read that moved its mark would measure
    // one frame only, and a wait longer than a frame would never end.
    if (!(mWaitTimer.getTimeFromStart() > mWaitDuration))
        return;
    // The wait is cleared before the script runs, so a wait the script starts in OnWaitFinished is
    // not wiped right after.
    mWaitDuration = -1.0;
    mWaitTimer.stop();
    // A script that yielded for the wait resumes; otherwise the global OnWaitFinished runs.
    if (!resumeYieldedCallback("OnWaitFinished", nullptr) && mScript)
        mScript->execute("OnWaitFinished");
}

void InGameScene::updateTimedMoves()
{
    for (unsigned long i = 0; i < mObjects3D.size(); ++i)
        mObjects3D[i]->updateMoves();
}

void InGameScene::raiseFinishedAnim(const KaString& sprite)
{
    // As for the wait: a yielded script resumes with the sprite's name, or else OnFinishedAnim is
    // called with it.
    if (!resumeYieldedCallback("OnFinishedAnim", &sprite) && mScript)
        mScript->execute("OnFinishedAnim", KaVariant(sprite));
}

void InGameScene::draw()
{
    // The lights are updated under the scene camera after the base scene draws, and the camera is
    // restored afterwards.
    KaScene::draw();
    KaIntrusivePtr<KaCamera> camera = currentCamera();
    if (!camera)
        return;
    camera->apply();
    KaLight::updateGlobal();
    for (unsigned long i = 0; i < mLights.size(); ++i)
        mLights[i].update(static_cast<unsigned int>(i));
    camera->restore();
}

void InGameScene::drawPath()
{
    KaIntrusivePtr<KaCamera> camera = currentCamera();
    if (!camera)
        return;
    camera->apply();
    // The zones are drawn with no depth test, so they show over the geometry; the test is turned
    // back on afterwards.
    renderer.get()->disableZBuffer();
    for (unsigned long i = 0; i < mWalkableZones.size(); ++i)
        mWalkableZones[i]->draw();
    renderer.get()->enableZBuffer();
    camera->restore();
}

// ---------------------------------------------------------------------------
// Anchor zones and 2D-animation callbacks

void InGameScene::addAnchorZone(const KaString& kind, const KaString& name, float radius)
{
    bool found = false;
    for (unsigned long i = 0; i < mAnchorZones.size(); ++i)
        if (mAnchorZones[i]->name == name) {
            mAnchorZones[i]->radius = radius;
            found = true;
        }
    if (found)
        return;
    AnchorZone* zone = new AnchorZone;
    zone->name = name;
    zone->radius = radius;
    // An "Int" zone stands where its interaction button is seen: the button's position, offset by
    // half the window, is taken into the 3D under the current camera. Without the button the zone
    // keeps its default position.
    if (kind.contains("Int")) {
        KaIntrusivePtr<KaCamera> camera = currentCamera();
        KaButtonLayout* button = mInteractionsGui.buttonLayout(name);
        if (camera && button) {
            camera->apply();
            const KaVector3f32 position = button->position();
            zone->screenPoint = KaVector3f32(position.x + mWindowSize.x / 2.0f, position.y + mWindowSize.y / 2.0f,
                position.z);
            zone->worldPosition = camera->worldTransformationMatrix() * camera->transformPoint2Dto3D(zone->screenPoint);
            camera->restore();
        } else if (!camera) {
            KaPrintf("[InGameScene::addAnchorZone] No camera to place %s.\n", name.c_str());
        }
    } else if (kind.contains("Dummy")) {
        zone->worldPosition = dummy(name).position;
    }
    mAnchorZones.pushBack(zone);
}

// Every zone of that name is switched.
void InGameScene::activateAnchorZone(const KaString& name, bool activated)
{
    for (unsigned long i = 0; i < mAnchorZones.size(); ++i)
        if (mAnchorZones[i]->name == name)
            mAnchorZones[i]->activated = activated;
}

// Nothing stops duplicates: the same function at the same frame added twice fires twice.
void InGameScene::addCallbackAnimation2D(const KaString& sprite, const KaString& function, float frame)
{
    Callback* callback = new Callback;
    callback->frame = frame;
    callback->function = function;
    mCallbacks[sprite].pushBack(callback);
}

void InGameScene::deleteCallback(const KaString& sprite, const KaString& function, float frame)
{
    auto found = mCallbacks.find(sprite);
    if (found == mCallbacks.end())
        return;
    KaArray<Callback*>& callbacks = found->second;
    // An empty function name deletes all of the sprite's callbacks and leaves its entry empty.
    if (function.length() == 0) {
        deleteAll(callbacks);
        return;
    }
    for (unsigned long i = 0; i < callbacks.size();) {
        Callback* callback = callbacks[i];
        // A frame of -1 matches every frame; the index stays put after a removal, so the next
        // callback is not skipped.
        if (callback->function == function && (frame == -1.0f || callback->frame == frame)) {
            delete callback;
            callbacks.removeAt(i);
        } else {
            ++i;
        }
    }
}

void InGameScene::deleteAllCallback()
{
    for (auto& entry : mCallbacks)
        deleteAll(entry.second);
    mCallbacks.clear();
}

// Signed turn from a to b, wrapped once into [-pi, pi], so both angles must be within a turn of
// each other. Example: a = 3.0, b = -3.0 gives -6.0, then +0.283.
float InGameScene::angularDistance(float a, float b)
{
    float d = b - a;
    if (d < -kPi)
        d += 2.0f * kPi;
    else if (d > kPi)
        d -= 2.0f * kPi;
    return d;
}

// ---------------------------------------------------------------------------
// 3D objects and billboards

Object3D* InGameScene::object3D(const KaString& name) const { return findByModelName(mObjects3D, name); }

// An object already loaded is only shown again; a new one that fails to load is deleted and false
// is returned.
bool InGameScene::loadObject(const KaString& name)
{
    if (Object3D* loaded = object3D(name)) {
        loaded->model()->setVisible(true);
        return true;
    }
    Object3D* object = new Object3D;
    if (!object->loadModel(name)) {
        delete object;
        return false;
    }
    models().pushBack(object->model());
    mObjects3D.pushBack(object);
    object->model()->setVisible(true);
    return true;
}

// Every object of that name is removed, each with its model taken out of the scene.
void InGameScene::unloadObject(const KaString& name)
{
    for (unsigned long i = 0; i < mObjects3D.size();) {
        Object3D* object = mObjects3D[i];
        if (object->model() && object->model()->name() == name) {
            removeModelObject(object->model().get());
            object->deleteLater();
            mObjects3D.removeAt(i);
        } else {
            ++i;
        }
    }
}

void InGameScene::unloadAllObjects()
{
    for (unsigned long i = 0; i < mObjects3D.size(); ++i)
        removeModelObject(mObjects3D[i]->model().get());
    deleteAllLater(mObjects3D);
}

Billboard* InGameScene::billboard(const KaString& name) const { return findByModelName(mBillboards, name); }

// A billboard already loaded is kept as it is; one that fails to load is deleted.
bool InGameScene::loadBillboard(const KaString& name)
{
    if (billboard(name))
        return true;
    Billboard* created = new Billboard(*this);
    if (!created->load(name)) {
        delete created;
        return false;
    }
    mBillboards.pushBack(created);
    return true;
}

// ---------------------------------------------------------------------------
// Lookups

KaIntrusivePtr<KaBezierCurve> InGameScene::curve(const KaString& name) const
{
    // The first curve with that name, or null.
    for (unsigned long i = 0; i < mCurves.size(); ++i)
        if (mCurves[i]->name() == name)
            return mCurves[i];
    return KaIntrusivePtr<KaBezierCurve>();
}

KaFreeMoveZone* InGameScene::pathZone(const KaString& name) const
{
    for (unsigned long i = 0; i < mWalkableZones.size(); ++i)
        if (mWalkableZones[i]->name() == name)
            return mWalkableZones[i];
    return nullptr;
}

// An unknown name gives a dummy with identity rotation and zero scale; its name and position are
// default-constructed.
InGameScene::Dummy InGameScene::dummy(const KaString& name) const
{
    for (unsigned long i = 0; i < mDummies.size(); ++i)
        if (mDummies[i].name == name)
            return mDummies[i];
    Dummy absent;
    absent.rotation = KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    absent.scale = KaVector3f32(0.0f, 0.0f, 0.0f);
    return absent;
}

// The index in mObjects of the first object with that name, or -1.
int InGameScene::object(const KaString& name) const
{
    for (unsigned long i = 0; i < mObjects.size(); ++i)
        if (mObjects[i].model && mObjects[i].model->name() == name)
            return static_cast<int>(i);
    return -1;
}

void InGameScene::setStep(KaString zone, const KaString& first, const KaString& second)
{
    SoundStep step;
    step.first = first;
    step.second = second;
    // A zone gets one pair of step sounds; setting it again replaces the pair.
    mSoundSteps[zone] = step;
}

InGameScene::SoundStep InGameScene::findSoundStep(KaString zone) const
{
    auto found = mSoundSteps.find(zone);
    // An unknown zone gives an empty pair.
    return found == mSoundSteps.end() ? SoundStep() : found->second;
}

// The same name can be added twice; removeBlockingObject removes every copy.
void InGameScene::addBlockingObject(const KaString& name) { mBlockingObjectNames.pushBack(name); }

void InGameScene::removeBlockingObject(const KaString& name)
{
    for (unsigned long i = 0; i < mBlockingObjectNames.size();) {
        if (mBlockingObjectNames[i] == name)
            mBlockingObjectNames.removeAt(i);
        else
            ++i;
    }
}

bool InGameScene::isObjectBlocking(const KaString& name) const
{
    for (unsigned long i = 0; i < mBlockingObjectNames.size(); ++i)
        if (mBlockingObjectNames[i] == name)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Characters

unsigned long InGameScene::Props::carriedCount() const { return mScene.objects3D().size(); }

bool InGameScene::Props::carried(unsigned long index, Carried& carried) const
{
    // Fails for an index past the end or for an object without a model.
    if (index >= mScene.objects3D().size())
        return false;
    Object3D* object = mScene.objects3D()[index];
    if (!object->model())
        return false;
    carried.model = object->model().get();
    carried.characterName = object->characterName();
    carried.boneName = object->boneName();
    carried.firstFrame = object->firstFrame();
    carried.lastFrame = object->lastFrame();
    carried.translation = object->attachmentTranslation();
    carried.rotation = object->attachmentRotation();
    carried.scale = object->attachmentScale();
    return true;
}

Character* InGameScene::character(const KaString& name)
{
    // The player is looked for first, then the other characters.
    if (mPlayer && mPlayer->model() && mPlayer->model()->name() == name)
        return mPlayer;
    return findByModelName(mCharacters, name);
}

// Links a character to this scene, its script and its carried objects; release undoes the scene
// and carried-object links.
void InGameScene::adopt(Character* character)
{
    character->setScene(this);
    character->setScript(mScript);
    character->setCarriedObjects(&mProps);
}

void InGameScene::appendCharacterModels(Character* character)
{
    models().pushBack(character->model());
    // The character's model and up to two shadow planes are drawn with the scene.
    for (unsigned int i = 0; i < 2; ++i)
        if (character->shadowPlane(i))
            models().pushBack(character->shadowPlane(i));
}

// A character already loaded, the player included, is only shown again; a new one that fails to
// load is deleted.
bool InGameScene::loadCharacter(const KaString& name)
{
    if (Character* loaded = character(name)) {
        loaded->model()->setVisible(true);
        return true;
    }
    Character* created = new Character;
    if (!created->loadModel(name, false)) {
        delete created;
        return false;
    }
    adopt(created);
    appendCharacterModels(created);
    mCharacters.pushBack(created);
    created->model()->setVisible(true);
    return true;
}

void InGameScene::appendPlayerModels()
{
    if (mPlayer && mPlayer->model())
        appendCharacterModels(mPlayer);
}

bool InGameScene::loadPlayerCharacter(const KaString& name, bool flag)
{
    // The player is made once; later calls ignore the name and flag and only show it.
    if (!mPlayer) {
        Character* created = new Character;
        created->setPlayer(true);
        if (!created->loadModel(name, flag)) {
            delete created;
            mPlayerModel = nullptr;
            return false;
        }
        adopt(created);
        mPlayer = created;
        mOwnsPlayer = true;
        mPlayerModel = created->model();
        // Its models are left out when a "Mira" model is already listed.
        if (!findMira())
            appendCharacterModels(created);
    }
    if (mPlayer->model())
        mPlayer->model()->setVisible(true);
    return true;
}

// Stops and drops the character's animations and callbacks, takes its model and shadow planes out
// of the scene and unlinks it; only an owned character is deleted, at the end of the frame.
void InGameScene::release(Character* character, bool owned)
{
    character->removeAnim();
    character->deleteAnim();
    character->deleteAllCallback();
    KaIntrusivePtr<KaModel> model = character->model();
    removeModelObject(model.get());
    for (unsigned int i = 0; i < 2; ++i)
        removeModelObject(character->shadowPlane(i).get());
    character->setScene(nullptr);
    character->setCarriedObjects(nullptr);
    if (owned)
        character->deleteLater();
}

void InGameScene::unloadCharacter(const KaString& name)
{
    // The player and every other character with that name are released.
    if (mPlayer && mPlayer->model() && mPlayer->model()->name() == name) {
        release(mPlayer, mOwnsPlayer);
        mPlayer = nullptr;
        mOwnsPlayer = false;
        mPlayerModel = nullptr;
    }
    for (unsigned long i = 0; i < mCharacters.size();) {
        Character* c = mCharacters[i];
        if (c->model() && c->model()->name() == name) {
            release(c, true);
            mCharacters.removeAt(i);
        } else {
            ++i;
        }
    }
}

void InGameScene::unloadRemainingCharacters()
{
    for (unsigned long i = 0; i < mCharacters.size(); ++i)
        release(mCharacters[i], true);
    mCharacters.clear();
}

void InGameScene::moveCharacterTo(
    const KaString& name, const KaString& curveName, const float& offset, const float& speed)
{
    Character* c = character(name);
    // The player is never moved this way, and no character is while mPlayerMoveDisabled is set.
    if (!c || c == mPlayer || mPlayerMoveDisabled)
        return;
    c->setPositionOffset(c->settings().cutSceneCurveDemi);
    c->placeOnCurve(curve(curveName));
    c->setCurveOffset(offset);
    const KaString start = c->walkAnim(Character::start);
    // The walk's start animation plays once when there is one; otherwise the loop plays.
    if (start.length() != 0)
        c->setAnimation(start, false, false, false, -1, 9999);
    else
        c->setAnimation(c->walkAnim(Character::loop), true, false, false, -1, 9999);
    c->walkTo(speed, false);
}

void InGameScene::setPositionCharacter(const KaString& name, const KaString& zoneName, KaVector3f32 position)
{
    Character* c = character(name);
    if (!c) {
        KaPrintf("[SetCharacterPosition] Character not found %s\n", name.c_str());
        return;
    }
    // The character stops before anything else, even when the position is not set afterwards.
    c->stop();
    KaFreeMoveZone* zone = pathZone(zoneName);
    if (zone) {
        // The zone finds its ground as the camera sees it: without one the
        // character stays where it was.
        KaIntrusivePtr<KaCamera> camera = currentCamera();
        // Without a camera the character keeps its zone and position.
        if (!camera) {
            KaPrintf("[SetCharacterPosition] No camera to place %s\n", name.c_str());
            return;
        }
        zone->setCamera(camera, false);
    }
    c->setFreeMoveZone(zone);
    const SoundStep step = findSoundStep(zoneName);
    // The step sounds are set even for an unknown zone, whose sounds are an empty pair.
    c->setStepSound(KaPath(step.first), KaPath(step.second));
    if (!zone) {
        KaPrintf("[SetCharacterPosition] PathZone not found %s\n", zoneName.c_str());
        return;
    }
    bool found = false;
    // The position is brought onto the zone's ground; found reports whether ground was found under
    // it.
    const KaVector3f32 corrected = zone->correctCharacterPosition(position, &found, true);
    c->model()->setPosition(corrected);
    if (!found)
        KaPrintf("[SetCharacterPosition] Warning : The character is not above the ground %s\n", name.c_str());
}

// ---------------------------------------------------------------------------
// Geometry objects and the background

bool InGameScene::showAllObjects(const KaString& text)
{
    // Shows every object whose name contains the text and hides none; true when at least one
    // matched.
    bool shown = false;
    for (unsigned long i = 0; i < mObjects.size(); ++i)
        if (mObjects[i].model && mObjects[i].model->name().contains(text)) {
            mObjects[i].model->setVisible(true);
            shown = true;
        }
    return shown;
}

bool InGameScene::loadObjectMaterial(const Object& object, const KaString& dir)
{
    if (!object.model || object.model->meshCount() == 0)
        return false;
    // The texture is read beside the geometry file: with geometry scenes/A/B/scene.bin, dir
    // "Night" and type "Lamp", it is scenes/A/B/Night/Lamp.png. Only the first mesh gets it.
    const KaPath path(KaPath(mGeometryPath).directory() + "/" + dir + "/" + object.type + ".png");
    KaImage image;
    if (!image.load(path))
        return false;
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(image);
    object.model->mesh(0).defaultMaterial(texture);
    return true;
}

bool InGameScene::loadObjectMaterials(const KaString& dir)
{
    bool set = false;
    for (unsigned long i = 0; i < mObjects.size(); ++i) {
        const Object& object = mObjects[i];
        if (!object.model || !object.model->name().contains(dir) || object.type.length() == 0)
            continue;
        // The load comes before "|| set", so every object is tried even after one has succeeded.
        set = loadObjectMaterial(object, dir) || set;
    }
    return set;
}

bool InGameScene::loadObjectMaterials(const KaString& dir, const KaString& objectName)
{
    const int index = object(objectName);
    if (index < 0)
        return false;
    return loadObjectMaterial(mObjects[static_cast<unsigned long>(index)], dir);
}

bool InGameScene::changeBackground(const KaString& path)
{
    // A missing file leaves the background as it was; without a root sprite true is still
    // returned.
    if (!fileExists(KaPath(path)))
        return false;
    if (KaSpriteLayout* root = mBackgroundGui.spriteLayout("root"))
        root->load(KaPath(path));
    return true;
}

// ---------------------------------------------------------------------------
// Markers

KaLayout* InGameScene::markerLayer() const { return mForGui ? mForGui->layout("background") : nullptr; }

// Every sprite directly under the marker layer that has this name.
KaArray<KaSpriteLayout*> InGameScene::markerSpritesNamed(const KaString& name) const
{
    KaArray<KaSpriteLayout*> found;
    KaLayout* layer = markerLayer();
    if (!layer)
        return found;
    for (unsigned long i = 0; i < layer->childCount(); ++i) {
        KaI3DObject2* child = layer->child(i);
        if (child && child->name() == name)
            if (KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(child))
                found.pushBack(sprite);
    }
    return found;
}

// The marker's animation loops without end.
void InGameScene::playEndlessly(KaSpriteLayout* sprite)
{
    sprite->surface().frameAnim().setRepeatCount(KaAnimation::mEndless);
    sprite->play();
}

KaVector3f32 InGameScene::markerPosition(float x, float y, const KaString& positionType) const
{
    // "PERCENT" takes x and y in hundredths of the back layout's size; any other type takes pixels
    // of an 800 x 600 screen, so (400, 300) gives (0.5, 0.5).
    if (positionType == "PERCENT") {
        KaVector3f32 unit(1.0f, 1.0f, 0.0f);
        if (application.exists())
            unit = application.get()->layoutBack().userSize();
        return KaVector3f32(x / 100.0f * unit.x, y / 100.0f * unit.y, 0.0f);
    }
    return KaVector3f32(x / 800.0f, y / 600.0f, 0.0f);
}

bool InGameScene::addMarker(const KaString& name, const KaString& image, float x, float y, const KaString& positionType,
    const KaString& interaction)
{
    KaLayout* layer = markerLayer();
    if (!layer) {
        KaPrintf("[InGameScene::addMarker] No marker layer for %s\n", name.c_str());
        return false;
    }
    // A name already recorded only gets the new image; its position and interaction stay.
    if (findMarker(name)) {
        setImagePathMarker(name, image);
        return true;
    }
    KaSpriteLayout* sprite = new KaSpriteLayout;
    sprite->setName(name);
    KaDirectory folder;
    // The sprite is loaded, placed, sized and played only when the image path opens as a folder;
    // otherwise an empty sprite is still added with its record.
    if (folder.nativeOpen(KaBaseFile::getRealPath(KaPath(image), KaPath()))) {
        folder.close();
        sprite->setAnchor(KaVector3f32(0.0f, 0.0f, 0.0f));
        sprite->load(KaPath(image));
        sprite->setSizeType(KaILayout::Percent);
        sprite->setPositionType(KaILayout::Percent);
        sprite->setPosition(markerPosition(x, y, positionType));
        const float w = static_cast<float>(window()->xSize());
        const float h = static_cast<float>(window()->ySize());
        const float side = core.get()->fileFlagSystemFlag("definition") == "SD" ? 0.07f : 0.04f;
        // The height is scaled by the window's shape so the marker is square on screen: at 1280 x
        // 720 and 0.04, the height is 0.071, 51 pixels each way.
        sprite->setSize(KaVector3f32(side, h > 0.0f ? side * w / h : side, 0.0f));
        sprite->setVisible(mMarkersVisible);
        playEndlessly(sprite);
    }
    KaMarker marker;
    marker.name = name;
    marker.interaction = interaction;
    mMarkers.pushBack(marker);
    layer->addChild(sprite);
    mMarkerSprites.pushBack(sprite);
    return true;
}

// The pointer points into mMarkers and holds only until the list changes.
InGameScene::KaMarker* InGameScene::findMarker(const KaString& name)
{
    for (unsigned long i = 0; i < mMarkers.size(); ++i)
        if (mMarkers[i].name == name)
            return &mMarkers[i];
    return nullptr;
}

// The first marker with that interaction, or null.
InGameScene::KaMarker* InGameScene::findMarkerByInt(const KaString& interaction)
{
    for (unsigned long i = 0; i < mMarkers.size(); ++i)
        if (mMarkers[i].interaction == interaction)
            return &mMarkers[i];
    return nullptr;
}

bool InGameScene::isMarker(const KaString& name) { return findMarker(name) != nullptr; }

void InGameScene::setImagePathMarker(const KaString& name, const KaString& image)
{
    if (!findMarker(name))
        return;
    // Every sprite of that name gets the image and loops it.
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    for (unsigned long i = 0; i < sprites.size(); ++i) {
        sprites[i]->load(KaPath(image));
        playEndlessly(sprites[i]);
    }
}

void InGameScene::deleteMarker(const KaString& name)
{
    if (!findMarker(name))
        return;
    // Only the first record is removed, and only the first sprite leaves the layer; it stays in
    // mMarkerSprites and is deleted with them.
    for (unsigned long i = 0; i < mMarkers.size(); ++i)
        if (mMarkers[i].name == name) {
            mMarkers.removeAt(i);
            break;
        }
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    if (!sprites.isEmpty())
        markerLayer()->removeChild(sprites[0]);
}

void InGameScene::setVisibleMarker(const KaString& name, bool visible)
{
    if (!findMarker(name))
        return;
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    // Only the first sprite of that name is shown or hidden.
    if (!sprites.isEmpty())
        sprites[0]->setVisible(visible);
}

bool InGameScene::isVisibleMarker(const KaString& name)
{
    // Reads the first sprite alone and needs no record.
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    return !sprites.isEmpty() && sprites[0]->visible();
}

KaString InGameScene::imagePathMarker(const KaString& name)
{
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    // The first sprite's image path, or an empty string.
    return sprites.isEmpty() ? KaString() : KaString(sprites[0]->surface().path());
}

KaVector3f32 InGameScene::positionMarker(const KaString& name)
{
    KaArray<KaSpriteLayout*> sprites = markerSpritesNamed(name);
    if (sprites.isEmpty())
        return KaVector3f32(0.0f, 0.0f, 0.0f);
    const KaVector3f32 position = sprites[0]->userPosition();
    // The position is scaled by 100 only, without the back layout's size that markerPosition
    // applies to "PERCENT".
    return KaVector3f32(position.x * 100.0f, position.y * 100.0f, 0.0f);
}

void InGameScene::setPositionMarker(const KaString& name, KaVector2f32& position)
{
    KaLayout* layer = markerLayer();
    if (!layer)
        return;
    for (unsigned long i = 0; i < layer->childCount(); ++i) {
        KaI3DObject2* child = layer->child(i);
        if (!child)
            continue;
        // Each child's name is printed as the search goes.
        KaPrintf("name marker %s", child->name().c_str());
        // Every sprite of that name is moved, the position read as hundredths as in "PERCENT".
        if (child->name() == name)
            if (KaSpriteLayout* sprite = dynamic_cast<KaSpriteLayout*>(child))
                sprite->setPosition(markerPosition(position.x, position.y, "PERCENT"));
    }
}

KaVector2f32 InGameScene::boundLayerSize()
{
    const float w = static_cast<float>(window()->xSize());
    const float h = static_cast<float>(window()->ySize());
    // The largest 4:3 rectangle in the window: 1280 x 720 gives 960 x 720, 800 x 800 gives 800 x
    // 600; a window of zero height takes the width path.
    const float ratio = 1.3333334f;
    if (h > 0.0f && w / h >= ratio)
        return KaVector2f32(h * ratio, h);
    return KaVector2f32(w, w / ratio);
}

KaVector2f32 InGameScene::layerSize()
{
    KaLayout* back = background();
    // Without a background the window's size is returned.
    if (!back)
        return KaVector2f32(static_cast<float>(window()->xSize()), static_cast<float>(window()->ySize()));
    // The root sprite's size is kept in mLayerSize, so without a root sprite the last size found
    // is returned.
    if (KaSpriteLayout* root = mBackgroundGui.spriteLayout("root")) {
        const KaVector3f32 size = root->size();
        mLayerSize = KaVector2f32(size.x, size.y);
    }
    return mLayerSize;
}

/*
 * Drives one scene character: its model and its settings read from an XML file, the animations it
 * plays through a size-bounded cache, and walks along a Bezier curve whose pace comes from the
 * root bone's forward travel in the walk animations. A walk begins in walkTo, which plans where
 * the loop hands over to a stop and how far the curve stretches against the animation's travel;
 * update then advances a target distance each frame and steps the curve parameter until the ground
 * distance walked reaches it, while onModelAnimationFinished chains start, loop, stop and idle.
 * The model's bone-update signal calls onBonesUpdate for each bone, where the root's travel is
 * held, the head turned and foot shadows and carried objects placed. permanentUpdate runs Lua
 * frame callbacks and stair footstep sounds. The settings map and the animation cache are static,
 * shared by every character.
 */
#include "game/characters/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <tinyxml.h>

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaResourceManager.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaCamera.h"
#include "engine/maths/KaMaths.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/scene/KaScene.h"
#include "engine/script/KaLuaScript.h"
#include "game/application/Application.h"
#include "game/characters/CarriedObjects.h"

// Keyed by each Model element's name attribute. loadSettings empties and refills it; loadModel
// copies an entry into mSettings, so a later reload leaves already loaded characters as they were.
std::map<KaString, Character::CharacterSettings> Character::mCharactersSettings;
// Ordered from most to least recently asked for; mAnimCacheSize is the sum of the entries'
// fileSize and is kept at or under mAnimCacheLimit while more than one entry remains.
KaArray<Character::animCacheElement> Character::mAnimCache;
unsigned int Character::mAnimCacheSize = 0;

namespace {

// The element names of the walk parts, by WalkPart.
const char* const gWalkPartElements[Character::mWalkPartCount] = { "start", "loop", "endG", "endD" };

// Matched by containment in the playing animation's path, in permanentUpdate, to time the stair
// footstep sounds.
const char* const gStairDownAnimation = "mi_esc_b";
const char* const gStairUpAnimation = "mi_esc_h";

// The head turns back to rest by this much per pose.
const float gHeadReturnStep = 0.1f;

// The loop frames on which the player's "Walk" puts a foot down: its stops
// start on one of them.
const int gLeftStepFrame = 13;
// With gLeftStepFrame, the only frames planStop lets a player's default-mode walk end its loop on.
const int gRightStepFrame = 29;
// Half a turn: added to the heading of a walk going backward along its curve, so the character
// faces the way it moves.
const float gPi = 3.1415927f;
// The cross-fade into the idle animation when a walk ends without a stop.
const float gIdleBlendSeconds = 0.0667f;
// What the coarse pass of a walk step covers, in the curve's sampling steps.
const float gCoarseSteps = 4.0f;

// Only x and z count: height gained or lost along the curve uses none of the animation's travel.
float groundDistance(const KaVector3f32& a, const KaVector3f32& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

KaString elementText(const TiXmlElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return KaString(text ? text : "");
}

KaString attributeText(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return KaString(value ? value : "");
}

int stepFrame(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    // atoi gives 0 for text that is not a number, so a malformed attribute reads as frame 0,
    // unlike an absent one.
    return value ? atoi(value) : -1;
}

// Moves the angle 0.1 closer to zero and lands exactly on it: 0.25 goes to 0.15, then 0.05, then 0
// (the step now exceeds what is left); -0.25 mirrors this.
void stepTowardsZero(float& angle)
{
    const float step = angle > 0.0f ? -gHeadReturnStep : gHeadReturnStep;
    if (KaAbs(step) > KaAbs(angle))
        angle = 0.0f;
    else
        angle += step;
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

Character::CharacterSettings::CharacterSettings() = default;

Character::CharacterSettings::CharacterSettings(const CharacterSettings& other) = default;

Character::CharacterSettings& Character::CharacterSettings::operator=(const CharacterSettings& other) = default;

// The map is emptied before anything is read, so a file that does not load or lacks its root
// leaves no settings at all and every loadModel fails.
bool Character::loadSettings(const KaPath& path)
{
    mCharactersSettings.clear();
    TiXmlDocument document;
    const bool loaded
        = KaXMLLoad(KaBaseFile::getRealPath(path, KaPath()), document, "[Character::loadSettings]");
    // Freed before the result is checked, so a failed load frees it too.
    KaXMLFreeBuffer();
    if (!loaded)
        return false;
    const TiXmlElement* root = document.FirstChildElement("ModelsSettings");
    if (!root)
        return false;

    // Only elements named Model count; any other element under the root is passed over. Inside a
    // model, unknown tags are ignored and a missing one keeps the default from CharacterSettings.
    for (const TiXmlElement* model = root->FirstChildElement(); model; model = model->NextSiblingElement()) {
        if (model->ValueStr() != "Model")
            continue;
        CharacterSettings settings;
        for (const TiXmlElement* child = model->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const std::string& tag = child->ValueStr();
            if (tag == "modelFileName") {
                settings.modelFileName = elementText(child);
            } else if (tag == "defaultScale") {
                KaVector3f32::deserialize(child, settings.defaultScale);
            } else if (tag == "walk") {
                deserialize(child, settings.walk);
            } else if (tag == "cutSceneCurveDemi") {
                if (const TiXmlElement* position = child->FirstChildElement("position"))
                    KaVector3f32::deserialize(position, settings.cutSceneCurveDemi);
            } else if (tag == "face") {
                CharacterSettings::Face face;
                face.name = attributeText(*child, "name");
                face.eyes = elementText(child->FirstChildElement("eyes"));
                face.mouth = elementText(child->FirstChildElement("mouth"));
                settings.faces.pushBack(face);
            } else if (tag == "body") {
                CharacterSettings::Body body;
                body.name = attributeText(*child, "name");
                body.text = elementText(child);
                settings.bodies.pushBack(body);
            }
        }
        // A model without a name attribute is stored under an empty key; a repeated name replaces
        // the earlier entry.
        mCharactersSettings[attributeText(*model, "name")] = settings;
    }
    return true;
}

// Returns false only for a missing element. A speed whose text does not scan as a number is left
// for scan to handle.
bool Character::deserialize(const TiXmlElement* element, CharacterSettings::Walk& walk)
{
    if (!element)
        return false;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string& tag = child->ValueStr();
        if (tag == "animationFileName") {
            walk.animationFileName = elementText(child);
        } else if (tag == "speed") {
            elementText(child).scan("%f", &walk.speed);
        } else if (tag == "walkType") {
            MoveFiles type;
            type.name = attributeText(*child, "name");
            for (const TiXmlElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement()) {
                // The index is the WalkPart order (start, loop, endG, endD) that parts[] is read
                // by elsewhere; a part not given keeps its defaults, and a part repeated within
                // one walkType overwrites the earlier one.
                for (unsigned int p = 0; p < mWalkPartCount; ++p) {
                    if (part->ValueStr() != gWalkPartElements[p])
                        continue;
                    type.parts[p].file = attributeText(*part, "file");
                    type.parts[p].stepLeft = stepFrame(*part, "stepLeft");
                    type.parts[p].stepRight = stepFrame(*part, "stepRight");
                }
            }
            walk.walkTypes.pushBack(type);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life

Character::Character()
    : mModel()
    , mSettings()
    , mCurModelAnim()
    , mCurAnimName()
    , mReturnAnimName()
    , mReturnToIdle(false)
    , mNotWalkAnim(false)
    , mLastRootFrame(-1)
    , mLastAnimFrame(0)
    , mHeadLookAt(false)
    , mHeadTargetAngles { 0.0f, 0.0f }
    , mHeadAngles { 0.0f, 0.0f }
    , mHeadPosition()
    , mRecallageY(true)
    , mFreeMoveZone(nullptr)
    , mCallbacks()
    , mCallbacksInterrupted(false)
    , mAnimationSound()
    , mAnimationSoundFrame(0)
    , mAnimationSoundPlayed(false)
    , mStepSounds { "sounds/SFX/PAS_H_BOIS1.ogg", "sounds/SFX/PAS_H_BOIS2.ogg" }
    , mWalkMode(defaultWalkMode())
    , mStartLength(0.0f)
    , mStartFrames(0)
    , mLoopLength(0.0f)
    , mLoopFrames(0)
    , mEndLength(0.0f)
    , mEndFrames(0)
    , mCurve()
    , mCurveOffset(0.0f)
    , mCurveParam(0.0f)
    , mWalkedDistance(0.0f)
    , mTargetDistance(0.0f)
    , mEndParam(0.0f)
    , mPositionOffset()
    , mCurveLength(0.0f)
    , mEndFrame(0)
    , mSpeedRatio(0.0f)
    , mEndOnD(false)
    , mNoEndAnim(false)
    , mNoRootMotion(false)
    , mWalkPartMissing(false)
    , mWalkRequest(false)
    , mRequestedDestination(-1.0f, -1.0f, -1.0f)
    , mZoneName()
    , mScene(nullptr)
    , mScript(nullptr)
    , mPlayer(false)
    , mCarriedObjects(nullptr)
{
    // The model and the cache may still be running the animation this frame.
    mCurModelAnim.setDeleter(&KaModelAnimation::deleteLater);
}

// The bone handler is detached first, so posing that happens while the model is torn down no
// longer reaches this character; the callbacks are raw pointers owned here and are deleted with
// it.
Character::~Character()
{
    if (mModel) {
        mModel->onBonesUpdate().remove(this, &Character::onBonesUpdate);
        deleteAnim();
        removeFromScene(mModel);
        mModel->removeAnim();
        removeFromScene(mShadowPlanes[0]);
        removeFromScene(mShadowPlanes[1]);
    }
    for (auto& entry : mCallbacks) {
        for (unsigned long i = 0; i < entry.second.size(); ++i)
            delete entry.second[i];
    }
}

void Character::removeFromScene(KaIntrusivePtr<KaModel>& model)
{
    // By identity: other characters' models and shadows share the names.
    if (mScene)
        mScene->removeModelObject(model.get());
}

// ---------------------------------------------------------------------------
// Model

bool Character::loadModel(const KaString& name, bool)
{
    if (mModel)
        mModel->onBonesUpdate().remove(this, &Character::onBonesUpdate);
    // Assigning the intrusive pointer releases the previous model. The handler is attached before
    // the settings are looked up, so a false return still leaves a fresh, unloaded model with it
    // attached.
    mModel = new KaModel();
    mModel->onBonesUpdate().add(this, &Character::onBonesUpdate, 0.0f);

    const auto found = mCharactersSettings.find(name);
    if (found == mCharactersSettings.end())
        return false;
    // A copy: walk types, faces and lengths stay fixed for this character whatever loadSettings
    // does later.
    mSettings = found->second;

    mModel->setTextureFolder("models/Textures");
    mModel->setEnableLights(true);
    if (!mModel->load(KaPath("models/") + mSettings.modelFileName))
        return false;

    mModel->setName(name);
    mModel->setScale(mSettings.defaultScale);
    for (unsigned long m = 0; m < mModel->meshCount(); ++m)
        mModel->mesh(m).setVisible(true);
    // These two names start hidden after every mesh was made visible; the loop below then shows
    // only the eyes and mouth of faces named "default".
    mModel->setVisibleByName("_B_", false);
    mModel->setVisibleByName("_Y_", false);
    for (unsigned long f = 0; f < mSettings.faces.size(); ++f) {
        const CharacterSettings::Face& face = mSettings.faces[f];
        if (face.name != "default")
            continue;
        // An absent part names no mesh (an empty name would show them all).
        if (face.eyes.length() != 0)
            mModel->setVisibleByName(face.eyes, true);
        if (face.mouth.length() != 0)
            mModel->setVisibleByName(face.mouth, true);
    }

    // The idle animation starts repeating before walkMode, which measures the walk parts through
    // animLengthFromFile and so needs mModel loaded and scaled.
    setAnimation(mSettings.walk.animationFileName, true, false, false, -1, 9999);
    walkMode(mWalkMode);

    KaIntrusivePtr<Ka3DTexture> shadow
        = resourceManager.get()->getResource<Ka3DTexture>("models/Textures/simple_shadow_alpha.tga");
    // A square 120 units across on the model's ground plane, centred on the point placeShadow puts
    // it at.
    KaArray<KaVector3f32> corners;
    corners.pushBack(KaVector3f32(-60.0f, 0.0f, -60.0f));
    corners.pushBack(KaVector3f32(-60.0f, 0.0f, 60.0f));
    corners.pushBack(KaVector3f32(60.0f, 0.0f, -60.0f));
    corners.pushBack(KaVector3f32(60.0f, 0.0f, 60.0f));
    // Two planes, one a foot: onBonesUpdate places plane 0 under the left foot and plane 1 under
    // the right.
    for (KaIntrusivePtr<KaModel>& plane : mShadowPlanes) {
        plane = new KaModel();
        plane->setName("Shadow");
        plane->setQuad(shadow, corners, KaColor(255, 255, 255, 80));
    }
    return true;
}

void Character::setShadowVisible(bool visible)
{
    for (KaIntrusivePtr<KaModel>& plane : mShadowPlanes) {
        if (plane)
            plane->setVisible(visible);
    }
}

// When the zone finds no ground for the point, the corrected point keeps the model's present
// height rather than the zone's answer.
KaVector3f32 Character::correctPosition(KaVector3f32 position)
{
    if (!mFreeMoveZone)
        return position;
    bool found = false;
    KaVector3f32 corrected = mFreeMoveZone->correctCharacterPosition(position, &found, true);
    if (!found && mModel)
        corrected.y = mModel->position().y;
    return corrected;
}

// ---------------------------------------------------------------------------
// Playing

KaPath Character::animationPath(const KaString& name) { return KaPath(KaString("models/Anims/") + name); }

bool Character::setAnimation(const KaString& name, bool repeat, bool returnToIdle, bool, int startFrame, int endFrame)
{
    if (name.length() == 0)
        return false;
    return playAnimation(name, false, 0.0f, repeat, returnToIdle, startFrame, endFrame);
}

bool Character::blendAnimation(const KaString& name, float amount, bool repeat, bool returnToIdle)
{
    return playAnimation(name, true, amount, repeat, returnToIdle, -1, 9999);
}

// Called with an animation name, not a path. A name that cannot be loaded leaves the current
// animation playing (see animationMissing). Otherwise the previous animation's end handler is
// detached and it is unbound first, so its end no longer reaches this character.
bool Character::playAnimation(const KaString& name, bool blend, float amount, bool repeat, bool returnToIdle,
    int startFrame, int endFrame)
{
    if (!mModel)
        return false;
    KaIntrusivePtr<KaModelAnimation> animation = animCacheLoad(animationPath(name));
    if (!animation) {
        animationMissing(name);
        return false;
    }

    mWalkPartMissing = false;
    mNotWalkAnim = !isWalkPartOrIdle(name);
    if (mCurModelAnim) {
        mCurModelAnim->onFinished.remove(this, &Character::onModelAnimationFinished);
        mCurModelAnim->unbind();
    }
    mCurModelAnim = animation;
    // The cache hands the same object to every caller asking for that path; reset here restarts it
    // for this model.
    mCurModelAnim->reset();
    mCurModelAnim->onFinished.add(this, &Character::onModelAnimationFinished, 0.0f);
    mCurModelAnim->bind(mModel);
    if (blend) {
        mModel->blendAnim(mCurModelAnim, amount, repeat);
    } else {
        // Frame limits apply to a plain start only; a blend plays the whole animation.
        mCurModelAnim->setFrameLimits(startFrame, endFrame);
        mModel->setAnim(mCurModelAnim, repeat);
    }
    // -1 tells speedFromAnim to take its next sample as the first frame-to-frame step of the new
    // animation.
    mLastRootFrame = -1;
    mCurModelAnim->play();

    mCurAnimName = name;
    // A blend does not change mReturnAnimName, so return-to-idle still waits for the last
    // animation started without blending.
    if (!blend)
        mReturnAnimName = name;
    // Only a non-repeating animation can return to idle: a repeating one never ends.
    mReturnToIdle = !repeat && returnToIdle;
    return true;
}

void Character::animationMissing(const KaString& name)
{
    const KaString& idle = mSettings.walk.animationFileName;
    if (idle.length() != 0 && name == idle) {
        // The character stands idle without its animation: whatever played
        // before stops, and the player is free to act as from any idle.
        dropCurrentAnimation();
        mCurAnimName = name;
        mReturnAnimName = name;
        mNotWalkAnim = false;
        mReturnToIdle = false;
        return;
    }
    // Another animation that cannot be read leaves the current one playing;
    // a walk whose part is missing has nothing to carry it on.
    if (isWalkPartOrIdle(name))
        mWalkPartMissing = true;
}

// Matched by containment: any name holding the idle file name or a current walk part's file name
// counts, so "idle2" counts where the idle is "idle".
bool Character::isWalkPartOrIdle(const KaString& name) const
{
    if (mSettings.walk.animationFileName.length() != 0 && name.contains(mSettings.walk.animationFileName))
        return true;
    const MoveFiles* walk = getCurrentWalkFiles();
    if (!walk)
        return false;
    for (const MoveFiles::Part& part : walk->parts) {
        if (part.file.length() != 0 && name.contains(part.file))
            return true;
    }
    return false;
}

// The cache may still hold the animation; only this character's binding, handler and pointer are
// dropped.
void Character::dropCurrentAnimation()
{
    if (!mCurModelAnim)
        return;
    mCurModelAnim->stop();
    mCurModelAnim->onFinished.remove(this, &Character::onModelAnimationFinished);
    mCurModelAnim->unbind();
    if (mModel)
        mModel->removeAnim();
    mCurModelAnim = nullptr;
}

void Character::removeAnim() { dropCurrentAnimation(); }

void Character::deleteAnim() { dropCurrentAnimation(); }

// ---------------------------------------------------------------------------
// Animation cache

KaIntrusivePtr<KaModelAnimation> Character::animCacheLoad(const KaPath& path)
{
    // A linear search on the full path. A hit moves to the front, which keeps the back of the
    // array for the least recently used entry that eviction removes.
    for (unsigned long i = 0; i < mAnimCache.size(); ++i) {
        if (mAnimCache[i].animation->name() != path)
            continue;
        if (i > 0) {
            const animCacheElement element = mAnimCache[i];
            mAnimCache.removeAt(i);
            mAnimCache.insert(element, 0);
        }
        KaIntrusivePtr<KaModelAnimation> animation = mAnimCache[0].animation;
        animation->reset();
        return animation;
    }

    animCacheElement element;
    // The deleter is set before the animation is assigned, so this one too is released through
    // deleteLater, however the last reference goes.
    element.animation.setDeleter(&KaModelAnimation::deleteLater);
    element.animation = new KaModelAnimation();
    // The engine has said why; an empty animation is neither kept nor
    // played, so the next request tries the file again.
    if (!element.animation->load(path))
        return KaIntrusivePtr<KaModelAnimation>();
    // Entries are dropped from the back until the new one fits or the cache is empty: a file
    // larger than the limit alone is still kept, as the only entry.
    element.fileSize = static_cast<unsigned int>(KaBaseFile::getFileSize(path));
    while (element.fileSize + mAnimCacheSize > mAnimCacheLimit && !mAnimCache.isEmpty())
        animCacheFreeOldest();
    mAnimCacheSize += element.fileSize;
    mAnimCache.insert(element, 0);
    return element.animation;
}

void Character::animCacheFreeOldest()
{
    if (mAnimCache.isEmpty())
        return;
    // The size goes down by exactly what was added for that entry, keeping mAnimCacheSize the sum
    // of the entries'.
    mAnimCacheSize -= mAnimCache[mAnimCache.size() - 1].fileSize;
    mAnimCache.removeEnd();
}

void Character::animCacheFreeAll()
{
    while (!mAnimCache.isEmpty())
        mAnimCache.removeEnd();
    mAnimCacheSize = 0;
}

// ---------------------------------------------------------------------------
// Root bone

unsigned long Character::rootTrack(const KaModelAnimation& animation)
{
    // Asked several times a frame for the few animations being played: the
    // track is kept against the animation's names, not looked up each time.
    struct Kept {
        // Four slots per thread, filled in turn 0, 1, 2, 3, 0: a fifth distinct animation
        // overwrites the slot filled earliest, whatever was asked last.
        uint64_t namesStamp = 0;
        unsigned long track = KaModelAnimation::mNoBone;
    };
    static const KaString root = rootBone();
    thread_local Kept kept[4];
    thread_local unsigned int next = 0;
    const uint64_t stamp = animation.namesStamp();
    for (const Kept& entry : kept) {
        if (entry.namesStamp == stamp)
            return entry.track;
    }
    Kept& entry = kept[next];
    next = (next + 1) % 4;
    entry.namesStamp = stamp;
    // The lookup result is stored even when it is mNoBone, so an animation without the root bone
    // is not searched again either.
    entry.track = animation.findBone(root);
    return entry.track;
}

// Without a root track a default KaTRS is returned, and every translation read from it is the same
// for all frames.
KaTRS Character::trsFromAnim(const KaModelAnimation& animation, unsigned long frame)
{
    const unsigned long bone = rootTrack(animation);
    if (bone == KaModelAnimation::mNoBone)
        return KaTRS();
    return animation.getTRS(bone, frame, false);
}

KaVector3f32 Character::translationVectorFromAnim(const KaModelAnimation& animation, unsigned long frame)
{
    return trsFromAnim(animation, frame).getTranslation();
}

// Only z is used as travel: the walk measures forward motion in model space.
float Character::translationFromAnim(const KaModelAnimation& animation, unsigned long frame)
{
    return translationVectorFromAnim(animation, frame).z;
}

// Travel from the first frame to lastFrame (clamped to the animation's last) plus one more first
// step. With z at 0, 2 and 30 for first, second and last frames the length is 30 + 2 = 32.
float Character::animLength(const KaModelAnimation& animation, unsigned long bone, unsigned long lastFrame)
{
    if (bone == KaModelAnimation::mNoBone)
        return 0.0f;
    const unsigned long last = lastFrame < animation.lastFrame() ? lastFrame : animation.lastFrame();
    const unsigned long first = animation.firstFrame();
    const float t0 = animation.getTRS(bone, first, false).getTranslation().z;
    const float t1 = animation.getTRS(bone, first + 1, false).getTranslation().z;
    const float tl = animation.getTRS(bone, last, false).getTranslation().z;
    return (tl - t0) + (t1 - t0);
}

float Character::animLengthFromFile(const KaString& name, unsigned int& frames, unsigned long lastFrame)
{
    frames = 0;
    if (name.length() == 0 || !mModel)
        return 0.0f;
    KaIntrusivePtr<KaModelAnimation> animation;
    // The playing animation is used as it is: taking it through the cache would call reset on that
    // shared object and restart it.
    if (mCurModelAnim && mCurModelAnim->name().contains(name))
        animation = mCurModelAnim;
    else
        animation = animCacheLoad(animationPath(name));
    if (!animation)
        return 0.0f;
    // Frames are counted inclusively: first 0 and last 39 give 40. The length is scaled by the
    // model's z scale to be in scene units.
    frames = animation->lastFrame() + 1 - animation->firstFrame();
    return animLength(*animation, rootTrack(*animation), lastFrame) * mModel->scale().z;
}

// ---------------------------------------------------------------------------
// Walk types

void Character::walkMode(const KaString& mode)
{
    mWalkMode = mode;
    mStartLength = animLengthFromFile(walkAnim(start), mStartFrames, 9999);
    // The end length is measured on endD alone; planStop uses it for either foot.
    mEndLength = animLengthFromFile(walkAnim(endD), mEndFrames, 9999);
    mLoopLength = animLengthFromFile(walkAnim(loop), mLoopFrames, 9999);
}

// Chosen by mWalkMode's name; none matching gives null, and walkAnim then gives an empty name,
// which callers treat as a part that is absent.
const Character::MoveFiles* Character::getCurrentWalkFiles() const
{
    const KaArray<MoveFiles>& types = mSettings.walk.walkTypes;
    for (unsigned long i = 0; i < types.size(); ++i) {
        if (types[i].name == mWalkMode)
            return &types[i];
    }
    return nullptr;
}

KaString Character::walkAnim(WalkPart part) const
{
    const MoveFiles* walk = getCurrentWalkFiles();
    return walk ? KaString(walk->parts[part].file) : KaString();
}

unsigned int Character::rightStepFrame(WalkPart part) const
{
    const MoveFiles* walk = getCurrentWalkFiles();
    // An absent stepRight attribute (-1) and a missing walk type both come out as 0xFFFFFFFF.
    return walk ? static_cast<unsigned int>(walk->parts[part].stepRight) : 0xFFFFFFFFu;
}

unsigned int Character::leftStepFrame(WalkPart part) const
{
    const MoveFiles* walk = getCurrentWalkFiles();
    return walk ? static_cast<unsigned int>(walk->parts[part].stepLeft) : 0xFFFFFFFFu;
}

namespace {

// A path's file name pointed to in the path rather than copied: the walk
// test below compares several for each character in every frame.
const char* fileNameIn(const KaPath& path) { return path.c_str() + path.fileNameAt(); }

// Compared as KaString's == does: up to the first NUL.
bool sameFileName(const char* file, const KaPath& path) { return KaStrcmp(file, fileNameIn(path)) == 0; }

} // namespace

// Unlike isWalkPartOrIdle, compares exact file names. A non-player's walk counts only in its
// current mode; the player's counts in every mode whose name contains "Walk" or "Jog".
bool Character::isWalkAnimation(const KaPath& path) const
{
    const char* file = fileNameIn(path);
    if (sameFileName(file, mSettings.walk.animationFileName))
        return true;
    if (mPlayer) {
        // The player's root stays still in any of its walking and running
        // animations, whichever mode it is in.
        const KaArray<MoveFiles>& types = mSettings.walk.walkTypes;
        for (unsigned long i = 0; i < types.size(); ++i) {
            if (!types[i].name.contains("Walk") && !types[i].name.contains("Jog"))
                continue;
            for (const MoveFiles::Part& part : types[i].parts) {
                if (sameFileName(file, part.file))
                    return true;
            }
        }
        return false;
    }
    const MoveFiles* walk = getCurrentWalkFiles();
    if (!walk)
        return false;
    for (const MoveFiles::Part& part : walk->parts) {
        if (sameFileName(file, part.file))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// End of an animation

bool Character::onModelAnimationFinished()
{
    if (!mModel || !mCurModelAnim)
        return false;
    // Handlers below may start another animation: keep this one.
    KaIntrusivePtr<KaModelAnimation> ended = mCurModelAnim;
    const KaPath path = ended->name();

    bool readjust = true;
    // Animations whose path contains any name on the application's list end without their root
    // travel being applied.
    if (application.exists()) {
        const KaArray<KaString>& unreadjusted = application.get()->animationsWithoutReadjustment();
        for (unsigned long i = 0; readjust && i < unreadjusted.size(); ++i)
            readjust = !path.contains(unreadjusted[i]);
    }
    // Walk and idle animations keep their root still while posing and travel along the curve
    // instead, so their travel must not be added once more here.
    if (readjust && !isWalkAnimation(path))
        commitRootMotion(*ended);

    if (mPlayer)
        onCharacterAnimationPlayerFinished.call(path);
    else
        onCharacterAnimationFinished.call(mModel->name());

    // Only when the animation that ended is the one marked for return; a blend started since does
    // not cancel it.
    if (mReturnToIdle && path.contains(mReturnAnimName)) {
        mNotWalkAnim = false;
        mReturnToIdle = false;
        setAnimation(mSettings.walk.animationFileName, true, false, false, -1, 9999);
    }
    // While isRunning(), the end of a walk part drives the next part.
    if (isRunning())
        continueWalk(*ended);
    return false;
}

// Moves the model by the root's travel at the last frame, taken through the world matrix, so the
// following animation starts where this one's root ended up.
void Character::commitRootMotion(KaModelAnimation& animation)
{
    const unsigned long last = animation.lastFrame();
    KaVector3f32 t = translationVectorFromAnim(animation, last);
    // The model space is mirrored on x.
    t.x = -t.x;
    const KaMatrix4x4 world = mModel->worldTransformationMatrix();
    KaVector3f32 position;
    if (mRecallageY) {
        if (mFreeMoveZone) {
            position = correctPosition(world * t);
        } else {
            t.y = 0.0f;
            position = world * t;
        }
    } else {
        const unsigned long first = animation.firstFrame();
        // A single-frame animation gets no extra step: last equals beforeLast.
        const unsigned long beforeLast = last > first ? last - 1 : last;
        // With first 0 and last 10: t(10) - t(0) plus one more step t(10) - t(9), counting the
        // travel from first to last plus the frame after it.
        t = t - translationVectorFromAnim(animation, first)
            + (translationVectorFromAnim(animation, last) - translationVectorFromAnim(animation, beforeLast));
        position = world * t;
    }
    mModel->setPosition(position);
}

// ---------------------------------------------------------------------------
// Bone update

bool Character::onBonesUpdate(KaString& bone, KaMatrix4x4& matrix)
{
    if (!mModel || !mModel->anim())
        return false;

    // The role is taken from the bone's name; the slots in boneRole spare a name comparison on
    // most bones.
    const BoneRole& role = boneRole(bone);
    const bool root = role.root;
    const BonePart part = role.part;
    // The root's x and z translation (row 3) are cleared and its height is kept, so walk and idle
    // animations pose in place.
    if (root && rootStaysStill()) {
        matrix[3][0] = 0.0f;
        matrix[3][2] = 0.0f;
    }
    if (part == BonePart::head)
        turnHead(matrix);
    else if (part == BonePart::leftFoot)
        placeShadow(*mShadowPlanes[0], matrix);
    else if (part == BonePart::rightFoot)
        placeShadow(*mShadowPlanes[1], matrix);
    // Every bone is offered to the carried objects, which pick theirs by name.
    placeCarriedObjects(bone, matrix);
    return true;
}

namespace {

// Whether two names hold the same text as the role's tests read it (up to
// the first NUL). A name the model hands over shares its bone's bytes, and
// bytes shared with the kept copy cannot have changed since: told from the
// handles alone, as the bytes are seldom still in the caches by the next
// frame.
bool sameBoneName(const KaString& kept, const KaString& bone) { return kept.sharesBytesWith(bone) || kept == bone; }

} // namespace

// Bones are expected in the same order every pose. With bones A, B, C: the first pose appends
// three roles; on the next, A fails the first test (the next slot is past the end) and matches
// slot 0, resetting the pass to 1, then B and C match slots 1 and 2.
const Character::BoneRole& Character::boneRole(const KaString& bone)
{
    // A role depends on the name's text alone: whatever slot answers, the
    // name is compared, so a renamed, added or reordered bone, or a call
    // from elsewhere, finds its role made anew.
    if (mNextBoneRole < mBoneRoles.size() && sameBoneName(mBoneRoles[mNextBoneRole].name, bone))
        return mBoneRoles[mNextBoneRole++];
    if (!mBoneRoles.empty() && sameBoneName(mBoneRoles[0].name, bone)) {
        mNextBoneRole = 1;
        return mBoneRoles[0];
    }
    static const KaString root = rootBone();
    static const KaString head("Bip01 Head");
    static const KaString leftFoot("Bip01 L Foot");
    static const KaString rightFoot("Bip01 R Foot");
    BoneRole role;
    role.name = bone;
    // The root is matched exactly; head and feet by containment, so a bone whose name holds "Bip01
    // Head" counts as head.
    role.root = bone == root;
    if (bone.contains(head))
        role.part = BonePart::head;
    else if (bone.contains(leftFoot))
        role.part = BonePart::leftFoot;
    else if (bone.contains(rightFoot))
        role.part = BonePart::rightFoot;
    // One slot a bone of the model: a pass longer than its bones (calls
    // from elsewhere in between) starts the slots again.
    const unsigned long bones = std::as_const(*mModel).bones().size();
    // Slots are reused from the start once as many exist as the model has bones, so their number
    // stays at the bone count.
    if (mNextBoneRole >= mBoneRoles.size() && mBoneRoles.size() >= bones)
        mNextBoneRole = 0;
    if (mNextBoneRole < mBoneRoles.size())
        mBoneRoles[mNextBoneRole] = std::move(role);
    else
        mBoneRoles.push_back(std::move(role));
    return mBoneRoles[mNextBoneRole++];
}

// Without a look-at target the angles ease back to zero by 0.1 a pose and the target follows them;
// with one, the head takes the target at once.
void Character::turnHead(KaMatrix4x4& matrix)
{
    if (!mHeadLookAt) {
        stepTowardsZero(mHeadAngles[0]);
        stepTowardsZero(mHeadAngles[1]);
        mHeadTargetAngles[0] = mHeadAngles[0];
        mHeadTargetAngles[1] = mHeadAngles[1];
    } else {
        if (mScene) {
            KaIntrusivePtr<KaCamera> camera = mScene->currentCamera();
            if (camera)
                camera->apply();
        }
        mHeadAngles[0] = mHeadTargetAngles[0];
        mHeadAngles[1] = mHeadTargetAngles[1];
    }
    matrix.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(-1.0f, 0.0f, 0.0f), mHeadAngles[0]));
    matrix.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 0.0f, 1.0f), mHeadAngles[1]));
    // The head's position is recorded only while it is not looking at a target.
    if (!mHeadLookAt)
        mHeadPosition = matrix.translation();
}

void Character::placeShadow(KaModel& plane, const KaMatrix4x4& matrix)
{
    const KaQuaternion rotation = mModel->rotation();
    const KaVector3f32 scale = mModel->scale();
    // The foot's bone translation is rotated and scaled into the model's frame, and its height
    // dropped, so the shadow sits under the foot on the ground.
    KaVector3f32 offset = rotation.toMatrix().mult3x3(matrix.translation()) * scale;
    offset.y = 0.0f;
    KaVector3f32 position = mModel->position() + offset;
    if (mFreeMoveZone)
        position = mFreeMoveZone->correctCharacterPosition(position, nullptr, true);
    plane.setPosition(position);
    plane.setRotation(rotation);
    plane.setScale(scale);
}

void Character::placeCarriedObjects(const KaString& bone, const KaMatrix4x4& matrix)
{
    if (!mCarriedObjects)
        return;
    const unsigned long count = mCarriedObjects->carriedCount();
    if (count == 0)
        return;
    const KaString modelName = mModel->name();
    const unsigned int frame = mCurModelAnim ? mCurModelAnim->currentFrame() : 0;
    CarriedObjects::Carried carried;
    for (unsigned long i = 0; i < count; ++i) {
        // Objects not on this character, or on another bone (matched by containment), are left as
        // they are.
        if (!mCarriedObjects->carried(i, carried) || !carried.model)
            continue;
        if (carried.characterName != modelName || !bone.contains(carried.boneName))
            continue;
        // Outside its frame range the object is hidden, not moved.
        if (frame < carried.firstFrame || frame > carried.lastFrame) {
            carried.model->setVisible(false);
            continue;
        }
        carried.model->setVisible(true);
        // Scale, then rotation, then translation are applied to the bone's matrix; the model's own
        // transform is then copied onto the object.
        KaMatrix4x4 placed = matrix;
        placed.scale(carried.scale);
        placed.rotate(carried.rotation);
        placed.translate(carried.translation);
        carried.model->forceMatrix(placed);
        carried.model->setRotation(mModel->rotation());
        carried.model->setPosition(mModel->position());
        carried.model->setScale(mModel->scale());
    }
}

void Character::setHeadTargetAngles(float horizontal, float vertical)
{
    mHeadTargetAngles[0] = horizontal;
    mHeadTargetAngles[1] = vertical;
}

void Character::setHeadAngles(float horizontal, float vertical)
{
    mHeadAngles[0] = horizontal;
    mHeadAngles[1] = vertical;
}

// ---------------------------------------------------------------------------
// Frame callbacks

void Character::addCallback(const KaString& animation, const KaString& function, float frame, float times)
{
    // frame and times are truncated to int; a times of -1 is treated by permanentUpdate as no
    // limit. The list is keyed by the animation's full path.
    Callback* callback = new Callback();
    callback->frame = static_cast<int>(frame);
    callback->function = function;
    callback->times = static_cast<int>(times);
    mCallbacks[animationPath(animation)].pushBack(callback);
}

void Character::deleteCallbacks(KaArray<Callback*>& list, const KaString& function, int frame)
{
    // i stays put after a removal, since the next callback has moved into place i.
    for (unsigned long i = 0; i < list.size();) {
        Callback* callback = list[i];
        if (callback->function == function && (frame == -1 || callback->frame == frame)) {
            delete callback;
            list.removeAt(i);
        } else {
            ++i;
        }
    }
}

void Character::deleteCallback(const KaString& animation, const KaString& function, float frame)
{
    // Set before anything else, so a call from a running Lua callback ends permanentUpdate's pass
    // even when nothing is removed: that list may have just been erased.
    mCallbacksInterrupted = true;
    KaPath key;
    // An empty animation name means the playing animation; with none playing there is nothing to
    // remove.
    if (animation.length() != 0)
        key = animationPath(animation);
    else if (mCurModelAnim)
        key = mCurModelAnim->name();
    else
        return;
    const auto found = mCallbacks.find(key);
    if (found == mCallbacks.end())
        return;
    KaArray<Callback*>& list = found->second;
    // An empty function removes the whole list and its key; frame -1 removes the function at any
    // frame.
    if (function.length() == 0) {
        for (unsigned long i = 0; i < list.size(); ++i)
            delete list[i];
        mCallbacks.erase(found);
        return;
    }
    deleteCallbacks(list, function, static_cast<int>(frame));
}

void Character::deleteAllCallback()
{
    mCallbacksInterrupted = true;
    for (auto& entry : mCallbacks) {
        for (unsigned long i = 0; i < entry.second.size(); ++i)
            delete entry.second[i];
    }
    mCallbacks.clear();
}

void Character::permanentUpdate()
{
    if (!mCurModelAnim)
        return;
    // Held: a Lua function may start another animation.
    KaIntrusivePtr<KaModelAnimation> animation = mCurModelAnim;
    const KaPath path = keptAnimationPath(animation->name());
    const int current = static_cast<int>(animation->currentFrame());

    mCallbacksInterrupted = false;
    const auto found = mCallbacks.find(path);
    if (found != mCallbacks.end()) {
        // A Lua function may add callbacks to this list (they are appended)
        // or delete some (which ends the pass): indices stay valid.
        KaArray<Callback*>& list = found->second;
        for (unsigned long i = 0; i < list.size(); ++i) {
            Callback* callback = list[i];
            // Fires on the update where the frame is first reached from below. With frame 10:
            // updates at 8 then 11 fire it and set lastFrame to 11; at 12 it does not. Once the
            // animation restarts below 10, the next crossing fires again until counter reaches
            // times.
            const bool reached = callback->lastFrame < callback->frame && callback->frame <= current;
            if (reached && (callback->times == -1 || callback->counter < callback->times)) {
                ++callback->counter;
                callback->lastFrame = current;
                if (mScript)
                    mScript->execute(callback->function);
                // A callback that removed callbacks may have erased this list: the pass stops
                // before touching it again.
                if (mCallbacksInterrupted)
                    break;
            } else {
                callback->lastFrame = current;
            }
        }
    }
    mCallbacksInterrupted = false;

    const unsigned int c = animation->currentFrame();
    const unsigned int l = mLastAnimFrame;
    unsigned int first = 0;
    unsigned int second = 0;
    // Other animations return before updateAnimFrame, so mLastAnimFrame moves here for the stair
    // animations only.
    if (path.contains(gStairDownAnimation)) {
        first = 12;
        second = 27;
    } else if (path.contains(gStairUpAnimation)) {
        first = 7;
        second = 22;
    } else {
        return;
    }
    // Only one sound per update: if both frames are crossed at once, only the first plays.
    if (l < first && c >= first)
        onPlaySound.call("sounds/SFX/PAS_F_PAVE1.ogg");
    else if (l < second && c >= second)
        onPlaySound.call("sounds/SFX/PAS_F_PAVE2.ogg");
    updateAnimFrame();
}

// The returned reference stays valid until a call with a different name rebuilds the path.
const KaPath& Character::keptAnimationPath(const KaString& name)
{
    // Asked at every update for the same animation: the path is made again
    // only when the name's bytes change.
    const unsigned long length = name.length();
    if (!mAnimationPathKept || mAnimationPathFrom.length() != length
        || KaMemcmp(mAnimationPathFrom.c_str(), name.c_str(), length) != 0) {
        mAnimationPathFrom = name;
        mAnimationPath = KaPath(name);
        mAnimationPathKept = true;
    }
    return mAnimationPath;
}

void Character::updateAnimFrame()
{
    if (mCurModelAnim)
        mLastAnimFrame = mCurModelAnim->currentFrame();
}

// True only on the update where the frame is crossed: with mLastAnimFrame 5 and current 8, frame 7
// has passed, frame 5 has not.
bool Character::isFramePassed(unsigned int frame) const
{
    return mCurModelAnim && mLastAnimFrame < frame && mCurModelAnim->currentFrame() >= frame;
}

// ---------------------------------------------------------------------------
// Sounds

void Character::setStepSound(const KaPath& first, const KaPath& second)
{
    mStepSounds[0] = first;
    mStepSounds[1] = second;
}

void Character::setAnimationSound(const KaString& file, unsigned int frame)
{
    mAnimationSound = file;
    mAnimationSoundFrame = frame;
    mAnimationSoundPlayed = false;
}

// ---------------------------------------------------------------------------
// Walking

void Character::placeOnCurve(const KaIntrusivePtr<KaBezierCurve>& curve)
{
    mCurve = curve;
    updatePosition(mCurveOffset);
}

void Character::setCurveOffset(float offset)
{
    mCurveOffset = offset;
    updatePosition(offset);
}

// The point on the curve plus mPositionOffset, given ground height by the zone; an empty curve
// moves nothing.
void Character::updatePosition(float param)
{
    if (!mCurve || mCurve->controlPoints().isEmpty() || !mModel)
        return;
    KaVector3f32 position = mCurve->retrievePoint(param) + mPositionOffset;
    if (mFreeMoveZone)
        position = mFreeMoveZone->correctCharacterPosition(position, nullptr, true);
    mModel->setPosition(position);
}

KaIntrusivePtr<KaBezierCurve> Character::pathTo(const KaVector2s32& screen)
{
    if (!mFreeMoveZone || !mModel)
        return KaIntrusivePtr<KaBezierCurve>();
    return mFreeMoveZone->curve(mModel->position(), screen, 8.0f, true);
}

KaIntrusivePtr<KaBezierCurve> Character::pathTo(const KaVector3f32& to)
{
    if (!mFreeMoveZone || !mModel)
        return KaIntrusivePtr<KaBezierCurve>();
    return mFreeMoveZone->curve(mModel->position(), to);
}

// The walk begins at the current offset on the curve, so mEndParam below mCurveOffset walks
// backward.
void Character::walkTo(float endParam, bool noEndAnim)
{
    mNoEndAnim = noEndAnim;
    stop();
    mEndParam = endParam;
    mCurveParam = mCurveOffset;
    mWalkedDistance = 0.0f;
    mTargetDistance = 0.0f;
    if (mCurve && !mCurve->controlPoints().isEmpty()) {
        const float length = mCurve->length();
        mCurveLength = length;
        float divisor = 0.0f;
        planStop(length, noEndAnim ? 0.0f : mEndLength, divisor);
        // Without any root travel there is nothing to scale to the curve.
        mNoRootMotion = !(divisor > 0.0f);
        // Scene units of curve per unit of root travel: a curve of 300 and a planned travel of 250
        // give 1.2.
        mSpeedRatio = mNoRootMotion ? 0.0f : length / divisor;
    }
    play();
}

// The cycles of loop that fit between start and end. Length 1000, start 100, end 80 and loop 200
// give 4.1.
void Character::planStop(float length, float plannedEnd, float& divisor)
{
    mEndOnD = false;
    // A loop that covers no ground fits no cycles: the walk stops after its
    // start part, however long the curve.
    const double cycles
        = mLoopLength > 0.0f ? (static_cast<double>(length) - plannedEnd - mStartLength) / mLoopLength : -1.0;
    // Also catches the -1 that stands for a loop without travel, and NaN.
    if (!(cycles >= 0.0)) {
        mEndFrame = mStartFrames;
        divisor = mStartLength + mEndLength;
        return;
    }

    // Frame counts past this would not fit the end frame: a walk that long
    // takes over a year at any frame rate.
    const double maxFrames = 1.0e9;
    const int64_t loopFrames = mLoopFrames;
    if (mPlayer && mWalkMode == defaultWalkMode() && loopFrames > 0) {
        // Player example: loop of 40 frames and 4.1 cycles give total 164 and k 4; candidates 149,
        // 173, 189 and 213 lie 15, 9, 25 and 49 away, so the left step at 173 wins.
        const int64_t total = static_cast<int64_t>(std::min(cycles * static_cast<double>(loopFrames), maxFrames));
        int64_t k = total / loopFrames;
        // The stops may start on the loop's two footfalls only: the nearest
        // one to where the loop cycles run out, the earlier one on a tie.
        const int64_t candidates[4] = { k == 0 ? INT64_MAX : (k - 1) * loopFrames + gRightStepFrame,
            k * loopFrames + gLeftStepFrame, k * loopFrames + gRightStepFrame, (k + 1) * loopFrames + gLeftStepFrame };
        int best = 0;
        for (int c = 1; c < 4; ++c) {
            if (std::abs(candidates[c] - total) < std::abs(candidates[best] - total))
                best = c;
        }
        int frame = gLeftStepFrame;
        if (best == 0) {
            frame = gRightStepFrame;
            mEndOnD = true;
            --k;
        } else if (best == 2) {
            frame = gRightStepFrame;
            mEndOnD = true;
        } else if (best == 3) {
            ++k;
        }
        // For the example: 160 + 13 frames after the start part's frames.
        mEndFrame = static_cast<unsigned int>(loopFrames * k + mStartFrames + frame);
        unsigned int frames = 0;
        const float partial = animLengthFromFile(walkAnim(loop), frames, static_cast<unsigned long>(frame));
        // The travel actually played: whole cycles, the planned end, the start, and the loop's
        // travel up to the chosen step frame.
        divisor = static_cast<float>(k) * mLoopLength + plannedEnd + mStartLength + partial;
        return;
    }

    // Others end on a quarter or three quarters of a cycle: 4.1 gives 4.25 cycles on endG; 4.6
    // gives 4.75 on endD. With the numbers above, 4.25 gives a divisor of 80 + 100 + 850 = 1030.
    const double whole = std::floor(std::min(cycles, maxFrames));
    double played = whole + 0.25;
    if (cycles - whole >= 0.5) {
        mEndOnD = true;
        played = whole + 0.75;
    }
    mEndFrame
        = static_cast<unsigned int>(std::min(static_cast<double>(mLoopFrames) * played, maxFrames)) + mStartFrames;
    divisor = plannedEnd + mStartLength + static_cast<float>(played) * mLoopLength;
}

// Expects mModel set: its only caller, onBonesUpdate, has checked it.
bool Character::rootStaysStill() const
{
    // Decided on the current animation, and held while any animation of a
    // blend is a walk or idle one: the pose mixes both roots, and a walk's
    // root travel leaking in would make the character jump and slide back.
    if (mModel->anim() && isWalkAnimation(mModel->anim()->name()))
        return true;
    for (unsigned long i = 0; i < mModel->bonesBlenderCount(); ++i) {
        const KaModelAnimation* animation = mModel->bonesBlenderAt(i)->animation.get();
        if (animation && isWalkAnimation(animation->name()))
            return true;
    }
    return false;
}

KaModelAnimation* Character::leadingAnimation() const
{
    if (!mModel)
        return nullptr;
    // Searched from the last blender down; with no blender holding an animation, the base
    // animation leads.
    for (unsigned long i = mModel->bonesBlenderCount(); i-- > 0;)
        if (KaModelAnimation* animation = mModel->bonesBlenderAt(i)->animation.get())
            return animation;
    return mModel->anim().get();
}

float Character::speedFromAnim(double milliseconds)
{
    // The walk follows the animation being blended in: reading the one
    // going out would make the feet slide when a script changes animation
    // mid-walk.
    KaModelAnimation* leading = leadingAnimation();
    if (!leading)
        return 0.0f;
    KaModelAnimation& animation = *leading;
    const int frame = static_cast<int>(animation.calcCurrentFrame(milliseconds));
    float distance = 0.0f;
    // The first sample after a start uses one frame's step, frame 1 minus frame 0.
    if (mLastRootFrame == -1) {
        distance = translationFromAnim(animation, 1) - translationFromAnim(animation, 0);
    } else {
        distance = translationFromAnim(animation, static_cast<unsigned long>(frame))
            - translationFromAnim(animation, static_cast<unsigned long>(mLastRootFrame));
        // The loop wrapped since the last sample: one more cycle's travel.
        if (frame < mLastRootFrame)
            distance += animLength(animation, rootTrack(animation), 9999);
    }
    mLastRootFrame = frame;
    return distance * mModel->scale().z;
}

// Steps the parameter in equal increments until the walked ground distance reaches the target or
// an end of the curve. With undoLast the step that crossed is taken back, so a coarse pass stops
// short and a fine pass finishes.
void Character::stepAlongCurve(float step, bool undoLast, KaVector3f32& previous, bool& moved)
{
    float lastParam = mCurveParam;
    float lastDistance = mWalkedDistance;
    KaVector3f32 lastPoint = previous;
    bool stepped = false;
    while (mWalkedDistance < mTargetDistance) {
        lastParam = mCurveParam;
        lastDistance = mWalkedDistance;
        lastPoint = previous;
        const float t = KaClamp(mCurveParam + step, 0.0f, 1.0f);
        const KaVector3f32 point = mCurve->retrievePoint(t) + mPositionOffset;
        mWalkedDistance += groundDistance(point, previous);
        previous = point;
        mCurveParam = t;
        stepped = true;
        // The parameter is clamped: past either end the loop must stop, or it would add zero
        // distance forever.
        if (t == 0.0f || t == 1.0f)
            break;
    }
    if (stepped && undoLast) {
        mCurveParam = lastParam;
        mWalkedDistance = lastDistance;
        previous = lastPoint;
    }
    moved = moved || stepped;
}

void Character::faceAlongCurve(float turn)
{
    KaVector3f32 a;
    KaVector3f32 b;
    mCurve->pseudoTangent(mCurveParam, a, b);
    // The heading is a turn about the vertical: only the ground direction
    // counts, and where there is none (points that coincide, a vertical
    // step) the character keeps facing the way it was.
    KaVector3f32 direction = b - a;
    direction.y = 0.0f;
    const float length = direction.getLength();
    if (!(length > 1.0e-6f) || !std::isfinite(length))
        return;
    direction = direction * (1.0f / length);
    // Rounding may put a unit vector's component just past 1.
    float angle = std::acos(KaClamp(direction.z, -1.0f, 1.0f));
    // (0, 0, 1) x direction has direction.x as its y.
    if (direction.x >= 0.0f)
        angle = -angle;
    mModel->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), angle + turn));
}

void Character::update(double milliseconds)
{
    if (!mCurve || !isRunning())
        return;
    // Root travel since the last update, scaled to the curve, becomes distance to walk.
    mTargetDistance += speedFromAnim(milliseconds) * mSpeedRatio;
    if (mCurve->controlPoints().size() < 2 || !mModel) {
        blendAnimation(mSettings.walk.animationFileName, gIdleBlendSeconds, true, false);
        endMove();
        return;
    }
    if (mWalkPartMissing) {
        // Rather a walk that arrives at once than one that never ends.
        mCurveParam = KaClamp(mEndParam, 0.0f, 1.0f);
        updatePosition(mCurveParam);
        blendAnimation(mSettings.walk.animationFileName, gIdleBlendSeconds, true, false);
        endMove();
        return;
    }

    const bool backward = mEndParam < mCurveOffset;
    const float sign = backward ? -1.0f : 1.0f;
    const float turn = backward ? gPi : 0.0f;

    updatePosition(mCurveParam);
    KaVector3f32 point = mModel->position();
    // Zero iterations are read as one, so the step sizes stay finite.
    const float iterations = static_cast<float>(mCurve->nbIterations() ? mCurve->nbIterations() : 1);
    // With nothing to scale to the curve, the character is put at the end at once.
    if (mNoRootMotion) {
        mCurveParam = KaClamp(mEndParam, 0.0f, 1.0f);
        point = mCurve->retrievePoint(mCurveParam) + mPositionOffset;
    } else {
        bool moved = false;
        // With 100 iterations the coarse steps are 0.04 of the curve and the fine ones 0.01.
        stepAlongCurve(sign * gCoarseSteps / iterations, true, point, moved);
        stepAlongCurve(sign / iterations, false, point, moved);
        if (!moved)
            point = mModel->position();
    }
    if (mFreeMoveZone)
        point = mFreeMoveZone->correctCharacterPosition(point, nullptr, true);
    mModel->setPosition(point);
    faceAlongCurve(turn);

    // Arrived when the parameter is at the end or has gone past it: offset 0.2, end 0.6 and
    // parameter 0.61 compare 0.4 < 0.41.
    const bool arrived = mCurveParam == mEndParam
        || KaAbs(mEndParam - mCurveOffset) < KaAbs(mCurveParam - mCurveOffset);
    const KaString stopFile = walkAnim(endD);
    if (arrived) {
        // Either way the walk ends here, and is reported once.
        if (mNoEndAnim) {
            mNoEndAnim = false;
            endMove();
            return;
        }
        if (stopFile.length() == 0) {
            blendAnimation(mSettings.walk.animationFileName, gIdleBlendSeconds, true, false);
            endMove();
            return;
        }
    }

    // While the loop part plays and a stop part exists, a frame count computed here reaching
    // mEndFrame swaps to the stop part: endD when planStop chose that foot, otherwise endG.
    if (stopFile.length() != 0 && mCurModelAnim && mCurAnimName == walkAnim(loop)) {
        const double frame = std::trunc(static_cast<double>(mCurModelAnim->frameRate()) * milliseconds / 1000.0);
        if (frame >= static_cast<double>(mEndFrame)) {
            if (mNoEndAnim) {
                mNoEndAnim = false;
                endMove();
                return;
            }
            setAnimation(mEndOnD ? stopFile : walkAnim(endG), false, false, false, -1, 9999);
        }
    }
    updateAnimFrame();
}

// Listeners of onFinished run before stop(); a player's walk mode returns to the default first,
// with its part lengths measured again.
void Character::endMove()
{
    mWalkPartMissing = false;
    if (mPlayer)
        walkMode(defaultWalkMode());
    onFinished.call();
    stop();
}

void Character::continueWalk(const KaModelAnimation& ended)
{
    // Someone listening to the end already played something else.
    if (mCurModelAnim.get() != &ended)
        return;
    // A start part that ends hands over to the loop; the end of the loop itself is not acted on
    // here.
    const KaString startFile = walkAnim(start);
    if (startFile.length() != 0 && mCurAnimName == startFile) {
        setAnimation(walkAnim(loop), true, false, false, -1, 9999);
        return;
    }
    const KaString stopG = walkAnim(endG);
    const KaString stopD = walkAnim(endD);
    const bool stopped
        = (stopG.length() != 0 && mCurAnimName == stopG) || (stopD.length() != 0 && mCurAnimName == stopD);
    if (!stopped)
        return;
    // A stop part that ends puts the character exactly at the walk's end before reporting it.
    updatePosition(mEndParam);
    endMove();
    // Idle resumes only when no listener to onFinished started another animation.
    if (mCurModelAnim.get() == &ended)
        setAnimation(mSettings.walk.animationFileName, true, false, false, -1, 9999);
}

// Compares the exact name against parts of every walk mode, not only the current one.
bool Character::isWalking() const
{
    if (mCurAnimName.length() == 0)
        return false;
    const KaArray<MoveFiles>& types = mSettings.walk.walkTypes;
    for (unsigned long i = 0; i < types.size(); ++i)
        for (const MoveFiles::Part& part : types[i].parts)
            if (part.file.length() != 0 && mCurAnimName == static_cast<const KaString&>(part.file))
                return true;
    return false;
}

bool Character::isWalkEnd() const
{
    if (!mCurModelAnim)
        return false;
    const KaPath file = KaPath(mCurModelAnim->name()).fileName();
    // An empty file name would be contained in any part's name: it counts as no walk end.
    if (file.length() == 0)
        return false;
    const KaArray<MoveFiles>& types = mSettings.walk.walkTypes;
    for (unsigned long i = 0; i < types.size(); ++i) {
        // Here the part's file must contain the playing file name, the reverse of the containment
        // tests elsewhere.
        if (types[i].parts[endG].file.contains(file) || types[i].parts[endD].file.contains(file))
            return true;
    }
    return false;
}

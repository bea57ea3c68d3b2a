#include "game/characters/CharactersShadow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/maths/KaMatrix4x4.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/scene/KaModel.h"
#include "engine/world/Ka3DObject2.h"
#include "game/characters/Character.h"
#include "game/scene/InGameScene.h"

namespace {

const float kPi = 3.1415927f;

struct Corner {
    KaVector3f32 world;
    float x, y, w; // in the light's clip space
};

// A triangle cut by up to five planes: at most eight corners.
struct Polygon {
    Corner corners[8];
    unsigned int count = 0;
};

// Keeps the part of the polygon where a * x + b * y + c * w + d >= 0.
Polygon clipCorners(const Polygon& in, float a, float b, float c, float d = 0.0f)
{
    Polygon out;
    for (unsigned int i = 0; i < in.count; ++i) {
        const Corner& p = in.corners[i];
        const Corner& q = in.corners[(i + 1) % in.count];
        const float dp = a * p.x + b * p.y + c * p.w + d;
        const float dq = a * q.x + b * q.y + c * q.w + d;
        if (dp >= 0.0f)
            out.corners[out.count++] = p;
        if ((dp >= 0.0f) != (dq >= 0.0f)) {
            const float t = dp / (dp - dq);
            Corner& r = out.corners[out.count++];
            r.world = p.world + (q.world - p.world) * t;
            r.x = p.x + (q.x - p.x) * t;
            r.y = p.y + (q.y - p.y) * t;
            r.w = p.w + (q.w - p.w) * t;
        }
    }
    return out;
}

// The point through a projection: x, y, z returned, w set.
KaVector3f32 transformPoint(const KaMatrix4x4& matrix, const KaVector3f32& p, float& w)
{
    const float* m = matrix.m;
    w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return matrix.mult4x3(p);
}

} // namespace

Ka3DObject2* CharactersShadow::camTarget = nullptr;

CharactersShadow::CharactersShadow()
    : mTexture(0)
    , mTextureSize(0)
    , mBounded(true)
    , mFillBegun(false)
    , mFillScene(nullptr)
    , mRefills(0)
    , mFills(0)
    , mSentTexels(0)
    , mFillHere(false)
    , mTakenBack(0)
    , mFilledHere(0)
    , mFillHereWhenTakenBack(true)
    , mAlwaysFillHere(false)
    , mOfferDecided(false)
    , mOffered(false)
    , mFilledValid(false)
    , mFillUnchanged(false)
{
}

CharactersShadow::~CharactersShadow() { destroy(); }

void CharactersShadow::create(InGameScene* scene)
{
    destroy();
    delete camTarget; // another scene's, should one still hold it
    camTarget = new Ka3DObject2;
    KaRenderer* r = renderer.get();
    r->enableTexture();
    mCamera = KaIntrusivePtr<KaCamera>(new KaCamera);
    mCamera->setProjectionType(KaCamera::PERSPECTIVE_Y);
    mCamera->setAspect(1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    (void)scene;
    mTextureSize = mSide;
    mCamera->viewport(0, 0, mTextureSize, mTextureSize);
    mCoverage = KaCoverageMask(mTextureSize);
    mFillCache = FillCache();
    mFilledValid = false;
    // Sampled past its edge, as the floor beyond the light's view is, the
    // texture gives its edge texels (half of them, with the border): a
    // character reaching out of the view would leave a streak of shadow to
    // the end of the floor. The edge texels are kept empty.
    mCoverage.setMargin(1);
    // As the light's camera would draw them, back faces culled.
    mCoverage.setCullBackFaces(true);
    // One intensity per texel, the characters' coverage: the projection's
    // modulation turns it into both the shadow's colour and its opacity, so
    // nothing depends on the frame buffer having an alpha channel (a
    // window's mostly has none).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_INTENSITY, static_cast<GLsizei>(mTextureSize), static_cast<GLsizei>(mTextureSize),
        0, GL_LUMINANCE, GL_UNSIGNED_BYTE, mCoverage.data());
    r->disableTexture();
}

void CharactersShadow::destroy()
{
    // The worker may still be reading the characters' meshes and writing
    // the coverage.
    mWorker.release();
    mWorker.wait();
    mFillBegun = false;
    mFillHere = false;
    mFillUnchanged = false;
    mFilledValid = false;
    mFillScene = nullptr;
    mOfferDecided = false;
    if (mTexture == 0 && !mCamera)
        return;
    delete camTarget;
    camTarget = nullptr;
    renderer.get()->disableTexture();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (mTexture != 0)
        glDeleteTextures(1, &mTexture);
    mTexture = 0;
    mTextureSize = 0;
    mCamera = KaIntrusivePtr<KaCamera>();
}

void CharactersShadow::createTexture(InGameScene* scene)
{
    beginTexture(scene);
    finishTexture();
}

void CharactersShadow::placeLightCamera(InGameScene* scene)
{
    if (const KaLight* light = scene->shadowLight()) {
        const KaVector2f32& angles = light->direction();
        const KaQuaternion q1 = KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), angles.x - 1.5707964f);
        const KaQuaternion q2 = KaQuaternion::fromAxisAndAngle(KaVector3f32(1.0f, 0.0f, 0.0f), angles.y);
        mCamera->setRotation(q2 * q1);
        mCamera->setPosition(light->position());
    }
    mCamera->setFov(scene->shadowFov() * kPi / 180.0f);
    mCamera->setNearDistance(scene->shadowNearPlane());
    mCamera->setFarDistance(scene->shadowFarPlane());
}

void CharactersShadow::beginTexture(InGameScene* scene)
{
    // Handed over earlier in the frame: finishTexture finds whether what
    // the characters show now is still what that fill reads.
    if (mFillBegun && mFillScene == scene)
        return;
    endFill();
    // Decided at the frame's start, when the worker was woken for it.
    const bool offered = mOfferDecided ? mOffered : offerToWorker();
    mOfferDecided = false;
    if (!mCamera || mTexture == 0) {
        mWorker.release();
        return;
    }

    // The silhouettes are filled on the CPU rather than drawn and copied
    // out of the frame buffer: reading the buffer back makes the frame wait
    // for the GL to finish all it was given, and the shadow only needs
    // which texels the characters cover.
    //
    mFillScene = scene;
    mFillBegun = true;
    mFillHere = !offered;
    if (mFillHere)
        return;
    // What the fill reads is gathered here, on the caller's thread, and
    // copied: the objects' matrices are worked out (and kept) as they are
    // asked for, which is no work for two threads at once, and the worker
    // then reads nothing a script could move, hide or unload meanwhile.
    gather(scene, mGathered);
    // The characters show what the coverage was last filled from (at
    // rest, each pose of an idle is held for two frames; a walk moves the
    // character every frame): the texels would come out the same, and
    // nothing would be sent. The worker goes back to sleep.
    if (mFilledValid && mGathered == mFilled) {
        mFillUnchanged = true;
        mWorker.release();
        return;
    }
    ++mFills;
    mWorker.post([this] { fillGathered(); });
}

bool CharactersShadow::offerToWorker()
{
    // A woken worker costs its caller a wake-up (a futex and, on a virtual
    // machine, the host's wake of an idle core), and on a busy machine it
    // gets no core before the projection needs the fill, which is then
    // taken back anyway. After a few fills in a row taken back, the fill is
    // made here when it is needed, the worker neither woken nor offered it
    // but one fill in sixteen, to find out when a core is free again.
    const unsigned int takenBackToFillHere = 4;
    const unsigned int offeredOneIn = 16;
    return !mAlwaysFillHere
        && !(mFillHereWhenTakenBack && mTakenBack >= takenBackToFillHere && ++mFilledHere % offeredOneIn != 0);
}

void CharactersShadow::wakeWorker()
{
    if (mOfferDecided || mFillBegun || !mCamera || mTexture == 0)
        return;
    mOfferDecided = true;
    mOffered = offerToWorker();
    // Long enough for the frame's update to pose the characters on a
    // loaded machine; a frame that hands nothing over releases it sooner.
    const unsigned int spinMicroseconds = 1500;
    if (mOffered)
        mWorker.wake(spinMicroseconds);
}

void CharactersShadow::finishTexture()
{
    endFill();
    // Woken for a hand-over that did not come this frame: back to sleep.
    if (mOfferDecided) {
        mOfferDecided = false;
        mWorker.release();
    }
}

void CharactersShadow::endFill()
{
    // Not the worker's own word: without a thread the fill was done in
    // post(), and still has to be sent.
    if (!mFillBegun)
        return;
    mFillBegun = false;
    if (mFillHere) {
        mFillHere = false;
        gather(mFillScene, mGathered);
        if (!(mFilledValid && mGathered == mFilled))
            fillFromGathered();
    } else {
        // Anything run since the hand-over (a script's handler, a sound's
        // end, a capture's frame) may have moved the light or a character,
        // hidden or shown one, or posed it again: the fill is made again
        // from what they show now, as it would have been had it started
        // here, whether the hand-over posted a fill or found the coverage
        // holding it already. Gathered and compared before the wait, while
        // the worker may still be filling: it reads only its copies, which
        // the comparison only reads too, and writes neither the camera nor
        // the check.
        const bool posted = !mFillUnchanged;
        mFillUnchanged = false;
        gather(mFillScene, mCheck);
        const bool stale = !(mCheck == mGathered);
        // Run by the worker on this thread's own core, the fill took the
        // core from this thread as long as it would have taken here: no
        // better than taken back.
        if (posted) {
            if (mWorker.wait() || !mWorker.lastRanBeside()) {
                mTakenBack = std::min(mTakenBack + 1, 1000u);
            } else {
                mTakenBack = 0;
                mFilledHere = 0;
            }
        }
        if (stale) {
            std::swap(mCheck, mGathered);
            ++mRefills;
            fillFromGathered();
        } else if (posted) {
            keepFilledFrom();
        }
    }
    // Only the rectangles that changed go to the texture: each character's
    // silhouette, then and now, rather than the square's span between two
    // characters apart.
    mCoverage.takeTouchedAreas(mTouchedAreas);
    if (mTouchedAreas.empty() || mTexture == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, mTexture);
    GLint alignment = 4;
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(mTextureSize));
    for (const KaCoverageMask::Bounds& area : mTouchedAreas) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(area.left), static_cast<GLint>(area.bottom),
            static_cast<GLsizei>(area.right - area.left), static_cast<GLsizei>(area.top - area.bottom), GL_LUMINANCE,
            GL_UNSIGNED_BYTE, mCoverage.data() + static_cast<size_t>(area.bottom) * mTextureSize + area.left);
        mSentTexels += static_cast<unsigned long long>(area.right - area.left) * (area.top - area.bottom);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void CharactersShadow::fillGathered() { fill(mCoverage, mGathered, &mFillCache); }

void CharactersShadow::fillFromGathered()
{
    ++mFills;
    fillGathered();
    keepFilledFrom();
}

void CharactersShadow::keepFilledFrom()
{
    // Swapped rather than copied: the next gather empties mGathered first.
    std::swap(mFilled, mGathered);
    mFilledValid = true;
}

namespace {

// Whether the region's fills [from, to) of gathered read the same bytes as
// the cached region's.
bool sameRegion(const CharactersShadow::FillCache::Region& region, const CharactersShadow::Gathered& gathered,
    size_t from, size_t to)
{
    if (region.fills.size() != to - from)
        return false;
    for (size_t i = from; i < to; ++i) {
        const CharactersShadow::MeshFill& a = gathered.fills[i];
        const CharactersShadow::MeshFill& b = region.fills[i - from];
        if (a.region || a.pointCount != b.pointCount || a.indexCount != b.indexCount || a.topology != b.topology
            || std::memcmp(a.clip.m, b.clip.m, sizeof a.clip.m) != 0
            || (a.pointCount != 0
                && std::memcmp(gathered.points.data() + a.pointsAt, region.points.data() + b.pointsAt,
                       a.pointCount * sizeof(KaVector3f32))
                    != 0)
            || (a.indexCount != 0
                && std::memcmp(gathered.indices.data() + a.indicesAt, region.indices.data() + b.indicesAt,
                       a.indexCount * sizeof(uint16_t))
                    != 0))
            return false;
    }
    return true;
}

// Keeps the region's fills [from, to) of gathered in the cached region.
void keepRegion(CharactersShadow::FillCache::Region& region, const CharactersShadow::Gathered& gathered, size_t from,
    size_t to)
{
    region.fills.clear();
    region.points.clear();
    region.indices.clear();
    for (size_t i = from; i < to; ++i) {
        CharactersShadow::MeshFill fill = gathered.fills[i];
        const KaVector3f32* points = gathered.points.data() + fill.pointsAt;
        const uint16_t* indices = gathered.indices.data() + fill.indicesAt;
        fill.pointsAt = region.points.size();
        fill.indicesAt = region.indices.size();
        region.points.insert(region.points.end(), points, points + fill.pointCount);
        region.indices.insert(region.indices.end(), indices, indices + fill.indexCount);
        region.fills.push_back(fill);
    }
}

} // namespace

void CharactersShadow::fill(KaCoverageMask& coverage, const Gathered& gathered, FillCache* cache)
{
    // Texels set on a mask of another side or margin, or with other faces
    // culled, are not this mask's.
    if (cache
        && (cache->side != coverage.side() || cache->margin != coverage.margin()
            || cache->cull != coverage.cullBackFaces())) {
        cache->regions.clear();
        cache->side = coverage.side();
        cache->margin = coverage.margin();
        cache->cull = coverage.cullBackFaces();
        cache->clearStamp = 0;
    }
    // A region each: the projection is then bounded silhouette by
    // silhouette rather than over the span between characters apart. The
    // region's meshes are [from, end): the fills after its mark (or, before
    // the first mark, from the start).
    const size_t count = gathered.fills.size();
    const auto regionEnd = [&](size_t i) {
        size_t end = i + 1;
        while (end < count && !gathered.fills[end].region)
            ++end;
        return end;
    };
    // Which regions read what their last fill read. Those the mask holds
    // still, as that fill left them, stay where they are: a character
    // standing while another walks costs nothing.
    if (!cache) {
        coverage.clear();
    } else {
        const bool holdsLastFill = cache->clearStamp != 0 && cache->clearStamp == coverage.clearStamp()
            && cache->changes == coverage.changes();
        cache->keep.clear();
        cache->same.clear();
        size_t regions = 0;
        for (size_t i = 0; i < count; i = regionEnd(i)) {
            if (!gathered.fills[i].region)
                continue;
            const bool same = regions < cache->regions.size()
                && sameRegion(cache->regions[regions], gathered, i + 1, regionEnd(i));
            cache->same.push_back(same ? 1 : 0);
            if (holdsLastFill && same && cache->regions[regions].recorded) {
                const unsigned int* b = cache->regions[regions].bounds;
                cache->keep.push_back(KaCoverageMask::Keep { { b[0], b[1], b[2], b[3] }, false });
            } else {
                cache->keep.push_back(KaCoverageMask::Keep { { 0, 0, 0, 0 }, false });
            }
            ++regions;
        }
        coverage.clear(cache->keep.data(), cache->keep.size());
    }
    const KaVector3f32* points = gathered.points.data();
    const uint16_t* indices = gathered.indices.data();
    const auto fillMeshes = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const MeshFill& fill = gathered.fills[i];
            coverage.fillMesh(fill.clip, points + fill.pointsAt, fill.pointCount, indices + fill.indicesAt,
                fill.indexCount, fill.topology);
        }
    };
    size_t regions = 0;
    size_t i = 0;
    while (i < count) {
        const bool region = gathered.fills[i].region;
        const size_t end = regionEnd(i);
        const size_t from = region ? i + 1 : i;
        if (region)
            coverage.beginRegion();
        if (!cache || !region) {
            fillMeshes(from, end);
            i = end;
            continue;
        }
        if (cache->regions.size() <= regions)
            cache->regions.resize(regions + 1);
        FillCache::Region& kept = cache->regions[regions];
        const KaCoverageMask::Keep& left = cache->keep[regions];
        const bool same = cache->same[regions] != 0;
        ++regions;
        if (left.kept) {
            coverage.keepRegion(left.bounds);
            kept.sinceSame = 0;
            i = end;
            continue;
        }
        if (same && kept.recorded) {
            // The same inputs fill the same texels, in a region begun alike.
            coverage.fillRegionTexels(kept.texels.data(), kept.bounds);
            kept.sinceSame = 0;
            i = end;
            continue;
        }
        // Keeping the texels costs a copy: only a region whose inputs came
        // again lately keeps them (a walking character never has the same
        // pose twice; an idling one may have it every other frame).
        const unsigned int lately = 8;
        kept.sinceSame = same ? 0 : std::min(kept.sinceSame + 1, lately);
        if (!same)
            keepRegion(kept, gathered, from, end);
        fillMeshes(from, end);
        kept.recorded = kept.sinceSame < lately && coverage.regionTexels(kept.texels, kept.bounds);
        i = end;
    }
    if (cache) {
        cache->regions.resize(regions);
        cache->clearStamp = coverage.clearStamp();
        cache->changes = coverage.changes();
    }
}

void CharactersShadow::Gathered::clear()
{
    fills.clear();
    points.clear();
    indices.clear();
}

bool CharactersShadow::Gathered::operator==(const Gathered& other) const
{
    // Bytes, not values: the same bytes fill the same texels.
    const auto same
        = [](const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; };
    if (fills.size() != other.fills.size() || points.size() != other.points.size()
        || indices.size() != other.indices.size() || !same(lightClip.m, other.lightClip.m, sizeof lightClip.m))
        return false;
    for (size_t i = 0; i < fills.size(); ++i) {
        const MeshFill& a = fills[i];
        const MeshFill& b = other.fills[i];
        if (a.region != b.region || a.pointsAt != b.pointsAt || a.pointCount != b.pointCount
            || a.indicesAt != b.indicesAt || a.indexCount != b.indexCount || a.topology != b.topology
            || !same(a.clip.m, b.clip.m, sizeof a.clip.m))
            return false;
    }
    return same(points.data(), other.points.data(), points.size() * sizeof(KaVector3f32))
        && same(indices.data(), other.indices.data(), indices.size() * sizeof(uint16_t));
}

void CharactersShadow::gather(InGameScene* scene, Gathered& gathered)
{
    gathered.clear();
    placeLightCamera(scene);
    gathered.lightClip = mCamera->projectionMatrix() * mCamera->worldTransformationMatrix().getInverseMatrix();
    KaArray<Character*>& characters = scene->characters();
    for (unsigned long i = 0; i < characters.size(); ++i)
        gatherSilhouette(characters[i], gathered);
    gatherSilhouette(scene->player(), gathered);
}

void CharactersShadow::gatherSilhouette(Character* character, Gathered& gathered)
{
    // Each character starts a region, even one that fills nothing.
    gathered.fills.push_back(MeshFill { KaMatrix4x4(), 0, 0, 0, 0, KaCoverageMask::TRIANGLES, true });
    if (!character || !character->model())
        return;
    KaModel& model = *character->model();
    // What the model's draw would show: nothing when hidden, each visible
    // mesh under its own matrix (or the one forced on it) under the model's.
    if (!model.worldVisible())
        return;
    const KaMatrix4x4 modelClip = gathered.lightClip * model.worldTransformationMatrix();
    for (unsigned long m = 0; m < model.meshCount(); ++m) {
        KaMesh& mesh = model.mesh(m);
        if (!mesh.worldVisible())
            continue;
        const unsigned int primitive = mesh.primitive();
        KaCoverageMask::Topology topology = KaCoverageMask::TRIANGLES;
        if (primitive == GL_TRIANGLE_STRIP)
            topology = KaCoverageMask::TRIANGLE_STRIP;
        else if (primitive == GL_TRIANGLE_FAN)
            topology = KaCoverageMask::TRIANGLE_FAN;
        else if (primitive != GL_TRIANGLES)
            continue;
        // Each vertex is shared by several triangles: the mask takes the
        // points through the light once, and drops corners past them.
        if (mesh.indexCount() < 3)
            continue;
        const KaArray<KaVector3f32>& positions
            = mesh.hasSkinnedPositions() ? mesh.skinnedPositions() : mesh.positions();
        const size_t indexCount = mesh.indexCount();
        gathered.fills.push_back(
            MeshFill { modelClip * (mesh.matrixForced() ? mesh.forcedMatrix() : mesh.worldTransformationMatrix()),
                gathered.points.size(), positions.size(), gathered.indices.size(), indexCount, topology, false });
        gathered.points.insert(gathered.points.end(), positions.constData(), positions.constData() + positions.size());
        gathered.indices.insert(
            gathered.indices.end(), mesh.indices().constData(), mesh.indices().constData() + indexCount);
    }
}

bool CharactersShadow::receives(InGameScene* scene, unsigned long receiver) const
{
    // A zone file holds the floors of every scene of its zone: the floor of
    // the scene next door lies beside this one, behind the painted walls,
    // and the projection, drawn without depth test, would show a shadow laid
    // on it through them. A floor receives only where the shadow really
    // falls: some of it lies in the light's view, between its near and far
    // planes, under the texels that hold coverage. Floors behind the light
    // or out of its reach, which a projection alone would still darken with
    // a mirrored or stretched silhouette, do not.
    unsigned int texels[4] = { 0, 0, 0, 0 };
    if (!mCamera || !mCoverage.filledBounds(texels[0], texels[1], texels[2], texels[3]))
        return false;
    bool lit = false;
    const bool known = forEachLitPart(scene, receiver, texels, [&](const Polygon&) {
        lit = true;
        return false;
    });
    return lit || !known;
}

template <class Visit>
bool CharactersShadow::forEachLitPart(
    InGameScene* scene, unsigned long receiver, const unsigned int* texels, Visit visit) const
{
    // One texel more on each side: linear filtering reaches that far.
    const float side = static_cast<float>(mTextureSize);
    const float u0 = (static_cast<float>(texels[0]) - 1.0f) / side * 2.0f - 1.0f;
    const float u1 = (static_cast<float>(texels[2]) + 1.0f) / side * 2.0f - 1.0f;
    const float v0 = (static_cast<float>(texels[1]) - 1.0f) / side * 2.0f - 1.0f;
    const float v1 = (static_cast<float>(texels[3]) + 1.0f) / side * 2.0f - 1.0f;
    const float nearPlane = mCamera->nearDistance();
    const float farPlane = mCamera->farDistance();
    const KaMatrix4x4 lightClip = mCamera->projectionMatrix() * mCamera->worldTransformationMatrix().getInverseMatrix();
    const KaArray<KaIntrusivePtr<KaModel>>& receivers = scene->shadowReceivingModels();
    if (receiver >= receivers.size())
        return true;
    KaModel& model = *receivers[receiver];
    for (unsigned long m = 0; m < model.meshCount(); ++m) {
        KaMesh& mesh = model.mesh(m);
        const KaMatrix4x4 world = model.worldTransformationMatrix()
            * (mesh.matrixForced() ? mesh.forcedMatrix() : mesh.worldTransformationMatrix());
        const KaArray<KaVector3f32>& positions = mesh.positions();
        if (mesh.primitive() != GL_TRIANGLES)
            return false;
        for (unsigned long k = 0; k + 2 < mesh.indexCount(); k += 3) {
            Polygon polygon;
            for (unsigned long c = 0; c < 3; ++c) {
                const unsigned long index = mesh.index(k + c);
                if (index >= positions.size())
                    break;
                Corner& corner = polygon.corners[polygon.count++];
                corner.world = world.mult4x3(positions[index]);
                const KaVector3f32 clip = transformPoint(lightClip, corner.world, corner.w);
                corner.x = clip.x;
                corner.y = clip.y;
            }
            if (polygon.count != 3)
                continue;
            // Between the light's near and far planes, under the texels
            // that hold coverage.
            polygon = clipCorners(polygon, 0.0f, 0.0f, 1.0f, -nearPlane);
            polygon = clipCorners(polygon, 0.0f, 0.0f, -1.0f, farPlane);
            polygon = clipCorners(polygon, 1.0f, 0.0f, -u0);
            polygon = clipCorners(polygon, -1.0f, 0.0f, u1);
            polygon = clipCorners(polygon, 0.0f, 1.0f, -v0);
            polygon = clipCorners(polygon, 0.0f, -1.0f, v1);
            if (polygon.count >= 3 && !visit(polygon))
                return true;
        }
    }
    return true;
}

bool CharactersShadow::screenBounds(InGameScene* scene, const KaMatrix4x4& sceneClip, const int* viewport,
    const unsigned int* texels, int& left, int& bottom, int& right, int& top) const
{
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    bool bounded = true;
    const unsigned long receivers = scene->shadowReceivingModels().size();
    for (unsigned long i = 0; bounded && i < receivers; ++i) {
        const bool known = forEachLitPart(scene, i, texels, [&](const Polygon& polygon) {
            for (unsigned int c = 0; c < polygon.count; ++c) {
                const Corner& corner = polygon.corners[c];
                float w = 0.0f;
                const KaVector3f32 clip = transformPoint(sceneClip, corner.world, w);
                // Behind the eye: no bound from it, project everywhere.
                if (!(w > 1e-4f) || !std::isfinite(clip.x) || !std::isfinite(clip.y)) {
                    bounded = false;
                    return false;
                }
                const float x = static_cast<float>(viewport[0])
                    + (clip.x / w + 1.0f) * 0.5f * static_cast<float>(viewport[2]);
                const float y = static_cast<float>(viewport[1])
                    + (clip.y / w + 1.0f) * 0.5f * static_cast<float>(viewport[3]);
                if (!any) {
                    minX = maxX = x;
                    minY = maxY = y;
                    any = true;
                } else {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
            return true;
        });
        bounded = bounded && known;
    }
    if (!bounded)
        return false;
    if (!any) {
        left = bottom = right = top = 0;
        return true;
    }
    // A pixel more on each side, within the viewport.
    const auto clamp = [](float value, int low, int high) {
        return static_cast<int>(std::max(static_cast<float>(low), std::min(static_cast<float>(high), value)));
    };
    left = clamp(std::floor(minX) - 1.0f, viewport[0], viewport[0] + viewport[2]);
    right = clamp(std::ceil(maxX) + 1.0f, viewport[0], viewport[0] + viewport[2]);
    bottom = clamp(std::floor(minY) - 1.0f, viewport[1], viewport[1] + viewport[3]);
    top = clamp(std::ceil(maxY) + 1.0f, viewport[1], viewport[1] + viewport[3]);
    return true;
}

bool CharactersShadow::projectionRectangles(InGameScene* scene, const KaMatrix4x4& sceneClip, const int* viewport,
    std::vector<std::array<int, 4>>& rectangles) const
{
    rectangles.clear();
    for (unsigned int region = 0; region < mCoverage.regionCount(); ++region) {
        unsigned int texels[4] = { 0, 0, 0, 0 };
        if (!mCoverage.regionBounds(region, texels[0], texels[1], texels[2], texels[3]))
            continue;
        std::array<int, 4> r = { 0, 0, 0, 0 };
        if (!screenBounds(scene, sceneClip, viewport, texels, r[0], r[1], r[2], r[3]))
            return false;
        if (r[2] > r[0] && r[3] > r[1])
            rectangles.push_back(r);
    }
    // Overlapping rectangles drawn one after the other would darken their
    // common pixels twice: they are made one.
    const auto overlap = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
        return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
    };
    for (size_t i = 0; i < rectangles.size();) {
        size_t j = i + 1;
        while (j < rectangles.size() && !overlap(rectangles[i], rectangles[j]))
            ++j;
        if (j == rectangles.size()) {
            ++i;
            continue;
        }
        std::array<int, 4>& a = rectangles[i];
        const std::array<int, 4>& b = rectangles[j];
        a = { std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3]) };
        rectangles.erase(rectangles.begin() + static_cast<std::ptrdiff_t>(j));
        // The grown rectangle may now overlap one already passed.
        i = 0;
    }
    return true;
}

void CharactersShadow::drawReceivers(InGameScene* scene, const KaColor& shadowColor)
{
    const KaArray<KaIntrusivePtr<KaModel>>& receivers = scene->shadowReceivingModels();
    for (unsigned long i = 0; i < receivers.size(); ++i) {
        if (!receives(scene, i))
            continue;
        KaModel& model = *receivers[i];
        if (model.meshCount() != 0) {
            KaMesh& mesh = model.mesh(0);
            if (!mesh.material(0).texture()) {
                mesh.defaultMaterial(KaIntrusivePtr<Ka3DTexture>());
                KaMaterial material = mesh.material(0);
                material.setDiffuse(shadowColor);
                material.setShadowTexture(true);
                mesh.attachMaterial(0, material);
            }
        }
        model.draw();
    }
}

void CharactersShadow::draw(InGameScene* scene)
{
    finishTexture();
    if (!mCamera || mTextureSize == 0)
        return;
    unsigned int texLeft = 0, texBottom = 0, texRight = 0, texTop = 0;
    // No texel holds coverage: the projection would draw nothing.
    if (!mCoverage.filledBounds(texLeft, texBottom, texRight, texTop))
        return;
    KaRenderer* r = renderer.get();
    // Only the pixels where the covered texels fall on the receivers are
    // drawn: projecting over the whole floor costs a software rasteriser
    // more than the rest of the scene, for a shadow a few characters wide.
    bool bounded = false;
    if (mBounded) {
        if (KaIntrusivePtr<KaCamera> sceneCamera = scene->currentCamera()) {
            GLint viewport[4] = { 0, 0, 0, 0 };
            glGetIntegerv(GL_VIEWPORT, viewport);
            const int view[4] = { viewport[0], viewport[1], viewport[2], viewport[3] };
            const KaMatrix4x4 sceneClip
                = sceneCamera->projectionMatrix() * sceneCamera->worldTransformationMatrix().getInverseMatrix();
            bounded = projectionRectangles(scene, sceneClip, view, mRectangles);
            if (bounded && mRectangles.empty())
                return;
        }
    }
    const bool scissorWas = r->scissorEnabled();
    const int scissorX = r->scissorX(), scissorY = r->scissorY();
    const unsigned int scissorWidth = r->scissorWidth(), scissorHeight = r->scissorHeight();
    const KaColor& shadowColor = scene->shadowColor();
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    r->enableTexture();
    // The generated coordinates go through the texture matrix, which still
    // holds whatever the last picture bound loaded into it (its padding,
    // its flip): the projection needs it plain.
    Ka3DTexture::unbind();
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glEnable(GL_TEXTURE_2D);
    r->setCurrentColor(shadowColor);

    // World point -> the light's clip space -> texture space [0, 1]. Eye
    // planes are taken through the inverse of GL's model-view at this
    // call, which is the scene camera's view: the planes then act on world
    // coordinates, whatever each model's own matrix.
    KaMatrix4x4 m;
    m.translate(KaVector3f32(0.5f, 0.5f, 0.5f));
    m.scale(KaVector3f32(0.5f, 0.5f, 0.5f));
    m = m * mCamera->projectionMatrix() * mCamera->worldTransformationMatrix().getInverseMatrix();
    const GLenum coordinates[4] = { GL_S, GL_T, GL_R, GL_Q };
    for (int i = 0; i < 4; ++i) {
        const GLfloat row[4] = { m.m[i], m.m[4 + i], m.m[8 + i], m.m[12 + i] };
        glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coordinates[i], GL_EYE_PLANE, row);
    }

    // Only what lies between the light's near and far planes takes the
    // shadow: behind the light the projection would lay a mirrored
    // silhouette on a floor (one behind a painted wall, as often as not).
    // Taken, as the eye planes, through the scene camera's view.
    const GLdouble nearPlane[4] = { m.m[3], m.m[7], m.m[11], m.m[15] - mCamera->nearDistance() };
    const GLdouble farPlane[4] = { -m.m[3], -m.m[7], -m.m[11], mCamera->farDistance() - m.m[15] };
    glClipPlane(GL_CLIP_PLANE0, nearPlane);
    glClipPlane(GL_CLIP_PLANE1, farPlane);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CLIP_PLANE1);

    glBindTexture(GL_TEXTURE_2D, mTexture);
    glEnable(GL_TEXTURE_2D);
    r->setCurrentColor(shadowColor);
    if (!bounded) {
        drawReceivers(scene, shadowColor);
    } else {
        for (const std::array<int, 4>& rectangle : mRectangles) {
            int x0 = rectangle[0], y0 = rectangle[1], x1 = rectangle[2], y1 = rectangle[3];
            if (scissorWas) {
                x0 = std::max(x0, scissorX);
                y0 = std::max(y0, scissorY);
                x1 = std::min(x1, scissorX + static_cast<int>(scissorWidth));
                y1 = std::min(y1, scissorY + static_cast<int>(scissorHeight));
                if (x1 <= x0 || y1 <= y0)
                    continue;
            }
            r->setScissor(x0, y0, static_cast<unsigned int>(x1 - x0), static_cast<unsigned int>(y1 - y0));
            r->setScissorEnabled(true);
            drawReceivers(scene, shadowColor);
        }
        r->setScissor(scissorX, scissorY, scissorWidth, scissorHeight);
        r->setScissorEnabled(scissorWas);
    }

    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE1);
    r->disableTexture();
    // Texture generation would otherwise outlive the pass for whatever
    // draws next without a material to switch it off.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void CharactersShadow::drawTexture() { }

bool CharactersShadow::shadowWanted(InGameScene* scene)
{
    return scene && scene->player() && scene->shadowLight() && scene->charactersShadow();
}

void CharactersShadow::renderTexturePass(InGameScene* scene)
{
    beginTexturePass(scene);
    finishTexturePass(scene);
}

void CharactersShadow::beginTexturePass(InGameScene* scene)
{
    if (!shadowWanted(scene))
        return;
    KaRenderer* r = renderer.get();
    r->shadowMode(KaRenderer::SHADOW_TEXTURE);
    scene->charactersShadow()->beginTexture(scene);
    r->shadowMode(KaRenderer::SHADOW_NONE);
}

void CharactersShadow::wakeWorkerPass(InGameScene* scene)
{
    if (shadowWanted(scene))
        scene->charactersShadow()->wakeWorker();
}

void CharactersShadow::finishTexturePass(InGameScene* scene)
{
    // Whatever was begun is finished, even should the shadow no longer be
    // wanted: the worker must not outlive the frame's use of the meshes.
    if (scene && scene->charactersShadow())
        scene->charactersShadow()->finishTexture();
}

void CharactersShadow::renderProjectionPass(InGameScene* scene)
{
    if (!shadowWanted(scene))
        return;
    KaIntrusivePtr<KaCamera> camera = scene->currentCamera();
    if (!camera)
        return;
    KaRenderer* r = renderer.get();
    camera->apply();
    r->shadowMode(KaRenderer::SHADOW_PROJECTION);
    scene->charactersShadow()->draw(scene);
    r->shadowMode(KaRenderer::SHADOW_NONE);
    camera->restore();
}

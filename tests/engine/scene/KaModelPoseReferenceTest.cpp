// The model's pose and skinning against a plain, slow copy of the algorithm
// kept here: every bone by name, every blender's coefficient asked again,
// a fresh copy of the name for each handler call. Random skeletons,
// animations, cross-fades, forced matrices and handlers from a fixed seed;
// every matrix, position and normal must come out with the same bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KaIClock.h"
#include "engine/core/KaObject.h"
#include "engine/core/KaTimer.h"
#include "engine/scene/KaModel.h"
#include "engine/scene/KaModelAnimation.h"
#include "tests/engine/scene/KaModelBuilder.h"

namespace {

using Rng = std::mt19937;

// Installs itself as KaTimer's clock for its lifetime and lets time move only through advance.
// Each advance is followed by KaTimer::updateAll, so timers read the new time.
class ManualClock : public KaIClock {
public:
    ManualClock()
    {
        KaTimer::setClock(this);
        KaTimer::updateAll();
    }
    ~ManualClock() override { KaTimer::setClock(nullptr); }
    unsigned long long microseconds() override { return mNow; }
    void advance(unsigned long long microseconds)
    {
        mNow += microseconds;
        KaTimer::updateAll();
    }
    unsigned long long mNow = 7000000000ULL;
};

// A uniform integer from 0 to count - 1; count must be at least 1.
int pick(Rng& rng, int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); }

bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Mostly ordinary numbers; now and then one of those where a shortcut in
// the arithmetic would show: signed zeros, huge, infinite, not a number.
float number(Rng& rng, float range)
{
    // About 3% of draws are one of the seven special values.
    if (chance(rng, 0.03)) {
        const float special[] = { 0.0f, -0.0f, 1.0e30f, -1.0e30f, INFINITY, -INFINITY, NAN };
        return special[pick(rng, 7)];
    }
    return std::uniform_real_distribution<float>(-range, range)(rng);
}

KaVector3f32 vector(Rng& rng, float range)
{
    return KaVector3f32(number(rng, range), number(rng, range), number(rng, range));
}

KaQuaternion rotation(Rng& rng)
{
    // Each component lies in [-1, 1] or is special. One in five quaternions stays unnormalized, so
    // zero-length, huge and NaN rotations reach the pose.
    KaQuaternion q(number(rng, 1.0f), number(rng, 1.0f), number(rng, 1.0f), number(rng, 1.0f));
    if (chance(rng, 0.8))
        q.normalize();
    return q;
}

KaTRS transform(Rng& rng)
{
    // Seven in ten transforms keep unit scale. The rest get scales in [-2, 2] that may be zero,
    // negative or special.
    const KaVector3f32 scale = chance(rng, 0.7) ? KaVector3f32(1, 1, 1) : vector(rng, 2.0f);
    return KaTRS(vector(rng, 10.0f), rotation(rng), scale);
}

KaMatrix4x4 matrix(Rng& rng)
{
    KaMatrix4x4 m;
    // All sixteen entries are random, so the matrix need not be a transform at all.
    for (float& v : m.m)
        v = number(rng, 3.0f);
    return m;
}

// Names shared by bones and tracks (so that some match, some twice, some
// never), an empty one and one holding a NUL.
KaString boneName(Rng& rng)
{
    // Eight plain names, among them an empty one and ARM, which differs from arm only in case.
    static const char* const names[] = { "root", "arm", "leg", "Bip01 Head", "", "tail", "ARM", "spine" };
    // About one draw in twelve is the four-byte name with a NUL inside, built with its length so
    // the byte after the NUL is kept.
    if (chance(rng, 0.08))
        return KaString("ar\0m", 4);
    return KaString(names[pick(rng, 8)]);
}

KaIntrusivePtr<KaModelAnimation> animation(Rng& rng)
{
    KaIntrusivePtr<KaModelAnimation> a(new KaModelAnimation());
    // Half keyed, half table; 0 to 11 tracks, 1 to 20 frames, and 30 fps nine times in ten.
    const bool keyed = chance(rng, 0.5);
    const unsigned int tracks = static_cast<unsigned int>(pick(rng, 12));
    const unsigned int frames = 1 + static_cast<unsigned int>(pick(rng, 20));
    a->setKeyed(keyed);
    a->setFrameRate(chance(rng, 0.9) ? 30.0f : 7.5f);
    if (keyed) {
        a->setFrameCount(frames);
        a->resizeNMOArrays(tracks);
    } else {
        // A table animation is given no frame count here.
        a->resizeFBXArrays(tracks);
    }
    for (unsigned int t = 0; t < tracks; ++t) {
        a->setBoneName(t, boneName(rng));
        // A table track may be shorter than the first: the identity past it.
        const int keys = pick(rng, keyed ? 5 : static_cast<int>(frames) + 1);
        for (int k = 0; k < keys; ++k) {
            // Keys out of order and past the end are kept as they come.
            const float frame = keyed ? std::uniform_real_distribution<float>(0.0f, frames + 3.0f)(rng)
                                      : static_cast<float>(chance(rng, 0.8) ? k : pick(rng, static_cast<int>(frames)));
            KaVector3f32 t3 = vector(rng, 10.0f);
            KaQuaternion q = rotation(rng);
            // Each key sets a translation and a rotation at the same frame.
            a->setTranslation(t, frame, t3);
            a->setRotation(t, frame, q);
        }
    }
    return a;
}

// Two of these are connected to each model, and two more stand for them in
// the reference. What each does is decided from the name's text and the
// seed, so that the model's handler and its stand-in do the same.
struct Handler {
    bool onBone(KaString& name, KaMatrix4x4& m)
    {
        // Built with the length, so a NUL inside the name is kept.
        const std::string text(name.c_str(), name.length());
        seen.push_back(text);
        const unsigned int h = static_cast<unsigned int>(std::hash<std::string>()(text)) ^ seed;
        if (h % 3 == 0)
            m[3][0] += 1.5f;
        if (h % 5 == 1)
            m.rotate(KaQuaternion(0.0f, 0.38268343f, 0.0f, 0.92387953f));
        // What it does to its copy of the name stays with it.
        if (h % 4 == 2)
            name += "~";
        else if (h % 7 == 3)
            name = "renamed";
        if (h % 11 == 4 && forceOnce) {
            forceOnce = false;
            KaMatrix4x4 forced = m;
            forced[3][1] += 2.0f;
            if (model)
                model->forceMatrix(forced);
            else {
                *forcedFlag = true;
                *forcedMatrix = forced;
            }
        }
        return h % 6 == 5;
    }
    unsigned int seed = 0;
    bool forceOnce = false;
    // The model forced for the real handler, the reference's state for its
    // stand-in.
    KaModel* model = nullptr;
    bool* forcedFlag = nullptr;
    KaMatrix4x4* forcedMatrix = nullptr;
    // The text of every name passed in this frame, compared between the pair.
    std::vector<std::string> seen;
};

// ---------------------------------------------------------------------------
// The reference: the algorithm as it was written first.

struct Blend {
    // An animation the model blends towards, with its coefficient as read before the update.
    KaModelAnimation* animation;
    float coefficient;
};

struct Reference {
    // One matrix per bone: the posed matrix, later multiplied by its inverse bind matrix.
    std::vector<KaMatrix4x4> bones;
    // One weighted sum per weight list, filled only when skinningMade.
    std::vector<KaMatrix4x4> skinning;
    bool skinningMade = false;
    KaModelAnimation* current = nullptr;
    std::vector<Blend> blends;
    // Set by a forced matrix and used up by the next bone posed.
    bool forced = false;
    KaMatrix4x4 forcedMatrix;
    Handler handlers[2];
};

// handled: whether the model has its handlers connected.
void referencePose(const KaModel& model, Reference& r, bool handled)
{
    // s is the default matrix with its first diagonal entry negated. Applied twice it gives the
    // default back, so s * r.bones[b.parent] below recovers the parent's world matrix from the
    // stored s * world.
    KaMatrix4x4 s;
    s[0][0] = -1.0f;
    const unsigned long boneCount = model.bones().size();
    r.bones.assign(boneCount, KaMatrix4x4());
    for (unsigned long i = 0; i < boneCount; ++i) {
        // Starts from the current animation's track for this bone, or the bone's bind transform.
        KaTRS t = KaBoneByName(model, r.current, i);
        // Blenders are walked in order. Below 1 the coefficient lerps t towards that animation's
        // pose. At 1 or above, the blender becomes the current animation, is erased, and t
        // restarts from its pose; j stays put for the one that slides in. This settling happens on
        // the first bone, so later bones, and the checks after update, see the new current
        // animation and the shorter list.
        for (size_t j = 0; j < r.blends.size();) {
            const float c = r.blends[j].coefficient;
            if (c < 1.0f) {
                t = t.lerp(KaBoneByName(model, r.blends[j].animation, i), c);
                ++j;
                continue;
            }
            r.current = r.blends[j].animation;
            r.blends.erase(r.blends.begin() + static_cast<long>(j));
            t = KaBoneByName(model, r.current, i);
        }
        KaMatrix4x4 local;
        // A forced matrix replaces this bone's local transform, mirrored by s, and is used once.
        if (r.forced) {
            local = s * r.forcedMatrix;
            r.forced = false;
        } else {
            local.fromTRS(t);
        }
        const KaModel::bone& b = model.bones()[i];
        KaMatrix4x4 world;
        // Roots, one-bone models, and parents at or after the bone itself are posed alone with the
        // model's root rotation. buildSkeleton's kind 7 makes such parents.
        if (b.parent == KaModel::mNoParent || boneCount < 2 || b.parent >= i) {
            world = local;
            world.rotate(model.rootRotation());
        } else {
            // A child: the parent's world matrix times its own local one.
            world = s * r.bones[b.parent] * local;
        }
        r.bones[i] = s * world;
        // One copy of the name a bone, handed to each handler in turn until
        // one says it handled the bone.
        KaString copy = b.name;
        for (Handler& h : r.handlers) {
            // With no handlers connected the loop stops at once.
            if (!handled || h.onBone(copy, r.bones[i]))
                break;
        }
    }

    const unsigned long inverseCount = model.inverseBindMatrices().size();
    // Only bones that have an inverse bind matrix are multiplied by one; extra matrices on either
    // side are left out.
    for (unsigned long i = 0; i < boneCount && i < inverseCount; ++i)
        r.bones[i] = r.bones[i] * model.inverseBindMatrices()[i];

    const unsigned long weightCount = model.weights().size();
    // Self-skinning models and models without weight lists make no skinning matrices this update.
    r.skinningMade = (model.flags() & KaModel::mSelfSkinningFlag) == 0 && weightCount != 0;
    r.skinning.assign(weightCount, KaMatrix4x4());
    if (!r.skinningMade)
        return;
    // Each skinning matrix is the weighted sum of its list's bone matrices, entry by entry, and
    // bones past the skeleton are skipped. Weights 0.5 and 0.25 on bones 1 and 3 give 0.5 *
    // bones[1] + 0.25 * bones[3]. An empty list gives the zero matrix.
    for (unsigned long k = 0; k < weightCount; ++k) {
        float* out = r.skinning[k].m;
        std::memset(out, 0, sizeof(r.skinning[k].m));
        const KaArray<KaModel::weightElement>& list = model.weights()[k];
        for (unsigned long e = 0; e < list.size(); ++e) {
            if (list[e].bone >= boneCount)
                continue;
            for (int x = 0; x < 16; ++x)
                out[x] += list[e].weight * r.bones[list[e].bone].m[x];
        }
    }
}

KaVector3f32 referencePoint(const KaMatrix4x4& matrix, const KaVector3f32& v)
{
    // The linear part is read from m[0..10] by columns, and m[12..14] add the translation.
    const float* m = matrix.m;
    return KaVector3f32(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
               m[2] * v.x + m[6] * v.y + m[10] * v.z)
        + KaVector3f32(m[12], m[13], m[14]);
}

KaVector3f32 referenceVector(const KaMatrix4x4& matrix, const KaVector3f32& v)
{
    // The same linear part as referencePoint without the translation, for normals.
    const float* m = matrix.m;
    return KaVector3f32(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
        m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// A mesh skinned by its own matrix indices (one bone or one weighted sum).
void referenceMesh(const KaMesh& mesh, const std::vector<KaMatrix4x4>& bones, const std::vector<KaMatrix4x4>& skinning,
    std::vector<KaVector3f32>& positions, std::vector<KaVector3f32>& normals)
{
    // An index below the bone count picks a bone matrix, the next skinning.size() indices pick a
    // skinning matrix, and anything past both uses the identity. With 5 bones and 3 skinning
    // matrices, index 6 is skinning[1] and index 9 the identity.
    const KaMatrix4x4 identity;
    positions.resize(mesh.vertexCount());
    normals.resize(mesh.normalCount());
    // Normals are transformed only for vertices that have one; extra normal slots keep their
    // default value.
    const unsigned long normalCount = std::min(mesh.normalCount(), mesh.vertexCount());
    for (unsigned long v = 0; v < mesh.vertexCount(); ++v) {
        const unsigned long j = mesh.matrixIndex(v);
        const KaMatrix4x4* m = &identity;
        if (j < bones.size())
            m = &bones[j];
        else if (j - bones.size() < skinning.size())
            m = &skinning[j - bones.size()];
        positions[v] = referencePoint(*m, mesh.positions()[v]);
        if (v < normalCount)
            normals[v] = referenceVector(*m, mesh.normals()[v]);
    }
}

// A self-skinning model's mesh: the weight lists' bones applied one by one.
void referenceSelfSkinned(const KaModel& model, const KaMesh& mesh, const std::vector<KaMatrix4x4>& bones,
    std::vector<KaVector3f32>& positions, std::vector<KaVector3f32>& normals)
{
    const unsigned long count = mesh.vertexCount();
    positions.resize(count);
    normals.resize(count);
    // Positions and normals get one entry per vertex; a vertex without a normal uses the zero
    // vector.
    for (unsigned long v = 0; v < count; ++v) {
        const KaVector3f32 source = mesh.positions()[v];
        const KaVector3f32 normal = v < mesh.normalCount() ? mesh.normals()[v] : KaVector3f32();
        const unsigned long m = mesh.matrixIndex(v);
        KaVector3f32 position = source;
        KaVector3f32 skinned = normal;
        // One bone transforms the vertex directly. A weight list sums each valid bone's result
        // scaled by its weight. Past both, the source is kept.
        if (m < bones.size()) {
            position = referencePoint(bones[m], source);
            skinned = referenceVector(bones[m], normal);
        } else if (m - bones.size() < model.weights().size()) {
            const KaArray<KaModel::weightElement>& list = model.weights()[m - bones.size()];
            position = KaVector3f32();
            skinned = KaVector3f32();
            for (unsigned long e = 0; e < list.size(); ++e) {
                if (list[e].bone >= bones.size())
                    continue;
                const KaMatrix4x4& b = bones[list[e].bone];
                position += referencePoint(b, source) * list[e].weight;
                skinned += referenceVector(b, normal) * list[e].weight;
            }
        }
        // Every normal is normalized, including those of a single bone and of an untouched vertex.
        skinned.normalize();
        positions[v] = position;
        normals[v] = skinned;
    }
}

// ---------------------------------------------------------------------------
// Comparisons, bit for bit. A NaN's sign and payload are left out: they
// depend on the order in which the compiler takes the operands of one
// product, not on the algorithm.

bool sameBits(const float* a, const float* b, size_t count)
{
    // Equal bits pass, so +0 and -0 count as different; two NaNs pass whatever their bits.
    for (size_t k = 0; k < count; ++k) {
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0 && !(std::isnan(a[k]) && std::isnan(b[k])))
            return false;
    }
    return true;
}

// On a mismatch, prints all sixteen entries as got/expected pairs and goes on to the next matrix.
void expectSameMatrices(const KaArray<KaMatrix4x4>& got, const std::vector<KaMatrix4x4>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (sameBits(got[i].m, expected[i].m, 16))
            continue;
        std::string values;
        for (int k = 0; k < 16; ++k)
            values += " " + std::to_string(got[i].m[k]) + "/" + std::to_string(expected[i].m[k]);
        ADD_FAILURE() << what << " " << i << ":" << values;
    }
}

void expectSameVectors(const KaArray<KaVector3f32>& got, const std::vector<KaVector3f32>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(sameBits(&got.constData()[i].x, &expected[i].x, 3))
            << what << " " << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z << " against "
            << expected[i].x << " " << expected[i].y << " " << expected[i].z;
}

// ---------------------------------------------------------------------------
// One random case: a model, its animations, and a few frames of changes.

class PoseCase {
public:
    // Draws from one seed in a fixed order: skeleton, four animations, two handler seeds, then
    // whether handlers connect. Changing that order changes every case.
    explicit PoseCase(unsigned int seed)
        : mRng(seed)
    {
        buildSkeleton();
        for (int a = 0; a < 4; ++a)
            mAnimations.push_back(animation(mRng));
        for (int h = 0; h < 2; ++h) {
            const unsigned int handlerSeed = static_cast<unsigned int>(mRng());
            mHandlers[h].seed = handlerSeed;
            mHandlers[h].model = mModel.get();
            mReference.handlers[h].seed = handlerSeed;
            mReference.handlers[h].forcedFlag = &mReference.forced;
            mReference.handlers[h].forcedMatrix = &mReference.forcedMatrix;
        }
        // A model without handlers poses as well.
        if (chance(mRng, 0.85)) {
            mModel->onBonesUpdate().add(&mHandlers[0], &Handler::onBone);
            mModel->onBonesUpdate().add(&mHandlers[1], &Handler::onBone);
            mHandled = true;
        }
    }

    // Disconnects the handlers, which are members and go away with the case.
    ~PoseCase()
    {
        if (mHandled) {
            mModel->onBonesUpdate().remove(&mHandlers[0], &Handler::onBone);
            mModel->onBonesUpdate().remove(&mHandlers[1], &Handler::onBone);
        }
    }

    // The order matters: random changes, then a snapshot of the current animation and blenders
    // before update settles them, then the reference pose, then the model's update and the
    // comparisons.
    void frame(ManualClock& clock)
    {
        change(clock);
        // What the model holds now, before its update changes it.
        mReference.current = mModel->anim().get();
        mReference.blends.clear();
        for (unsigned long j = 0; j < mModel->bonesBlenderCount(); ++j) {
            const KaModel::bonesBlender* b = mModel->bonesBlenderAt(j);
            // coefficient() is read before update; the reference blends with that value.
            mReference.blends.push_back(Blend { b->animation.get(), b->coefficient() });
        }
        for (int h = 0; h < 2; ++h) {
            const bool force = chance(mRng, 0.3);
            mHandlers[h].forceOnce = force;
            mReference.handlers[h].forceOnce = force;
            mHandlers[h].seen.clear();
            mReference.handlers[h].seen.clear();
        }
        const KaModel& posed = *mModel;
        // With no bones the model is updated but nothing is compared.
        if (posed.bones().size() == 0) {
            mModel->update();
            return;
        }
        referencePose(posed, mReference, mHandled);
        mModel->update();

        // All of these must match bit for bit: bone matrices, then skinning matrices when made,
        // then the settled animation and blenders, then the names each handler saw.
        expectSameMatrices(posed.boneMatrices(), mReference.bones, "bone matrix");
        if (mReference.skinningMade)
            expectSameMatrices(posed.skinningMatrices(), mReference.skinning, "skinning matrix");
        EXPECT_EQ(mModel->anim().get(), mReference.current);
        ASSERT_EQ(mModel->bonesBlenderCount(), mReference.blends.size());
        for (size_t j = 0; j < mReference.blends.size(); ++j)
            EXPECT_EQ(mModel->bonesBlenderAt(j)->animation.get(), mReference.blends[j].animation);
        for (int h = 0; h < 2; ++h)
            EXPECT_EQ(mHandlers[h].seen, mReference.handlers[h].seen) << "handler " << h;

        const bool selfSkinning = (posed.flags() & KaModel::mSelfSkinningFlag) != 0;
        std::vector<KaMatrix4x4> skinning;
        if (mReference.skinningMade) {
            skinning = mReference.skinning;
        } else {
            // Not made this update: the meshes read what the model holds.
            for (unsigned long k = 0; k < posed.skinningMatrices().size(); ++k)
                skinning.push_back(posed.skinningMatrices()[k]);
        }
        for (unsigned long m = 0; m < posed.meshCount(); ++m) {
            KaMesh& mesh = mModel->mesh(m);
            if (!mesh.visible())
                continue;
            std::vector<KaVector3f32> positions;
            std::vector<KaVector3f32> normals;
            // Self-skinning applies only with two or more bones; otherwise meshes are skinned by
            // matrix index.
            if (!selfSkinning || mReference.bones.size() < 2)
                referenceMesh(mesh, mReference.bones, skinning, positions, normals);
            else
                referenceSelfSkinned(posed, mesh, mReference.bones, positions, normals);
            expectSameVectors(mesh.updatedPositions(), positions, "position");
            expectSameVectors(mesh.updatedNormals(), normals, "normal");
        }
    }

private:
    void buildSkeleton()
    {
        // 0 to 29 bones. Kinds 0-6 pick an earlier parent (none for bone 0). Kind 7 picks a parent
        // from i to i + 2, so the bone points at itself or ahead. Kinds 8-9 give no parent.
        const int bones = pick(mRng, 30);
        for (int i = 0; i < bones; ++i) {
            uint16_t parent = KaModel::mNoParent;
            const int kind = pick(mRng, 10);
            if (kind < 7 && i > 0)
                parent = static_cast<uint16_t>(pick(mRng, i));
            else if (kind == 7)
                parent = static_cast<uint16_t>(i + pick(mRng, 3));
            const KaString name = boneName(mRng);
            KaAddBone(*mModel, "", parent, transform(mRng), matrix(mRng));
            // The name is set afterwards because KaAddBone takes a const char*, which cannot carry
            // the bytes after a NUL.
            mModel->bones()[static_cast<unsigned long>(i)].name = name;
        }
        // Fewer or more inverse bind matrices than bones, or none.
        if (chance(mRng, 0.2))
            mModel->inverseBindMatrices().resize(static_cast<unsigned long>(pick(mRng, bones + 3)));
        // 0 to 7 weight lists of 0 to 3 elements. Bone indices go up to bones + 1, so some point
        // past the skeleton, and weights may be special.
        const int lists = pick(mRng, 8);
        for (int k = 0; k < lists; ++k) {
            KaArray<KaModel::weightElement> list;
            const int elements = pick(mRng, 4);
            for (int e = 0; e < elements; ++e)
                list.pushBack(
                    KaModel::weightElement { number(mRng, 1.0f), static_cast<uint16_t>(pick(mRng, bones + 2)) });
            mModel->weights().pushBack(list);
        }
        // Three models in ten are self-skinning.
        if (chance(mRng, 0.3))
            mModel->setFlags(KaModel::mSelfSkinningFlag);
        mModel->setRootRotation(rotation(mRng));
        const int meshes = pick(mRng, 3);
        for (int m = 0; m < meshes; ++m) {
            KaMeshShape shape;
            shape.name = "mesh" + std::to_string(m);
            shape.vertices = static_cast<unsigned int>(3 + pick(mRng, 20));
            // Indices below the bones, into the weight lists, and past both.
            shape.matrices = static_cast<unsigned int>(1 + pick(mRng, bones + lists + 3));
            KaMesh mesh = KaMakeMesh(shape);
            for (unsigned int v = 0; v < shape.vertices; ++v) {
                // Random positions and normals replace the builder's, so special values reach the
                // skinning too.
                mesh.setVertex(v, vector(mRng, 5.0f));
                mesh.setNormal(v, vector(mRng, 1.0f));
            }
            // One mesh in ten is hidden, and the checks skip it.
            mesh.setVisible(chance(mRng, 0.9));
            mModel->addMesh(mesh);
        }
    }

    // The random changes between two updates.
    void change(ManualClock& clock)
    {
        // Up to 0.4 s of clock time passes, and each animation is stepped on its own to a random 0
        // to 2999 ms.
        clock.advance(static_cast<unsigned long long>(pick(mRng, 400000)));
        for (KaIntrusivePtr<KaModelAnimation>& a : mAnimations)
            a->update(static_cast<double>(pick(mRng, 3000)));
        KaIntrusivePtr<KaModelAnimation>& a = mAnimations[static_cast<size_t>(pick(mRng, 4))];
        // Nine outcomes: set, blend (two chances), maybe remove, force, rename a bone, rename a
        // track, and nothing for the last two.
        switch (pick(mRng, 9)) {
        case 0:
            mModel->setAnim(a, chance(mRng, 0.5));
            break;
        case 1:
        case 2: {
            // Cross-fades that end at once, soon, or last.
            const float durations[] = { 0.0f, -1.0f, 0.2f, 0.5f, 3.0f };
            mModel->blendAnim(a, durations[pick(mRng, 5)], chance(mRng, 0.5));
            break;
        }
        case 3:
            if (chance(mRng, 0.3))
                mModel->removeAnim();
            break;
        case 4: {
            KaMatrix4x4 forced = matrix(mRng);
            mModel->forceMatrix(forced);
            // The reference uses this matrix for the first bone it poses.
            mReference.forced = true;
            mReference.forcedMatrix = forced;
            break;
        }
        case 5:
            if (mModel->bones().size() != 0)
                mModel->bones()[static_cast<unsigned long>(pick(mRng, static_cast<int>(mModel->bones().size())))].name
                    = boneName(mRng);
            break;
        case 6:
            // Track renames change which bones find a track by name.
            if (a->trackCount() != 0)
                a->setBoneName(
                    static_cast<unsigned int>(pick(mRng, static_cast<int>(a->trackCount()))), boneName(mRng));
            break;
        default:
            break;
        }
    }

    Rng mRng;
    // Each case owns its model, and its real handlers point at it.
    KaIntrusivePtr<KaModel> mModel { new KaModel() };
    std::vector<KaIntrusivePtr<KaModelAnimation>> mAnimations;
    Handler mHandlers[2];
    bool mHandled = false;
    Reference mReference;
};

} // namespace

TEST(KaModelPoseReference, RandomModelsPoseAndSkinAsTheReference)
{
    ManualClock clock;
    // 300 seeds of 8 frames each, on one clock that keeps running from case to case.
    for (unsigned int seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        {
            PoseCase pose(seed);
            for (int f = 0; f < 8; ++f) {
                SCOPED_TRACE(testing::Message() << "frame " << f);
                pose.frame(clock);
                // Stops at the first failing frame, and below at the first failing seed, so one
                // fault does not flood the output.
                if (testing::Test::HasFailure())
                    break;
            }
        }
        KaObject::deleteNow();
        if (testing::Test::HasFailure())
            break;
    }
}

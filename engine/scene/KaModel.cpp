/*
 * Loads, poses, skins and draws a boned model. read parses a tagged binary layout (KAMD header,
 * SKEL bones, meshes, WEIG weight lists), checking every count against the bytes left before
 * allocating, and empties the model on any refusal. Each frame update poses the bones from the
 * current animation cross-faded through the bone blenders, applies the inverse bind matrices,
 * builds one skinning matrix per weight list, then skins or updates each visible mesh and morphs
 * it through the mesh blenders. mBoneMatrices, written by poseBones and read by every later step,
 * is the state they share; draw only sends the world matrix and draws the meshes, so update comes
 * first.
 */
#include "engine/scene/KaModel.h"

#include <cmath>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaZLibStream.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/maths/KaMaths.h"
#include "engine/scene/KaModelAnimationLink.h"

namespace {

// Every bit set; passed as the repeat count when an animation should repeat, where 1 means play
// once.
const uint32_t mAllBits = 4294967295u;

// Smallest bone record: name length, parent, TRS (no name bytes, no
// matrix).
const unsigned long long smallestBoneBytes = 4 + 4 + 40;
// The inverse bind matrix of a bone, sixteen floats; present only when the self-skinning flag is
// clear.
const unsigned long long matrixBytes = 64;
// Smallest mesh record: tag, five counts, name length and the seven tags of
// a mesh without texture coordinates or colours.
const unsigned long long smallestMeshBytes = 4 + 5 * 4 + 4 + 7 * 4;

// True only when all four bytes arrived.
bool readU32(KaStream& stream, unsigned int& value) { return stream.read(value) == 4; }

// Writes the four tag bytes alone, with no terminator, matching what loadAndCheckString reads
// back.
bool writeTag(KaStream& stream, const char* tag) { return stream.writeData(tag, 4) == 4; }

// A default matrix with element [0][0] set to -1; poseBones multiplies by it on the left of each
// bone's matrix.
KaMatrix4x4 mirrorX()
{
    KaMatrix4x4 s;
    s[0][0] = -1.0f;
    return s;
}

// out += weight x matrix, element by element.
inline void addWeighted(float* out, const float* matrix, float weight)
{
    for (int k = 0; k < 16; ++k)
        out[k] += weight * matrix[k];
}

// Reads m as sixteen floats with the translation in elements 12 to 14, applying the matrix to a
// point with w = 1.
inline KaVector3f32 transformPoint(const float* m, const KaVector3f32& v)
{
    return KaVector3f32(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
        m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
}

// The same product with w = 0: translation is ignored, as normals need; the result is not
// renormalized here.
inline KaVector3f32 transformVector(const float* m, const KaVector3f32& v)
{
    return KaVector3f32(
        m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z, m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

} // namespace

// target stays 0 with hasTarget false until blendMesh finds a mesh whose name matches.
KaModel::meshBlender::meshBlender()
    : name()
    , target(0)
    , hasTarget(false)
    , timer()
    , duration(0.0f)
{
}

KaModel::meshBlender::~meshBlender() = default;

float KaModel::meshBlender::coefficient() const
{
    // A zero or negative duration is over at once (no division by zero).
    if (!(duration > 0.0f))
        return 1.0f;
    // The timer counts microseconds, turned into seconds before dividing: 250000 elapsed over a
    // duration of 0.5 gives 0.5, and anything past the duration clamps to 1.
    const double c = timer.getTimeFromStart() / 1000000.0 / duration;
    return c < 1.0 ? static_cast<float>(c) : 1.0f;
}

KaModel::bonesBlender::bonesBlender()
    : animation()
    , timer()
    , duration(0.0f)
{
}

KaModel::bonesBlender::~bonesBlender() = default;

// Same rule as the mesh blender's: 1 means the fade is over, and a non-positive duration ends it
// at once.
float KaModel::bonesBlender::coefficient() const
{
    if (!(duration > 0.0f))
        return 1.0f;
    const double c = timer.getTimeFromStart() / 1000000.0 / duration;
    return c < 1.0 ? static_cast<float>(c) : 1.0f;
}

KaModel::KaModel()
    : Ka3DObject2()
    , KaResource()
    , mWeights()
    , mSkinningMatrices()
    , mDrawNormals(false)
    , mBones()
    , mRootRotation(0.0f, 0.0f, 0.0f, 1.0f)
    , mBoneMatrices()
    , mInverseBindMatrices()
    , mOnBonesUpdate()
    , mMeshBlenders()
    , mBonesBlenders()
    , mMatrixForced(false)
    , mForcedMatrix()
    , mTextureFolder()
    , mMeshes()
    , mEnableLights(false)
    , mFlags(0)
    , mAnim()
    , mVertexAnim()
{
    // Both handles are registered with KaModelAnimationLink::releaseLater before anything is
    // assigned to them, as every blender's handle and the temporary in poseBones are too.
    KaModelAnimationLink::releaseLater(mAnim);
    KaModelAnimationLink::releaseLater(mVertexAnim);
    create();
}

KaModel::~KaModel()
{
    destroy();
    mAnim = nullptr;
    mVertexAnim = nullptr;
}

// Resets only the flags and handles; the arrays are emptied by destroy, which is why every reload
// calls destroy and then create.
void KaModel::create()
{
    mDrawNormals = false;
    mAnim = nullptr;
    mVertexAnim = nullptr;
    mMatrixForced = false;
    mFlags = 0;
}

void KaModel::clearBonesBlenders()
{
    // The list is emptied before the blenders go: releasing an animation may
    // run code that looks at this model.
    KaArray<bonesBlender*> blenders = mBonesBlenders;
    mBonesBlenders.clear();
    for (unsigned long i = 0; i < blenders.size(); ++i)
        delete blenders[i];
}

void KaModel::clearMeshBlenders()
{
    // Unlike the bone blenders, these are deleted before the list is cleared, since deleting a
    // mesh blender releases no animation.
    for (unsigned long i = 0; i < mMeshBlenders.size(); ++i)
        delete mMeshBlenders[i];
    mMeshBlenders.clear();
}

// Leaves mTextureFolder, mEnableLights, mRootRotation, mForcedMatrix and the bone-update handlers
// as they are, so settings made before a load carry over.
void KaModel::destroy()
{
    mWeights.clear();
    mSkinningMatrices.clear();
    resizeMeshes(0);
    mBones.clear();
    dropTrackMaps();
    mHandedNames.clear();
    mBoneMatrices.clear();
    mInverseBindMatrices.clear();
    clearMeshBlenders();
    clearBonesBlenders();
}

// The model owns its meshes: shrinking from 3 to 1 deletes meshes 1 and 2, growing appends freshly
// made empty meshes.
void KaModel::resizeMeshes(unsigned long count)
{
    const unsigned long old = mMeshes.size();
    for (unsigned long i = count; i < old; ++i)
        delete mMeshes[i];
    if (count < old) {
        mMeshes.resize(count);
        return;
    }
    mMeshes.resize(count);
    for (unsigned long i = old; i < count; ++i)
        mMeshes[i] = new KaMesh();
}

// ---------------------------------------------------------------------------
// Reading and writing

int KaModel::checkFileType(KaStream& stream)
{
    // Gives 1 for a model, 2 for an animation, 0 otherwise, with the stream rewound to its start
    // in every case.
    stream.setMode(KaStream::Binary);
    stream.seek(0);
    int type = 0;
    if (loadAndCheckString(stream, "KAMD")) {
        type = 1;
    } else {
        stream.seek(0);
        if (loadAndCheckString(stream, "KAAN"))
            type = 2;
    }
    stream.seek(0);
    return type;
}

// Consumes four bytes even on a mismatch, so callers that try another tag seek back first.
bool KaModel::loadAndCheckString(KaStream& stream, const char* tag)
{
    char bytes[4];
    if (stream.readData(bytes, 4) != 4)
        return false;
    return std::memcmp(bytes, tag, 4) == 0;
}

// Both alignment helpers defer to KaMaterial's, so models and materials pad their strings alike.
bool KaModel::loadAlign(KaStream& stream) { return KaMaterial::loadAlign(stream); }

bool KaModel::saveAlign(KaStream& stream) { return KaMaterial::saveAlign(stream); }

namespace {

// The file load(path) is reading on this thread, for the refusals of the
// stream reader to name; null while a model is read from a stream alone.
thread_local const KaPath* tReadingFile = nullptr;

// Sets tReadingFile for its lifetime and restores the previous value, so a nested load names its
// own file while it runs and the outer file afterwards.
class ReadingFile {
public:
    explicit ReadingFile(const KaPath& path)
        : mPrevious(tReadingFile)
    {
        tReadingFile = &path;
    }
    ~ReadingFile() { tReadingFile = mPrevious; }
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

private:
    const KaPath* mPrevious;
};

// Prints "[KaModel::load] <what>", with the path of the file being read.
void refuse(const char* what)
{
    // With no file being read, only the reason is printed.
    if (!tReadingFile)
        KaPrintf("[KaModel::load] %s\n", what);
    else
        KaPrintf("[KaModel::load] %s File : %s\n", what, tReadingFile->c_str());
}

} // namespace

// A KAZ0 prefix means the rest of the file is zlib-compressed; if the inflater cannot open, the
// model is emptied and false returned. Otherwise the file is rewound and read as it is. The guard
// lives to the end, so every refusal names path.
bool KaModel::load(const KaPath& path)
{
    KaFile file(path, KaFileSystem::Read);
    if (!file.isOpened()) {
        KaPrintf("[KaModel::load] Can't open file : %s.\n", path.c_str());
        return false;
    }
    file.setMode(KaStream::Binary);
    const ReadingFile reading(path);
    bool loaded = false;
    if (loadAndCheckString(file, "KAZ0")) {
        KaZLibStream inflated;
        if (inflated.open(file)) {
            loaded = load(inflated);
        } else {
            destroy();
            create();
        }
    } else {
        file.seek(0);
        loaded = load(file);
    }
    return loaded;
}

bool KaModel::load(KaStream& stream)
{
    if (read(stream))
        return true;
    // Half a model is worse than none: callers test the result, but a model
    // drawn anyway must not show garbage or index past its arrays.
    destroy();
    create();
    return false;
}

// Clears the model first, so any early false leaves a model holding only what was read so far,
// which load then empties.
bool KaModel::read(KaStream& stream)
{
    destroy();
    create();
    stream.setMode(KaStream::Binary);

    if (!loadAndCheckString(stream, "KAMD")) {
        refuse("Unknown format.");
        return false;
    }
    unsigned int version = 0;
    // Version 11 has no flags field, so flags stays 0 and the bones carry their matrices.
    if (!readU32(stream, version) || (version != 11 && version != 13)) {
        refuse("Unsupported version.");
        return false;
    }
    unsigned int meshCount = 0;
    unsigned int weightCount = 0;
    unsigned int boneCount = 0;
    unsigned int flags = 0;
    if (!readU32(stream, meshCount) || !readU32(stream, weightCount) || !readU32(stream, boneCount)
        || (version == 13 && !readU32(stream, flags))) {
        refuse("Unable to find skeleton.");
        return false;
    }
    const bool withMatrices = (flags & mSelfSkinningFlag) == 0;
    // Nothing is allocated for more records than the rest of the stream
    // could hold, even at their smallest.
    const unsigned long long left = stream.remainingBytes();
    // The product is formed in 64 bits, so no 32-bit count can overflow it: 10 bones with matrices
    // need at least 10 x (48 + 64) = 1120 bytes.
    const unsigned long long boneBytes = boneCount * (smallestBoneBytes + (withMatrices ? matrixBytes : 0));
    // A bone count above mNoParent is refused, so no bone index can equal the marker that means no
    // parent.
    if (boneCount > mNoParent || boneBytes > left) {
        refuse("Unable to find skeleton.");
        return false;
    }
    // left - boneBytes cannot wrap, since boneBytes <= left was checked above; the same holds for
    // the next subtraction.
    if (meshCount * smallestMeshBytes > left - boneBytes) {
        refuse("Error on meshes loading.");
        return false;
    }
    // Four bytes for the WEIG tag and at least four (a count) per weight list.
    if (4ull + weightCount * 4ull > left - boneBytes - meshCount * smallestMeshBytes) {
        refuse("Unable to load weight.");
        return false;
    }
    mFlags = flags;

    if (!loadAndCheckString(stream, "SKEL")) {
        refuse("Unable to find skeleton.");
        return false;
    }
    // The inverse bind matrices are sized even when the file carries none; they then stay
    // default-constructed and skinOffset hands those out.
    mBones.resize(boneCount);
    mInverseBindMatrices.resize(boneCount);
    for (unsigned int i = 0; i < boneCount; ++i) {
        bone& b = mBones[i];
        unsigned int parent = 0;
        if (!KaString::deserialize(stream, b.name) || !loadAlign(stream) || !readU32(stream, parent)
            || !KaTRS::deserialize(stream, b.bindTransform)
            || (withMatrices && !KaMatrix4x4::deserialize(stream, mInverseBindMatrices[i]))) {
            refuse("Unable to find skeleton.");
            return false;
        }
        // Parents come first: anything else would make update read a bone
        // matrix that is not computed yet, or loop.
        b.parent = static_cast<uint16_t>(parent & 0xFFFFu);
        if (b.parent != mNoParent && b.parent >= i) {
            refuse("Unable to find skeleton.");
            return false;
        }
    }

    // A file without bones gets one default bone at the end, which matrix
    // indices and weights may name.
    const unsigned int boneLimit = boneCount != 0 ? boneCount : 1;
    // A mesh's matrix index names a bone when below boneLimit and weight list (index - boneLimit)
    // above it: with 4 bones and 6 lists the limit is 10, and index 5 means list 1.
    const unsigned long matrixLimit = static_cast<unsigned long>(boneLimit) + weightCount;
    resizeMeshes(meshCount);
    for (unsigned int m = 0; m < meshCount; ++m) {
        KaMesh& mesh = *mMeshes[m];
        bool ok = KaMesh::deserialize(stream, mesh, mTextureFolder, mEnableLights);
        // For a mesh with materials, the per-material face counts must add up to a third of its
        // index count, three indices per triangle.
        if (ok && mesh.materialCount() != 0) {
            unsigned long long faces = 0;
            for (unsigned long k = 0; k < mesh.facesPerMaterialCount(); ++k)
                faces += mesh.facesPerMaterial(k);
            ok = faces * 3 == mesh.indexCount();
        }
        for (unsigned long v = 0; ok && v < mesh.vertexCount(); ++v)
            ok = mesh.matrixIndex(v) < matrixLimit;
        if (!ok) {
            refuse("Error on meshes loading.");
            return false;
        }
    }

    if (!loadAndCheckString(stream, "WEIG")) {
        refuse("Unable to load weight.");
        return false;
    }
    mWeights.resize(weightCount);
    for (unsigned int w = 0; w < weightCount; ++w) {
        unsigned int count = 0;
        // Each element takes eight bytes (a float weight, a 16-bit bone and two padding bytes), so
        // a count the stream cannot hold is refused before the list grows.
        if (!readU32(stream, count) || static_cast<unsigned long long>(count) * 8 > stream.remainingBytes()) {
            refuse("Unable to load weight.");
            return false;
        }
        KaArray<weightElement>& list = mWeights[w];
        list.resize(count);
        // data() is taken only for a non-empty list.
        weightElement* elements = count != 0 ? list.data() : nullptr;
        for (unsigned int e = 0; e < count; ++e) {
            unsigned short boneIndex = 0;
            // The two padding bytes saveWeights writes as zero; read and dropped.
            unsigned short dropped = 0;
            if (stream.read(elements[e].weight) != 4 || stream.read(boneIndex) != 2 || stream.read(dropped) != 2
                || boneIndex >= boneLimit) {
                refuse("Unable to load weight.");
                return false;
            }
            elements[e].bone = boneIndex;
        }
    }

    // The default bone added here is the one that boneLimit of 1 allowed indices and weights to
    // name.
    if (mBones.size() == 0)
        mBones.resize(1);
    return true;
}

// Always writes version 13 with the given flags, not mFlags; with the self-skinning bit clear each
// bone gets skinOffset's matrix, a default one for bones without inverse bind matrices. Each write
// runs even after a failure, and any failure makes the result false.
bool KaModel::saveModel(KaStream& stream, unsigned int flags) const
{
    stream.setMode(KaStream::Binary);
    const bool withMatrices = (flags & mSelfSkinningFlag) == 0;
    bool ok = writeTag(stream, "KAMD");
    ok = stream.write(13u) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(mMeshes.size())) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(mWeights.size())) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(mBones.size())) == 4 && ok;
    ok = stream.write(flags) == 4 && ok;
    ok = writeTag(stream, "SKEL") && ok;
    for (unsigned long i = 0; i < mBones.size(); ++i) {
        const bone& b = mBones[i];
        ok = KaString::serialize(stream, b.name) && ok;
        ok = saveAlign(stream) && ok;
        ok = stream.write(static_cast<unsigned int>(b.parent)) == 4 && ok;
        ok = KaTRS::serialize(stream, b.bindTransform) && ok;
        if (withMatrices)
            ok = KaMatrix4x4::serialize(stream, skinOffset(i)) && ok;
    }
    for (unsigned long m = 0; m < mMeshes.size(); ++m)
        ok = saveMesh(stream, *mMeshes[m]) && ok;
    ok = writeTag(stream, "WEIG") && ok;
    for (unsigned long w = 0; w < mWeights.size(); ++w)
        ok = saveWeights(stream, mWeights[w]) && ok;
    return ok;
}

bool KaModel::saveMesh(KaStream& stream, const KaMesh& mesh) const { return KaMesh::serialize(stream, mesh); }

// A count, then eight bytes per element; the bone index is narrowed to 16 bits, as read expects.
bool KaModel::saveWeights(KaStream& stream, const KaArray<weightElement>& weights) const
{
    bool ok = stream.write(static_cast<unsigned int>(weights.size())) == 4;
    for (unsigned long e = 0; e < weights.size(); ++e) {
        ok = stream.write(weights[e].weight) == 4 && ok;
        ok = stream.write(static_cast<unsigned short>(weights[e].bone)) == 2 && ok;
        ok = stream.write(static_cast<unsigned short>(0)) == 2 && ok;
    }
    return ok;
}

bool KaModel::saveBone(KaStream& stream, unsigned int index) const
{
    // False when there is no current animation or the index is past the skeleton.
    if (!mAnim || index >= mBones.size())
        return false;
    const KaString& name = mBones[index].name;
    // By name rather than position: the tracks of an animation need not
    // follow the skeleton's order, and a bone written with another bone's
    // motion would read back wrong.
    return KaModelAnimationLink::saveTableBone(*mAnim, stream, name);
}

// ---------------------------------------------------------------------------
// Animations

void KaModel::setAnim(KaIntrusivePtr<KaModelAnimation>& animation, bool repeat)
{
    // Drops every cross-fade in progress. Unlike blendAnim, the animation is not started here.
    clearBonesBlenders();
    if (animation)
        KaModelAnimationLink::setRepeatCount(*animation, repeat ? mAllBits : 1u);
    mAnim = animation;
}

void KaModel::blendAnim(KaIntrusivePtr<KaModelAnimation>& animation, float seconds, bool repeat)
{
    // With nothing playing there is nothing to fade from, so this is a plain setAnim.
    if (!mAnim) {
        setAnim(animation, repeat);
        return;
    }
    // Blenders are applied in list order, each lerping the running pose toward its own animation;
    // when one reaches 1 poseBones makes its animation current. A non-positive seconds switches at
    // the next pose.
    bonesBlender* blender = new bonesBlender();
    KaModelAnimationLink::releaseLater(blender->animation);
    blender->animation = animation;
    blender->duration = seconds;
    // Stopping before starting restarts the timer from zero.
    blender->timer.stop();
    blender->timer.start();
    if (animation) {
        KaModelAnimationLink::setRepeatCount(*animation, repeat ? mAllBits : 1u);
        KaModelAnimationLink::play(*animation);
    }
    mBonesBlenders.pushBack(blender);
}

void KaModel::removeAnim()
{
    clearBonesBlenders();
    mAnim = nullptr;
}

void KaModel::setVertexAnim(KaIntrusivePtr<KaModelVertexAnimation> animation, bool repeat)
{
    if (animation)
        KaModelAnimationLink::setRepeatCount(*animation, repeat ? mAllBits : 1u);
    mVertexAnim = animation;
}

// The duration is ignored. With a bone animation current, the vertex animation is only played and
// mVertexAnim is left as it was; otherwise it replaces mVertexAnim without being played.
void KaModel::blendVertexAnim(KaIntrusivePtr<KaModelVertexAnimation>& animation, float, bool repeat)
{
    if (!animation)
        return;
    KaModelAnimationLink::setRepeatCount(*animation, repeat ? mAllBits : 1u);
    if (!mAnim)
        mVertexAnim = animation;
    else
        KaModelAnimationLink::play(*animation);
}

// The target is the first mesh whose name contains `to`; morphMeshes applies the blender to every
// mesh whose name contains `from`. No match leaves hasTarget false.
void KaModel::blendMesh(KaString from, KaString to, float seconds)
{
    meshBlender* blender = new meshBlender();
    blender->name = from;
    blender->duration = seconds;
    for (unsigned long m = 0; m < mMeshes.size(); ++m) {
        if (mMeshes[m]->name().contains(to)) {
            blender->target = m;
            blender->hasTarget = true;
            break;
        }
    }
    blender->timer.start();
    mMeshBlenders.pushBack(blender);
}

// Used once: poseBones puts it in place of bone 0's pose in the next update and then clears the
// flag.
void KaModel::forceMatrix(KaMatrix4x4& matrix)
{
    mForcedMatrix = matrix;
    mMatrixForced = true;
}

KaTRS KaModel::getBone(const KaIntrusivePtr<KaModelAnimation>& animation, unsigned long index)
{
    // Out of range gives a default transform; a bone with no animation or no track in it keeps its
    // bind transform.
    if (index >= mBones.size())
        return KaTRS();
    if (animation) {
        const unsigned long track = trackOf(*animation, index);
        if (track != KaModelAnimation::mNoBone)
            return KaModelAnimationLink::trackTransform(*animation, track);
    }
    return mBones[index].bindTransform;
}

unsigned long KaModel::trackOf(const KaModelAnimation& animation, unsigned long index)
{
    // index must be below the bone count, since the track map has one entry per bone; getBone
    // checks this.
    return tracksOf(animation)[index];
}

// A small cache of mTrackMapCount maps from bone index to track, reused when the animation's names
// stamp and the bone count both match, refilled round-robin on a miss. The returned reference
// points into a slot a later miss may refill.
const std::vector<uint32_t>& KaModel::tracksOf(const KaModelAnimation& animation)
{
    const uint64_t stamp = KaModelAnimationLink::namesStamp(animation);
    const unsigned long boneCount = mBones.size();
    for (TrackMap& map : mTrackMaps) {
        if (map.namesStamp == stamp && map.tracks.size() == boneCount)
            return map.tracks;
    }
    TrackMap& map = mTrackMaps[mNextTrackMap];
    mNextTrackMap = (mNextTrackMap + 1) % mTrackMapCount;
    map.namesStamp = stamp;
    map.tracks.resize(boneCount);
    for (unsigned long i = 0; i < boneCount; ++i)
        map.tracks[i] = static_cast<uint32_t>(KaModelAnimationLink::track(animation, mBones[i].name));
    return map.tracks;
}

void KaModel::prefetchPose()
{
    // The current animation and the blenders', no more than the kept track
    // maps: a further one would push out a map the pose is about to use.
    unsigned long asked = 0;
    if (mAnim) {
        // Asks the animation to prefetch the rows of the tracks this model's bones use.
        KaModelAnimationLink::prefetchRows(*mAnim, tracksOf(*mAnim).data(), mBones.size());
        ++asked;
    }
    for (unsigned long j = 0; j < mBonesBlenders.size() && asked < mTrackMapCount; ++j) {
        const KaModelAnimation* animation = mBonesBlenders[j]->animation.get();
        if (!animation)
            continue;
        KaModelAnimationLink::prefetchRows(*animation, tracksOf(*animation).data(), mBones.size());
        ++asked;
    }
}

void KaModel::dropTrackMaps()
{
    // Track indices belong to the bone list they were made for, so destroy empties them all; an
    // empty map fails the size test for any model with bones.
    for (TrackMap& map : mTrackMaps) {
        map.namesStamp = 0;
        map.tracks.clear();
    }
}

KaMatrix4x4 KaModel::skinOffset(unsigned long index) const
{
    // Bones past the inverse bind matrices get a default matrix.
    if (index >= mInverseBindMatrices.size())
        return KaMatrix4x4();
    return mInverseBindMatrices[index];
}

unsigned long KaModel::findModelBone(KaString& name) const
{
    // First match wins for duplicate names; a miss returns mNoParent.
    for (unsigned long i = 0; i < mBones.size(); ++i) {
        if (mBones[i].name == name)
            return i;
    }
    return mNoParent;
}

unsigned long KaModel::findOrAddWeights(KaArray<weightElement> weights)
{
    // Two lists match with the same length, the same bones in the same order and every weight
    // within 0.1: {bone 2, 0.45} matches a stored {bone 2, 0.5}. The returned index is the list's
    // position among the weight lists.
    const unsigned long count = weights.size();
    for (unsigned long w = 0; w < mWeights.size(); ++w) {
        const KaArray<weightElement>& list = mWeights[w];
        if (list.size() != count)
            continue;
        bool same = true;
        for (unsigned long e = 0; same && e < count; ++e) {
            same = list[e].bone == weights[e].bone && std::fabs(list[e].weight - weights[e].weight) <= 0.1f;
        }
        if (same)
            return w;
    }
    mWeights.pushBack(weights);
    return mWeights.size() - 1;
}

// ---------------------------------------------------------------------------
// Meshes

void KaModel::setVisibleByName(const KaString& text, bool visible)
{
    // Substring match: every mesh whose name contains text is changed.
    for (unsigned long m = 0; m < mMeshes.size(); ++m) {
        if (mMeshes[m]->name().contains(text))
            mMeshes[m]->setVisible(visible);
    }
}

void KaModel::addMesh(const KaMesh& mesh) { mMeshes.pushBack(new KaMesh(mesh)); }

void KaModel::setQuad(KaIntrusivePtr<Ka3DTexture>& texture, KaArray<KaVector3f32>& corners, KaColor color)
{
    KaMesh* mesh = new KaMesh();
    // A four-vertex triangle strip, so corners 0, 1, 2 and 1, 2, 3 form its two triangles.
    mesh->setConf(4, 4, KaMesh::TRIANGLE_STRIP, 1, 0);
    mesh->defaultMaterial(texture);
    KaVector3f32 points[4];
    // Missing corners become default vectors.
    for (unsigned long k = 0; k < 4; ++k)
        points[k] = k < corners.size() ? corners[k] : KaVector3f32();
    // One flat normal for the quad, taken from the first three corners.
    KaVector3f32 normal = (points[1] - points[0]).crossProduct(points[2] - points[0]);
    normal.normalize();
    for (unsigned int i = 0; i < 2; ++i) {
        for (unsigned int j = 0; j < 2; ++j) {
            // k = 2i + j gives UVs (0,0), (0,1), (1,0), (1,1) for corners 0 to 3.
            const unsigned int k = 2 * i + j;
            mesh->setVertex(k, points[k]);
            mesh->setTextureUV(k, KaVector2f32(static_cast<float>(i), static_cast<float>(j)));
            mesh->setNormal(k, normal);
            mesh->setIndex(k, k);
            // A colour with zero alpha leaves the vertex colours unset.
            if (color.a != 0)
                mesh->setColor(k, color);
        }
    }
    mMeshes.pushBack(mesh);
}

void KaModel::setColor(const KaColor& color)
{
    Ka3DObject2::setColor(color);
    for (unsigned long m = 0; m < mMeshes.size(); ++m)
        mMeshes[m]->setColor(color);
}

void KaModel::optimize()
{
    for (unsigned long m = 0; m < mMeshes.size(); ++m) {
        mMeshes[m]->optimizeVertices();
        mMeshes[m]->sortFaces();
    }
}

void KaModel::boundingBox(KaVector3f32& min, KaVector3f32& max) const
{
    // Start beyond any coordinate so the first mesh replaces them; with no meshes min stays above
    // max.
    min = KaVector3f32(999999986991104.0f, 999999986991104.0f, 999999986991104.0f);
    max = KaVector3f32(-999999986991104.0f, -999999986991104.0f, -999999986991104.0f);
    for (unsigned long m = 0; m < mMeshes.size(); ++m) {
        KaVector3f32 low;
        KaVector3f32 high;
        mMeshes[m]->boundingBox(low, high);
        min = KaVector3f32(KaMin(min.x, low.x), KaMin(min.y, low.y), KaMin(min.z, low.z));
        max = KaVector3f32(KaMax(max.x, high.x), KaMax(max.y, high.y), KaMax(max.z, high.z));
    }
}

// ---------------------------------------------------------------------------
// Posing and skinning

const KaArray<KaVector3f32>* KaModel::vertexAnimationFor(const KaMesh& mesh)
{
    if (!mVertexAnim)
        return nullptr;
    // Found by mesh name; null when the animation has nothing for this mesh.
    return KaModelAnimationLink::verticesFor(*mVertexAnim, mesh.name());
}

void KaModel::poseBones()
{
    // Bones are posed in index order; read makes every parent come first, so mBoneMatrices[parent]
    // is already this frame's when a child reads it.
    const KaMatrix4x4 s = mirrorX();
    const unsigned long boneCount = mBones.size();
    // Grows with the skeleton but is never shrunk here.
    if (mHandedNames.size() < boneCount)
        mHandedNames.resize(boneCount);
    prefetchPose();
    for (unsigned long i = 0; i < boneCount; ++i) {
        KaTRS transform = getBone(mAnim, i);
        // With two blenders at 0.25 and 0.5 the pose is lerp(lerp(A, B, 0.25), C, 0.5). A finished
        // blender is removed while posing the first bone that sees it finished, so later bones of
        // the same frame pose from the promoted animation, and the blenders after it lerp from
        // that.
        for (unsigned long j = 0; j < mBonesBlenders.size();) {
            bonesBlender* blender = mBonesBlenders[j];
            const float c = blender->coefficient();
            if (c < 1.0f) {
                transform = transform.lerp(getBone(blender->animation, i), c);
                ++j;
                continue;
            }
            // The cross-fade is over: its animation becomes the current one
            // and the blender after it moves into its place.
            KaIntrusivePtr<KaModelAnimation> next;
            KaModelAnimationLink::releaseLater(next);
            next = blender->animation;
            mBonesBlenders.removeAt(j);
            delete blender;
            mAnim = next;
            transform = getBone(mAnim, i);
        }

        KaMatrix4x4 local;
        if (mMatrixForced) {
            // Replaces the animated pose entirely for this bone; the flag is cleared so only one
            // bone gets it.
            local = s * mForcedMatrix;
            mMatrixForced = false;
        } else {
            local.fromTRS(transform);
        }

        const bone& b = mBones[i];
        KaMatrix4x4 world;
        // Roots, single-bone skeletons and bones whose parent is not earlier take the root
        // rotation instead of a parent's matrix.
        if (b.parent == mNoParent || boneCount < 2 || b.parent >= i) {
            world = local;
            world.rotate(mRootRotation);
        } else {
            // Each stored matrix is mirrorX times the world matrix, and a child multiplies mirrorX
            // again in front of its parent's stored one.
            world = s * mBoneMatrices[b.parent] * local;
        }
        mBoneMatrices[i] = s * world;
        // The handlers are given a copy of the name, so that what they do to
        // it stays with them; a copy still sharing the bone's bytes is the
        // bone's name as it is now. Told from the handles: the bytes are
        // rarely still in the caches from the last frame.
        KaString& name = mHandedNames[i];
        if (!name.sharesBytesWith(b.name) && name.c_str() != b.name.c_str())
            name = b.name;
        // Handlers see the posed matrix before update multiplies in the inverse bind matrix.
        mOnBonesUpdate.call(name, mBoneMatrices[i]);
    }
}

void KaModel::prefetchSkinning() const
{
    // Each weight list's elements lie in a block of their own, found through
    // another: their addresses are read in one short loop, which the
    // processor runs ahead without waiting, and the elements asked for.
    const KaArray<weightElement>* lists = mWeights.constData();
    for (unsigned long k = 0; k < mWeights.size(); ++k)
        __builtin_prefetch(lists[k].constData());
    // The meshes themselves, whose visibility and arrays come next.
    KaMesh* const* meshes = mMeshes.constData();
    for (unsigned long m = 0; m < mMeshes.size(); ++m) {
        const char* mesh = reinterpret_cast<const char*>(meshes[m]);
        // One hint per 64-byte step across each KaMesh object; hints change no results.
        for (unsigned long offset = 0; offset < sizeof(KaMesh); offset += 64)
            __builtin_prefetch(mesh + offset);
    }
}

void KaModel::update()
{
    const unsigned long meshCount = mMeshes.size();
    // Only a model without bones, one built from addMesh or setQuad without a read, takes this
    // path; it updates every mesh, hidden ones too, with no matrices.
    if (mBones.size() == 0) {
        for (unsigned long m = 0; m < meshCount; ++m) {
            KaMesh& mesh = *mMeshes[m];
            const KaArray<KaVector3f32>* animated = vertexAnimationFor(mesh);
            if (animated)
                mesh.updateFromVertexAnimation(*animated);
            else
                mesh.update(nullptr, nullptr);
        }
        return;
    }

    const unsigned long boneCount = mBones.size();
    const unsigned long weightCount = mWeights.size();
    // One skinning matrix per weight list, one posed matrix per bone.
    mSkinningMatrices.resize(weightCount);
    mBoneMatrices.resize(boneCount);

    prefetchSkinning();
    poseBones();

    if (mInverseBindMatrices.size() != 0) {
        KaMatrix4x4* matrices = mBoneMatrices.data();
        // Only bones that have an inverse bind matrix are changed: with 5 bones and 3 matrices,
        // bones 3 and 4 stay as posed.
        const unsigned long count = boneCount < mInverseBindMatrices.size() ? boneCount : mInverseBindMatrices.size();
        const KaMatrix4x4* inverse = mInverseBindMatrices.constData();
        for (unsigned long i = 0; i < count; ++i)
            matrices[i] = matrices[i] * inverse[i];
    }

    const bool selfSkinning = (mFlags & mSelfSkinningFlag) != 0;
    // Skinning matrix k is the weighted sum of bone matrices in list k: {(1, 0.25), (2, 0.75)}
    // gives 0.25 B1 + 0.75 B2. Self-skinning models skip this because skinMesh blends per vertex.
    if (!selfSkinning && weightCount != 0) {
        KaMatrix4x4* skinning = mSkinningMatrices.data();
        const KaMatrix4x4* bones = mBoneMatrices.constData();
        const KaArray<weightElement>* lists = mWeights.constData();
        for (unsigned long k = 0; k < weightCount; ++k) {
            float* out = &skinning[k][0][0];
            std::memset(out, 0, 16 * sizeof(float));
            const KaArray<weightElement>& list = lists[k];
            const weightElement* elements = list.constData();
            for (unsigned long e = 0; e < list.size(); ++e) {
                if (elements[e].bone < boneCount)
                    addWeighted(out, &bones[elements[e].bone][0][0], elements[e].weight);
            }
        }
    }

    for (unsigned long m = 0; m < meshCount; ++m) {
        KaMesh& mesh = *mMeshes[m];
        if (!mesh.visible())
            continue;
        const KaArray<KaVector3f32>* animated = vertexAnimationFor(mesh);
        // Self-skinning with fewer than two bones falls back to the mesh's own update, where a
        // vertex animation replaces skinning.
        if (!selfSkinning || boneCount < 2) {
            if (animated)
                mesh.updateFromVertexAnimation(*animated);
            else
                mesh.update(&mBoneMatrices, &mSkinningMatrices);
        } else {
            skinMesh(mesh, animated);
        }
        // Morphing comes after the mesh's own update, so it blends the skinned positions. Hidden
        // meshes are skipped, so a blender whose source meshes are all hidden stays listed until
        // one shows.
        morphMeshes(mesh);
    }
}

// Matrix index m below the bone count uses that bone alone; above it, weight list m - boneCount (4
// bones, index 6: list 2); any other index keeps the vertex.
void KaModel::skinMesh(KaMesh& mesh, const KaArray<KaVector3f32>* animated)
{
    const unsigned long vertexCount = mesh.vertexCount();
    mesh.resizeUpdatedTables(vertexCount);
    if (vertexCount == 0)
        return;
    KaVector3f32* outPositions = mesh.updatedPositions().data();
    KaVector3f32* outNormals = mesh.updatedNormals().data();
    const KaVector3f32* own = mesh.positions().constData();
    const unsigned long normalCount = mesh.normals().size();
    const KaVector3f32* normals = mesh.normals().constData();
    const unsigned long animatedCount = animated ? animated->size() : 0;
    const KaVector3f32* animatedPositions = animatedCount != 0 ? animated->constData() : nullptr;
    const unsigned long boneCount = mBoneMatrices.size();
    const KaMatrix4x4* bones = mBoneMatrices.constData();
    const unsigned long weightCount = mWeights.size();
    const KaArray<weightElement>* lists = mWeights.constData();

    for (unsigned long v = 0; v < vertexCount; ++v) {
        // A vertex animation shorter than the mesh leaves the rest of the
        // vertices to the mesh's own positions.
        const bool fromAnimation = v < animatedCount;
        const KaVector3f32 source = fromAnimation ? animatedPositions[v] : own[v];
        const KaVector3f32 normal = v < normalCount ? normals[v] : KaVector3f32();
        const unsigned long m = mesh.matrixIndex(v);
        KaVector3f32 position = source;
        KaVector3f32 skinnedNormal = normal;
        if (m < boneCount) {
            const float* matrix = &bones[m][0][0];
            // A position taken from the vertex animation is kept as given under a single bone,
            // though its normal is still transformed; under a weight list both are blended.
            if (!fromAnimation)
                position = transformPoint(matrix, source);
            skinnedNormal = transformVector(matrix, normal);
        } else if (m - boneCount < weightCount) {
            const KaArray<weightElement>& list = lists[m - boneCount];
            const weightElement* elements = list.constData();
            position = KaVector3f32();
            skinnedNormal = KaVector3f32();
            for (unsigned long e = 0; e < list.size(); ++e) {
                if (elements[e].bone >= boneCount)
                    continue;
                const float* matrix = &bones[elements[e].bone][0][0];
                position += transformPoint(matrix, source) * elements[e].weight;
                skinnedNormal += transformVector(matrix, normal) * elements[e].weight;
            }
        }
        // Any other index keeps the vertex as it is (identity), as the
        // mesh's own skinning does.
        skinnedNormal.normalize();
        outPositions[v] = position;
        outNormals[v] = skinnedNormal;
    }
}

void KaModel::morphMeshes(KaMesh& mesh)
{
    // Most models morph nothing: the mesh's name is not even copied then.
    if (mMeshBlenders.size() == 0)
        return;
    // Each blender whose name is a substring of this mesh's name applies: below 1 the positions
    // are blended, c = 0.25 giving 0.75 p + 0.25 target.
    const KaString name = mesh.name();
    for (unsigned long j = 0; j < mMeshBlenders.size();) {
        meshBlender* blender = mMeshBlenders[j];
        if (!name.contains(blender->name)) {
            ++j;
            continue;
        }
        const float c = blender->coefficient();
        // A blender whose target matched no mesh has nothing to morph to; it
        // still runs its time out and goes.
        const bool hasTarget = blender->hasTarget && blender->target < mMeshes.size();
        // On finishing, the source is hidden and the target shown and updated. The blender goes
        // with the first matching mesh that sees it finish, so later meshes sharing the substring
        // are not hidden by it.
        if (c >= 1.0f) {
            if (hasTarget) {
                mesh.setVisible(false);
                KaMesh& target = *mMeshes[blender->target];
                target.setVisible(true);
                target.update(&mBoneMatrices, &mSkinningMatrices);
            }
            mMeshBlenders.removeAt(j);
            delete blender;
            continue;
        }
        ++j;
        if (!hasTarget)
            continue;
        const KaMesh& target = *mMeshes[blender->target];
        KaArray<KaVector3f32> targetPositions;
        KaArray<KaVector3f32> targetNormals;
        targetPositions.resize(target.vertexCount());
        targetNormals.resize(target.normalCount());
        // The target's skinned positions go into scratch arrays each frame; the target mesh itself
        // is left unchanged.
        target.updateTo(&mBoneMatrices, &mSkinningMatrices, targetPositions, targetNormals);

        const unsigned long vertexCount = mesh.vertexCount();
        // When the mesh reports no skinned positions, its updated arrays are seeded from its rest
        // positions and normals so the blend has a start.
        if (!mesh.hasSkinnedPositions()) {
            mesh.updatedPositions().copy(mesh.positions().constData(), vertexCount);
            mesh.updatedNormals().copy(mesh.normals().constData(), mesh.normals().size());
        }
        KaArray<KaVector3f32>& positions = mesh.updatedPositions();
        KaArray<KaVector3f32>& normals = mesh.updatedNormals();
        // Only the shorter of the two meshes' vertex counts, also capped by the updated array, is
        // blended; the rest keep their own positions.
        unsigned long n = target.vertexCount() < vertexCount ? target.vertexCount() : vertexCount;
        if (n > positions.size())
            n = positions.size();
        KaVector3f32* p = n != 0 ? positions.data() : nullptr;
        for (unsigned long v = 0; v < n; ++v)
            p[v] = p[v] * (1.0f - c) + targetPositions[v] * c;
        unsigned long normalCount = n < normals.size() ? n : normals.size();
        if (normalCount > targetNormals.size())
            normalCount = targetNormals.size();
        KaVector3f32* q = normalCount != 0 ? normals.data() : nullptr;
        for (unsigned long v = 0; v < normalCount; ++v)
            q[v] = q[v] * (1.0f - c) + targetNormals[v] * c;
    }
}

void KaModel::draw()
{
    // Hidden models draw nothing and leave the renderer's matrices untouched.
    if (!worldVisible())
        return;
    KaRenderer* r = renderer.get();
    const KaMatrix4x4 world = worldTransformationMatrix();
    r->sendModelMatrix(world);
    // The world matrix is pushed around the mesh draws and popped after, so later objects start
    // from the previous matrix.
    r->pushMatrix();
    r->multiplyMatrix(world);
    for (unsigned long m = 0; m < mMeshes.size(); ++m)
        mMeshes[m]->setDrawNormals(mDrawNormals);
    KaMesh::drawInOrder(mMeshes.constData(), mMeshes.size());
    r->popMatrix();
    // Lights are turned off after every model drawn.
    KaLight::disableAll();
}

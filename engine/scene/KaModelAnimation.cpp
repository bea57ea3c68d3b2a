/*
 * Reads, writes, plays and samples a skeletal animation held in one of two forms: keyed, with
 * translation and rotation key lists per track that are interpolated, or a table of one KaTRS row
 * per frame per track. A load unwraps an optional "KAZ0" zlib layer, and read() checks the header
 * and hands each bone record to readBone(). readBone() bounds every count by the bytes left, and
 * acceptableFrame() charges table rows against a shared budget. During play, update() turns
 * elapsed milliseconds into a frame through calcCurrentFrame(), which caches its answer until the
 * next update. Name lookups go through an index built lazily and dropped by setBoneName() and
 * destroy(), which also renew the names stamp that track caches compare.
 */
#include "engine/scene/KaModelAnimation.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaZLibStream.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/scene/KaModel.h"

namespace {

// firstFrame() reads any negative limit as no limit, which starts play at frame 0.
const int mNoFirstLimit = -1;
// Clamped by lastFrame() to the final frame, so this default means play to the end.
const int mNoLastLimit = 2147483647;

// Bytes of the smallest bone record: "BONE", an empty name, "BTRA" and "BROT"
// with their counts.
const unsigned long mSmallestBone = 4 + 4 + 4 + 4 + 4 + 4;
// A translation key on disk is a float frame plus three floats, 16 bytes, which bounds a key count
// by the bytes left.
const unsigned long mTranslationKeyBytes = 16;
// A table holds about one key per row: the rows all its tracks may add are
// the keys read so far plus this many, so that a few keys cannot ask for
// millions of rows however much the wrapper inflates to.
const unsigned long mTableRowSlack = 1024;
// The highest frame of a table: over 36 minutes at 30 frames a second.
const double mMaxTableFrame = 65535.0;
// A rotation key is a float frame plus four quaternion floats, 20 bytes.
const unsigned long mRotationKeyBytes = 20;

// Tags are four bytes with no terminator.
bool writeTag(KaStream& stream, const char* tag) { return stream.writeData(tag, 4) == 4; }

// True only when the whole value was read, so a truncated stream fails rather than yielding a
// partial number.
bool readU32(KaStream& stream, unsigned int& value) { return stream.read(value) == sizeof(value); }

bool readFloat(KaStream& stream, float& value) { return stream.read(value) == sizeof(value); }

bool readVector(KaStream& stream, KaVector3f32& v)
{
    // The && chain stops at the first failed read, and any later components keep their old values.
    return readFloat(stream, v.x) && readFloat(stream, v.y) && readFloat(stream, v.z);
}

bool readQuaternion(KaStream& stream, KaQuaternion& q)
{
    return readFloat(stream, q.x) && readFloat(stream, q.y) && readFloat(stream, q.z) && readFloat(stream, q.w);
}

bool writeVector(KaStream& stream, const KaVector3f32& v)
{
    return stream.write(v.x) == 4 && stream.write(v.y) == 4 && stream.write(v.z) == 4;
}

bool writeQuaternion(KaStream& stream, const KaQuaternion& q)
{
    return stream.write(q.x) == 4 && stream.write(q.y) == 4 && stream.write(q.z) == 4 && stream.write(q.w) == 4;
}

// A string padded to a multiple of 4 of the stream position.
bool readPaddedString(KaStream& stream, KaString& text)
{
    unsigned int length = 0;
    // The length is checked against what the stream still holds before any allocation, so a
    // corrupt count fails instead of asking for gigabytes.
    if (!readU32(stream, length) || length > stream.remainingBytes())
        return false;
    KaArray<char> bytes;
    if (length != 0) {
        bytes.resize(length);
        if (stream.readFully(bytes.data(), length) != length)
            return false;
        text = KaString(bytes.constData(), length);
    } else {
        text = KaString();
    }
    // The padding is skipped even after an empty string, keeping the next tag aligned.
    return KaMaterial::loadAlign(stream);
}

bool writePaddedString(KaStream& stream, const KaString& text)
{
    bool ok = KaString::serialize(stream, text);
    // saveAlign runs before ok is tested, so padding is written even when the string failed, and
    // either failure makes the result false.
    return KaMaterial::saveAlign(stream) && ok;
}

} // namespace

// A new animation has no frame limits, a frame rate of 0 and a stamp of its own.
KaModelAnimation::KaModelAnimation()
    : mFrameComputed(false)
    , mModel()
    , mName()
    , mCurrentFrame(0)
    , mLoopCount(0)
    , mFrameRate(0.0f)
    , mKeyed(0)
    , mFrameCount(0)
    , mPreviousFrame(0)
    , mLooped(false)
    , mFirstFrameLimit(mNoFirstLimit)
    , mLastFrameLimit(mNoLastLimit)
    , mLoopsSeen(0)
    , mNamesStamp(newNamesStamp())
{
}

// The counter starts at 0 and the first stamp handed out is 1, so a TrackMap's default namesStamp
// of 0 never matches a real animation.
uint64_t KaModelAnimation::newNamesStamp()
{
    // Animations may be made on any thread.
    static std::atomic<uint64_t> last { 0 };
    // Relaxed ordering is enough because only the uniqueness of each value matters.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

KaModelAnimation::~KaModelAnimation() { }

bool KaModelAnimation::load(const KaPath& path)
{
    KaFile file(path, KaFileSystem::Read);
    if (!file.isOpened()) {
        KaPrintf("[KaModel::loadAnimation] File not found : %s\n", path.c_str());
        return false;
    }
    file.setMode(KaStream::Binary);
    bool loaded = false;
    // Without the wrapper tag the file is rewound to its start, so the plain read sees the "KAAN"
    // tag itself.
    if (file.readTag("KAZ0")) {
        KaZLibStream inflated;
        loaded = inflated.open(file) && load(inflated);
    } else {
        loaded = file.seek(0) && load(static_cast<KaStream&>(file));
    }
    if (!loaded) {
        KaPrintf("[KaModelAnimation::load] Corrupt file : %s\n", path.c_str());
        destroy();
    }
    // Named after the path even when empty: callers find a failed load again
    // by its path rather than retrying it every time.
    mName = path;
    // setAccessName is called only for a successful load, while mName is set in both cases.
    if (loaded)
        setAccessName(path);
    return loaded;
}

bool KaModelAnimation::load(KaStream& stream)
{
    // Clearing first keeps an earlier animation's tracks from mixing with the new ones.
    destroy();
    const KaStream::Mode mode = stream.mode();
    stream.setMode(KaStream::Binary);
    const bool loaded = read(stream);
    // The caller's stream mode is restored whatever the outcome.
    stream.setMode(mode);
    // A file refused halfway leaves nothing half-read behind.
    if (!loaded)
        destroy();
    return loaded;
}

bool KaModelAnimation::read(KaStream& stream)
{
    // The header is "KAAN", the version, type, frame count, bone count and frame rate, and the
    // bone records follow.
    if (!stream.readTag("KAAN")) {
        KaPrintf("[KaModelAnimation::load] Unknown format.\n");
        return false;
    }
    unsigned int version = 0;
    if (!readU32(stream, version) || version != mVersion) {
        KaPrintf("[KaModelAnimation::load] Unsupported version.\n");
        return false;
    }
    unsigned int type = 0;
    unsigned int frameCount = 0;
    unsigned int boneCount = 0;
    float frameRate = 0.0f;
    if (!readU32(stream, type) || !readU32(stream, frameCount) || !readU32(stream, boneCount)
        || !readFloat(stream, frameRate))
        return false;
    // Each bone record takes at least 24 bytes, so 240 bytes left allow at most 10 bones, and a
    // forged count cannot size the arrays.
    if (boneCount > stream.remainingBytes() / mSmallestBone) {
        KaPrintf("[KaModelAnimation::load] Corrupt file.\n");
        return false;
    }
    mKeyed = type;
    // Only type 1 takes the header's frame count; outside the keyed form nbFrames() counts the
    // first track's rows instead.
    if (type == 1)
        mFrameCount = frameCount;
    mFrameRate = frameRate;
    // The keyed form gets empty key lists per bone, and the table form gets empty row arrays per
    // bone.
    if (keyed())
        resizeNMOArrays(boneCount);
    else
        resizeFBXArrays(boneCount);
    // The frame table's rows, all tracks together, are bounded by the keys
    // the file really holds (see mTableRowSlack): sparse keys are allowed,
    // a key that would cost gigabytes is not.
    unsigned long rowBudget = mTableRowSlack;
    // One rowBudget is shared by every bone, so the limit covers the whole table.
    for (unsigned int track = 0; track < boneCount; ++track) {
        if (!readBone(stream, track, rowBudget))
            return false;
    }
    return true;
}

bool KaModelAnimation::acceptableFrame(float frame, unsigned long track, unsigned long& rowBudget) const
{
    // !(frame >= 0) also rejects NaN; infinity is rejected separately because it passes that test.
    if (!(frame >= 0.0f) || std::isinf(frame))
        return false;
    // Keys are stored as they come, one per record the stream held: a frame
    // past the header's count costs nothing more than any other.
    if (keyed())
        return true;
    if (static_cast<double>(frame) > mMaxTableFrame)
        return false;
    // Each key pays for one row.
    ++rowBudget;
    // The same truncation as tableRow's, so the rows charged are the rows that will be created.
    const unsigned long rows = static_cast<unsigned long>(frame) + 1;
    const unsigned long have = track < mFrameTable.size() ? mFrameTable[track].size() : 0;
    // Keys landing on rows the track already has cost only their one added row.
    if (rows <= have)
        return true;
    if (rows - have > rowBudget)
        return false;
    rowBudget -= rows - have;
    return true;
}

bool KaModelAnimation::readBone(KaStream& stream, unsigned int track, unsigned long& rowBudget)
{
    KaString name;
    if (!stream.readTag("BONE") || !readPaddedString(stream, name))
        return false;
    // The name is stored before the keys, which renews the names stamp.
    setBoneName(track, name);

    unsigned int count = 0;
    if (!stream.readTag("BTRA") || !readU32(stream, count))
        return false;
    // Like the bone count, this keeps a corrupt key count from driving the loop or the reserve.
    if (count > stream.remainingBytes() / mTranslationKeyBytes) {
        KaPrintf("[KaModelAnimation::load] Corrupt file.\n");
        return false;
    }
    // Keyed tracks append one entry per key, so the list is sized once up front.
    if (keyed())
        mTranslations[track].reserve(count);
    for (unsigned int k = 0; k < count; ++k) {
        float frame = 0.0f;
        KaVector3f32 translation;
        if (!readFloat(stream, frame) || !readVector(stream, translation))
            return false;
        if (!acceptableFrame(frame, track, rowBudget)) {
            KaPrintf("[KaModelAnimation::load] Corrupt file.\n");
            return false;
        }
        // Keyed tracks keep keys in file order, while a table writes the key into the row of its
        // truncated frame.
        setTranslation(track, frame, translation);
    }

    if (!stream.readTag("BROT") || !readU32(stream, count))
        return false;
    if (count > stream.remainingBytes() / mRotationKeyBytes) {
        KaPrintf("[KaModelAnimation::load] Corrupt file.\n");
        return false;
    }
    if (keyed())
        mRotations[track].reserve(count);
    for (unsigned int k = 0; k < count; ++k) {
        float frame = 0.0f;
        KaQuaternion rotation;
        if (!readFloat(stream, frame) || !readQuaternion(stream, rotation))
            return false;
        if (!acceptableFrame(frame, track, rowBudget)) {
            KaPrintf("[KaModelAnimation::load] Corrupt file.\n");
            return false;
        }
        // In the table form a rotation and a translation at the same frame share one row.
        setRotation(track, frame, rotation);
    }
    return true;
}

bool KaModelAnimation::save(KaStream& stream) const
{
    const KaStream::Mode mode = stream.mode();
    stream.setMode(KaStream::Binary);
    // The track count follows the form: key lists when keyed, table rows otherwise.
    const unsigned long tracks = trackCount();
    bool ok = writeTag(stream, "KAAN");
    // Every write is attempted even after a failure, and ok collects whether any of them failed.
    ok = stream.write(mVersion) == 4 && ok;
    // mKeyed is written as the type that read() stores back into it.
    ok = stream.write(mKeyed) == 4 && ok;
    ok = stream.write(nbFrames()) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(tracks)) == 4 && ok;
    ok = stream.write(mFrameRate) == 4 && ok;
    for (unsigned long track = 0; track < tracks; ++track)
        ok = saveBone(stream, static_cast<unsigned int>(track)) && ok;
    stream.setMode(mode);
    return ok;
}

bool KaModelAnimation::saveBone(KaStream& stream, unsigned int track) const
{
    bool ok = writeTag(stream, "BONE");
    ok = writePaddedString(stream, boneName(track)) && ok;
    ok = writeTag(stream, "BTRA") && ok;
    // A keyed track is written key by key, exactly as stored.
    if (keyed()) {
        const KaArray<translationKey>& translations = mTranslations[track];
        ok = stream.write(static_cast<unsigned int>(translations.size())) == 4 && ok;
        for (const translationKey& key : translations)
            ok = stream.write(key.frame) == 4 && writeVector(stream, key.translation) && ok;
        ok = writeTag(stream, "BROT") && ok;
        const KaArray<rotationKey>& rotations = mRotations[track];
        ok = stream.write(static_cast<unsigned int>(rotations.size())) == 4 && ok;
        for (const rotationKey& key : rotations)
            ok = stream.write(key.frame) == 4 && writeQuaternion(stream, key.rotation) && ok;
        return ok;
    }
    // A table track is written with its own row count, so a track shorter than the first stays
    // short.
    return writeTableKeys(stream, track, static_cast<unsigned int>(mFrameTable[track].size())) && ok;
}

bool KaModelAnimation::saveTableBone(KaStream& stream, const KaString& name, unsigned long track) const
{
    bool ok = writeTag(stream, "BONE");
    ok = writePaddedString(stream, name) && ok;
    ok = writeTag(stream, "BTRA") && ok;
    // Every track is written with nbFrames() rows, so a keyed animation comes out as its keys
    // interpolated at each whole frame.
    return writeTableKeys(stream, track, nbFrames()) && ok;
}

bool KaModelAnimation::writeTableKeys(KaStream& stream, unsigned long track, unsigned int count) const
{
    // Each row as the model is posed from it: the table's own rows (the
    // identity past them), or the keys interpolated at each frame.
    bool ok = stream.write(count) == 4;
    for (unsigned int row = 0; row < count; ++row) {
        // Frames are written as the row index, 0 to count - 1, and only translation and rotation
        // are stored, not scale.
        const KaTRS transform = getTRS(track, row, false);
        ok = stream.write(static_cast<float>(row)) == 4 && writeVector(stream, transform.getTranslation()) && ok;
    }
    ok = writeTag(stream, "BROT") && ok;
    ok = stream.write(count) == 4 && ok;
    for (unsigned int row = 0; row < count; ++row) {
        const KaTRS transform = getTRS(track, row, false);
        ok = stream.write(static_cast<float>(row)) == 4 && writeQuaternion(stream, transform.getRotation()) && ok;
    }
    return ok;
}

// The model is held through a counted pointer until unbind().
void KaModelAnimation::bind(KaIntrusivePtr<KaModel> model) { mModel = model; }

void KaModelAnimation::unbind() { mModel = nullptr; }

void KaModelAnimation::cont()
{
    // A running animation that is already listed is left alone, so calling cont() again does not
    // reset its count.
    if (isRunning() && isListed())
        return;
    // From idle the clock starts at 0 and so does the count; a paused
    // animation goes on with the loops it had.
    if (timer().getTimeFromStart() == 0.0) {
        mLoopCount = 0;
        mLoopsSeen = 0;
    }
    KaAnimation::cont();
}

void KaModelAnimation::reset()
{
    // Frame limits are also cleared, so a reset animation plays its whole range again.
    KaAnimation::reset();
    mCurrentFrame = 0;
    mPreviousFrame = 0;
    mLooped = false;
    mLoopCount = 0;
    mLoopsSeen = 0;
    mFirstFrameLimit = mNoFirstLimit;
    mLastFrameLimit = mNoLastLimit;
}

void KaModelAnimation::update(double milliseconds)
{
    // With no frames the current frame is kept and onFinished is never raised.
    if (nbFrames() == 0)
        return;
    // Clearing the flag makes calcCurrentFrame recompute; otherwise it returns the cached frame.
    mFrameComputed = false;
    mCurrentFrame = calcCurrentFrame(milliseconds);
    // onFinished is raised after the new frame is stored, so its handlers see that frame.
    if (mLooped) {
        mLooped = false;
        onFinished.call();
    }
}

void KaModelAnimation::setFrameLimits(int first, int last)
{
    // Stored as given; firstFrame() and lastFrame() clamp the values when they are read.
    mFirstFrameLimit = first;
    mLastFrameLimit = last;
}

unsigned int KaModelAnimation::lastFrame() const
{
    const unsigned int frames = nbFrames();
    if (frames == 0)
        return 0;
    // A negative limit casts to a huge value. Example: with 30 frames, a limit of 10 gives 10,
    // while 100 or -1 give 29.
    const unsigned int limit = static_cast<unsigned int>(mLastFrameLimit);
    return limit < frames - 1 ? limit : frames - 1;
}

unsigned int KaModelAnimation::firstFrame() const
{
    if (mFirstFrameLimit < 0)
        return 0;
    const unsigned int first = static_cast<unsigned int>(mFirstFrameLimit);
    const unsigned int last = lastFrame();
    // Capping the first frame at the last keeps the played range at one frame or more, so
    // calcCurrentFrame never divides by zero.
    return first < last ? first : last;
}

unsigned int KaModelAnimation::nbFrames() const
{
    if (keyed())
        return mFrameCount;
    return mFrameTable.size() != 0 ? static_cast<unsigned int>(mFrameTable[0].size()) : 0;
}

unsigned int KaModelAnimation::calcCurrentFrame(double milliseconds)
{
    if (mFrameComputed)
        return mPreviousFrame;
    const unsigned int first = firstFrame();
    const unsigned int last = lastFrame();
    // Computed in 64 bits so that last + 1 cannot wrap.
    const uint64_t length = static_cast<uint64_t>(last) + 1 - first;

    // Frames elapsed; a negative or NaN time is the start, and a time beyond
    // any play is capped well inside the integer range.
    const double frames = std::trunc(milliseconds / 1000.0 * static_cast<double>(mFrameRate));
    uint64_t elapsed = 0;
    if (frames > 0.0)
        elapsed = frames < 9.0e15 ? static_cast<uint64_t>(frames) : static_cast<uint64_t>(9.0e15);
    const uint64_t loops = elapsed / length;
    const uint64_t offset = elapsed % length;
    unsigned int f = reversed() ? last - static_cast<unsigned int>(offset) : first + static_cast<unsigned int>(offset);

    const int repeat = static_cast<int>(repeatCount());
    // A repeat count below 1 means endless play, with no final frame and no loop count kept.
    const bool finite = repeat >= 1;
    if (loops > mLoopsSeen) {
        // Loops past the end of a finite animation were already reported.
        if (!(finite && mLoopsSeen >= static_cast<uint64_t>(repeat)))
            mLooped = true;
        mLoopsSeen = loops;
    }
    // The count is kept for finite plays only, and stops at the repeat count.
    mLoopCount = finite ? static_cast<int>(mLoopsSeen < static_cast<uint64_t>(repeat) ? mLoopsSeen : repeat) : 0;
    // Once the repeats are used up the animation holds its end frame. In the example above, a
    // repeat count of 2 holds it at 29.
    if (finite && mLoopsSeen >= static_cast<uint64_t>(repeat))
        f = reversed() ? first : last;

    mFrameComputed = true;
    mPreviousFrame = f;
    return f;
}

unsigned long KaModelAnimation::findBone(const KaString& name) const
{
    // The index is built on first use after any change to the names.
    if (!mTrackIndexValid)
        buildTrackIndex();
    // Names compare up to their first NUL, as KaString's == does.
    const auto found = mTrackIndex.find(std::string_view(name.c_str()));
    // mNoBone means the animation has no track of that name.
    return found == mTrackIndex.end() ? mNoBone : found->second;
}

void KaModelAnimation::buildTrackIndex() const
{
    mTrackIndex.clear();
    mIndexedNames.clear();
    // The string_view keys point into mIndexedNames' elements, so reserving its full size first
    // keeps them from moving while views are taken.
    mIndexedNames.reserve(mBoneNames.size());
    mTrackIndex.reserve(mBoneNames.size());
    for (unsigned long i = 0; i < mBoneNames.size(); ++i) {
        mIndexedNames.emplace_back(mBoneNames[i].c_str());
        // The first track of a name keeps it.
        mTrackIndex.emplace(std::string_view(mIndexedNames.back()), i);
    }
    mTrackIndexValid = true;
}

// Counts key lists or table tracks, depending on the form.
unsigned long KaModelAnimation::trackCount() const { return keyed() ? mTranslations.size() : mFrameTable.size(); }

KaTRS KaModelAnimation::getTRS(unsigned long track, unsigned long frame, bool table) const
{
    KaTRS transform;
    // Passing table as true reads the table even for a keyed animation.
    if (table || !keyed()) {
        // Each track answers from its own rows: a shorter one than the first
        // gives the identity past its end.
        if (track < mFrameTable.size() && frame < mFrameTable[track].size())
            transform = mFrameTable[track][frame];
        return transform;
    }
    transform.setTranslation(getNMOTranslation(track, static_cast<float>(frame)));
    transform.setRotation(getNMORotation(track, static_cast<float>(frame)));
    // Keyed animations carry no scale, so it is always 1.
    transform.setScale(KaVector3f32(1.0f, 1.0f, 1.0f));
    return transform;
}

void KaModelAnimation::prefetchCurrentRows(const uint32_t* tracks, unsigned long count) const
{
    // The keyed form interpolates from key lists searched from their
    // start: nothing one place could be asked for.
    if (keyed())
        return;
    // The rows read are those of the frame computed by the last update, the ones the pose will ask
    // for.
    const unsigned long frame = mCurrentFrame;
    const unsigned long trackCount = mFrameTable.size();
    const KaArray<KaTRS>* table = mFrameTable.constData();
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned long track = tracks[i];
        // Tracks past the table and frames past a track's rows are skipped, as getTRS returns the
        // identity for both.
        if (track >= trackCount)
            continue;
        // The tracks' sizes are read here, each from its own block: the
        // loop is short enough for the processor to wait for them together.
        const KaArray<KaTRS>& rows = table[track];
        if (frame >= rows.size())
            continue;
        const char* row = reinterpret_cast<const char*>(rows.constData() + frame);
        __builtin_prefetch(row);
        // The last byte is also asked for, so that a KaTRS crossing a cache line brings in both
        // lines.
        __builtin_prefetch(row + sizeof(KaTRS) - 1);
    }
}

KaTRS KaModelAnimation::getTRS(KaString& name, unsigned long frame, bool table) const
{
    const unsigned long track = findBone(name);
    // An unknown name gives a default KaTRS.
    if (track == mNoBone)
        return KaTRS();
    return getTRS(track, frame, table);
}

KaMatrix4x4 KaModelAnimation::getMatrix(KaString& name, unsigned long frame, bool table) const
{
    KaMatrix4x4 matrix;
    matrix.fromTRS(getTRS(name, frame, table));
    return matrix;
}

KaVector3f32 KaModelAnimation::getNMOTranslation(unsigned long track, float frame) const
{
    // With no keys the translation is zero.
    if (track >= mTranslations.size() || mTranslations[track].size() == 0)
        return KaVector3f32(0.0f, 0.0f, 0.0f);
    const KaArray<translationKey>& keys = mTranslations[track];
    const unsigned long count = keys.size();
    unsigned long k = 0;
    // The negated test skips a NaN key frame and treats a NaN frame as past every key, so it gets
    // the last key.
    while (k < count && !(keys[k].frame >= frame))
        ++k;
    if (k == count)
        return keys[count - 1].translation;
    if (k == 0 || keys[k].frame == frame)
        return keys[k].translation;
    const translationKey& p = keys[k - 1];
    // Example: keys at frame 0 (x = 0) and frame 10 (x = 10), sampled at frame 4, give k = 1, f =
    // 0.4 and x = 4.
    const float f = (frame - p.frame) / (keys[k].frame - p.frame);
    return p.translation * (1.0f - f) + keys[k].translation * f;
}

KaQuaternion KaModelAnimation::getNMORotation(unsigned long track, float frame) const
{
    if (track >= mRotations.size() || mRotations[track].size() == 0)
        return KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    const KaArray<rotationKey>& keys = mRotations[track];
    const unsigned long count = keys.size();
    unsigned long k = 0;
    while (k < count && !(keys[k].frame >= frame))
        ++k;
    if (k == count)
        return keys[count - 1].rotation;
    // Before the first key the first key's rotation is held, and past the last the last's.
    if (k == 0 || keys[k].frame == frame)
        return keys[k].rotation;
    const rotationKey& p = keys[k - 1];
    const float f = (frame - p.frame) / (keys[k].frame - p.frame);
    return p.rotation.slerp(keys[k].rotation, f, false);
}

// Scale is always 1, whatever the track and frame.
KaVector3f32 KaModelAnimation::getNMOScale(unsigned long, float) const { return KaVector3f32(1.0f, 1.0f, 1.0f); }

void KaModelAnimation::setBoneName(unsigned int track, const KaString& name)
{
    // The name list grows to reach the track, and the tracks between get empty names.
    if (mBoneNames.size() < static_cast<unsigned long>(track) + 1)
        mBoneNames.resize(static_cast<unsigned long>(track) + 1);
    mBoneNames[track] = name;
    mTrackIndexValid = false;
    // A new stamp tells anything that cached tracks by name that the names changed.
    mNamesStamp = newNamesStamp();
}

const KaString& KaModelAnimation::boneName(unsigned int track) const
{
    // An out-of-range track gets an empty name rather than failing.
    static const KaString empty;
    return track < mBoneNames.size() ? mBoneNames[track] : empty;
}

// Grows the table and then the track so that the frame's truncated row exists; new rows are
// default KaTRS. Callers check that the frame is not negative first.
KaArray<KaTRS>& KaModelAnimation::tableRow(unsigned long track, float frame)
{
    if (mFrameTable.size() <= track)
        mFrameTable.resize(track + 1);
    KaArray<KaTRS>& rows = mFrameTable[track];
    const unsigned long row = static_cast<unsigned long>(frame);
    if (rows.size() < row + 1)
        rows.resize(row + 1);
    return rows;
}

void KaModelAnimation::setTranslation(unsigned long track, float frame, KaVector3f32& translation)
{
    if (keyed()) {
        if (mTranslations.size() <= track)
            mTranslations.resize(track + 1);
        mTranslations[track].pushBack(translationKey { frame, translation });
        return;
    }
    // The table form drops negative and NaN frames, while the keyed form keeps any frame it is
    // given.
    if (!(frame >= 0.0f))
        return;
    tableRow(track, frame)[static_cast<unsigned long>(frame)].setTranslation(translation);
}

void KaModelAnimation::setRotation(unsigned long track, float frame, KaQuaternion& rotation)
{
    if (keyed()) {
        if (mRotations.size() <= track)
            mRotations.resize(track + 1);
        mRotations[track].pushBack(rotationKey { frame, rotation });
        return;
    }
    if (!(frame >= 0.0f))
        return;
    tableRow(track, frame)[static_cast<unsigned long>(frame)].setRotation(rotation);
}

void KaModelAnimation::setScale(unsigned long track, float frame, KaVector3f32&)
{
    if (keyed() || !(frame >= 0.0f))
        return;
    // The given scale is ignored: a table row is set to unit scale, and keyed animations store
    // nothing.
    tableRow(track, frame)[static_cast<unsigned long>(frame)].setScale(KaVector3f32(1.0f, 1.0f, 1.0f));
}

void KaModelAnimation::resizeNMOArrays(unsigned long count)
{
    mTranslations.resize(count);
    mRotations.resize(count);
    // The scale lists are resized too, although nothing here ever adds a scale key.
    mScales.resize(count);
}

void KaModelAnimation::resizeFBXArrays(unsigned long count) { mFrameTable.resize(count); }

void KaModelAnimation::destroy()
{
    // The frame rate, type, frame limits and loops seen are left as they were, and a following
    // read sets the rate and type again.
    mName = KaString();
    mBoneNames.clear();
    mTrackIndexValid = false;
    mNamesStamp = newNamesStamp();
    mTranslations.clear();
    mRotations.clear();
    mScales.clear();
    mFrameTable.clear();
    mFrameCount = 0;
    mCurrentFrame = 0;
    mLoopCount = 0;
}

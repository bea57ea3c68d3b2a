#include "engine/scene/KaDecodeAhead.h"

#include <atomic>
#include <memory>
#include <vector>

#include "engine/base/KaConsoleSilence.h"
#include "engine/base/KaResidentPages.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaThread.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/scene/KaTiledSurface.h"

namespace {

// One picture: its file, its codec and the image it decodes into, the
// worker's alone from start to join.
class Job : public KaThread {
public:
    explicit Job(const KaPath& picture) : path(picture) { }
    ~Job() override { waitForTerminate(); }

    KaPath path;
    KaFile file;
    KaStream data;
    std::unique_ptr<KaIVideoCodec> codec;
    KaIntrusivePtr<KaImage> image;
    bool decoded = false;
    unsigned long muted = 0;
    // Set last, once nothing more is written by the worker.
    std::atomic<bool> done { false };

protected:
    void entry() override
    {
        KaConsoleSilence quiet;
        const unsigned long before = KaConsoleSilence::swallowed();
        decoded = decode();
        // The codec reads from the file's bytes, which go now rather than
        // living on beside the picture until it is taken.
        codec.reset();
        data.clear();
        muted = KaConsoleSilence::swallowed() - before;
        done.store(true, std::memory_order_release);
    }

private:
    // The file's bytes are read here rather than by the caller: a
    // background's megabyte landed in fresh pages of the main thread at the
    // moment a player asked for the next scene (4-30 ms there).
    bool decode()
    {
        data.write(file);
        file.close();
        if (!data.seek(0) || !codec->load(data))
            return false;
        const KaImageFormat format = codec->imageFormat();
        if (format == NONE || codec->nbFrames() > 1 || codec->frameRate() != 0.0f)
            return false;
        image = KaTiledSurface::createFrameImage(*codec, format);
        if (!image)
            return false;
        // The scene being left keeps its background's texture until this
        // picture's goes up into it, so the picture lies whole beside it
        // either way: its pages are taken in one call rather than faulted in
        // row by row, which the main thread may be waiting for.
        KaResidentPages::populate(image->buffer(), image->bufferSize());
        return codec->update(0, *image);
    }
};

std::vector<std::unique_ptr<Job>>& jobs()
{
    static std::vector<std::unique_ptr<Job>> list;
    return list;
}

// The codec made and the file opened, muted; null when either failed. What
// the file holds is read and judged on the job's thread.
std::unique_ptr<Job> prepare(const KaPath& path)
{
    // PNG alone: its decoder is the one checked on threads of their own, and
    // it names a file's image after its path, as take() does.
    if (!KaIVideoCodec::matchExtension(path, "png"))
        return nullptr;
    std::unique_ptr<Job> job(new Job(path));
    job->codec.reset(core.get()->createVideoCodec(path));
    if (!job->codec)
        return nullptr;
    if (!job->file.open(path, KaFileSystem::Read))
        return nullptr;
    return job;
}

} // namespace

bool KaDecodeAhead::start(const KaPath& path)
{
    for (const std::unique_ptr<Job>& job : jobs())
        if (job->path == path)
            return false;
    std::unique_ptr<Job> job;
    bool quiet = false;
    {
        KaConsoleSilence silence;
        const unsigned long before = KaConsoleSilence::swallowed();
        job = prepare(path);
        quiet = KaConsoleSilence::swallowed() == before;
    }
    if (!job || !quiet)
        return false;
    job->start();
    if (!job->isAttached())
        return false;
    jobs().push_back(std::move(job));
    return true;
}

KaIntrusivePtr<KaImage> KaDecodeAhead::take(const KaPath& path)
{
    std::vector<std::unique_ptr<Job>>& list = jobs();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->path != path)
            continue;
        std::unique_ptr<Job> job = std::move(*it);
        list.erase(it);
        job->waitForTerminate();
        if (!job->decoded || job->muted != 0)
            return KaIntrusivePtr<KaImage>();
        job->image->setAccessName(path);
        return job->image;
    }
    return KaIntrusivePtr<KaImage>();
}

bool KaDecodeAhead::decoding(const KaPath& path)
{
    for (const std::unique_ptr<Job>& job : jobs())
        if (job->path == path)
            return !job->done.load(std::memory_order_acquire);
    return false;
}

void KaDecodeAhead::clear() { jobs().clear(); }

unsigned long KaDecodeAhead::pending() { return static_cast<unsigned long>(jobs().size()); }

#include "engine/scene/KaDecodeAhead.h"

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

// One picture: its file's bytes, its codec and the image it decodes into,
// the worker's alone from start to join.
class Job : public KaThread {
public:
    explicit Job(const KaPath& file) : path(file) { }
    ~Job() override { waitForTerminate(); }

    KaPath path;
    KaStream data;
    std::unique_ptr<KaIVideoCodec> codec;
    KaIntrusivePtr<KaImage> image;
    bool decoded = false;
    unsigned long muted = 0;

protected:
    void entry() override
    {
        KaConsoleSilence quiet;
        const unsigned long before = KaConsoleSilence::swallowed();
        // The scene being left keeps its background's texture until this
        // picture's goes up into it, so the picture lies whole beside it
        // either way: its pages are taken in one call rather than faulted in
        // row by row, which the main thread may be waiting for.
        KaResidentPages::populate(image->buffer(), image->bufferSize());
        decoded = codec->update(0, *image);
        muted = KaConsoleSilence::swallowed() - before;
    }
};

std::vector<std::unique_ptr<Job>>& jobs()
{
    static std::vector<std::unique_ptr<Job>> list;
    return list;
}

// The file read, its header parsed and the image made, all muted; null
// when anything failed or was said.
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
    KaFile file;
    if (!file.open(path, KaFileSystem::Read))
        return nullptr;
    job->data.write(file);
    file.close();
    if (!job->data.seek(0) || !job->codec->load(job->data))
        return nullptr;
    const KaImageFormat format = job->codec->imageFormat();
    if (format == NONE || job->codec->nbFrames() > 1 || job->codec->frameRate() != 0.0f)
        return nullptr;
    job->image = KaTiledSurface::createFrameImage(*job->codec, format);
    if (!job->image)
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

void KaDecodeAhead::clear() { jobs().clear(); }

unsigned long KaDecodeAhead::pending() { return static_cast<unsigned long>(jobs().size()); }

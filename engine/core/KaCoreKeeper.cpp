#include "engine/core/KaCoreKeeper.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "engine/core/KaSchedStat.h"

namespace {

struct ProcessCores {
    cpu_set_t cores {};
    bool known = false;
};

const ProcessCores& processCoresOnce()
{
    // Read by the first caller, on the thread that starts the others before
    // any of them is kept on a core.
    static const ProcessCores once = [] {
        ProcessCores found;
        found.known = pthread_getaffinity_np(pthread_self(), sizeof found.cores, &found.cores) == 0
            && CPU_COUNT(&found.cores) > 0;
        return found;
    }();
    return once;
}

// The calling thread's own. The run-queue delay is read from the thread's
// "schedstat", opened by the thread itself.
class ThreadSystem : public KaCoreKeeper::System {
public:
    ~ThreadSystem() override
    {
        if (mStats >= 0)
            close(mStats);
    }

    int currentCore() override { return sched_getcpu(); }

    long long runQueueMicroseconds() override
    {
        if (mStats == -1)
            mStats = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (mStats < 0) {
            mStats = -2;
            return -1;
        }
        return kaRunQueueMicroseconds(mStats);
    }

    bool keepOn(int core) override
    {
        if (core < 0 || core >= CPU_SETSIZE)
            return false;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }

    bool letGo() override
    {
        cpu_set_t cores;
        return KaCoreKeeper::processCores(cores) && pthread_setaffinity_np(pthread_self(), sizeof cores, &cores) == 0;
    }

    int coreCount() override
    {
        cpu_set_t cores;
        return KaCoreKeeper::processCores(cores) ? CPU_COUNT(&cores) : 0;
    }

private:
    // -1: not opened yet; -2: cannot be.
    int mStats = -1;
};

} // namespace

bool KaCoreKeeper::processCores(cpu_set_t& cores)
{
    const ProcessCores& once = processCoresOnce();
    if (!once.known)
        return false;
    cores = once.cores;
    return true;
}

KaCoreKeeper::KaCoreKeeper(System* system)
    : mOwnSystem(system ? nullptr : new ThreadSystem)
    , mSystem(system ? system : mOwnSystem.get())
{
    // Read now, on the thread about to be kept, before it is.
    if (!system) {
        cpu_set_t cores;
        processCores(cores);
    }
}

KaCoreKeeper::~KaCoreKeeper() = default;

void KaCoreKeeper::frameEnded()
{
    mLastWait = mSystem->runQueueMicroseconds();
}

void KaCoreKeeper::frameStarted()
{
    const long long total = mSystem->runQueueMicroseconds();
    const long long before = mLastWait;
    mLastWait = -1;
    // Without the system's word on waits, a busy core would go unseen:
    // nothing is kept.
    if (total < 0) {
        release();
        mSteady = 0;
        mWaited = 0;
        return;
    }
    // Only the wait for the core at the frame's wake-up tells of a core busy
    // with something else: within the frame the thread also waits for the
    // process's own threads, which it has just woken there.
    if (before < 0)
        return;
    const long long waited = total - before;
    if (waited > kWaitedMicroseconds) {
        mSteady = 0;
        if (mCore >= 0 && ++mWaited >= kWaitedFrames)
            release();
        return;
    }
    mWaited = 0;
    if (mCore >= 0 || ++mSteady < kSteadyFrames)
        return;
    mSteady = 0;
    // A refusal, or a process on a single core, is asked about again only
    // after another run of frames.
    if (mSystem->coreCount() < 2)
        return;
    const int core = mSystem->currentCore();
    if (core < 0 || !mSystem->keepOn(core))
        return;
    mCore = core;
    ++mKeeps;
}

void KaCoreKeeper::release()
{
    if (mCore < 0)
        return;
    mCore = -1;
    mWaited = 0;
    mSteady = 0;
    ++mReleases;
    mSystem->letGo();
}

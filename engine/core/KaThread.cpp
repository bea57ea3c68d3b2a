/*
 * Runs a derived object's entry() on a POSIX thread. start() asks any earlier run to stop, joins
 * it, resets the running and stop flags under mMutex, then creates the thread on the process's
 * cores, or with default attributes when those cannot be read or set. staticEntry hands control to
 * entry(), which can poll isStopRequested() and report through setRunningFlag(). stop() only
 * raises the request; waitForTerminate() joins, and mAttached keeps a thread from being joined
 * twice.
 */
#include "engine/core/KaThread.h"

#include <cerrno>
#include <climits>
#include <sched.h>

#include "engine/base/KaStd.h"
#include "engine/core/KaCoreKeeper.h"

KaThread::KaThread()
    : mThread()
    , mAttached(false)
    , mRunning(false)
    , mStopRequested(false)
{
}

KaThread::~KaThread()
{
    // No join here: by now the derived part, whose entry() the worker runs,
    // is already gone. The owner joins first (see the header).
    stop();
}

void KaThread::start()
{
    // The previous run must end and be joined before mThread is overwritten, or its handle would
    // be lost unjoined.
    stop();
    waitForTerminate();

    mMutex.lock();
    // Reset before the thread exists, so the new worker never sees a stop request left from the
    // previous run.
    mRunning = true;
    mStopRequested = false;
    mMutex.unlock();

    // On the process's cores, not its creator's: the frame loop that starts
    // it may be kept on one core.
    pthread_attr_t attributes;
    pthread_attr_t* withCores = nullptr;
    cpu_set_t cores;
    if (KaCoreKeeper::processCores(cores) && pthread_attr_init(&attributes) == 0) {
        withCores = &attributes;
        if (pthread_attr_setaffinity_np(&attributes, sizeof cores, &cores) != 0) {
            pthread_attr_destroy(&attributes);
            withCores = nullptr;
        }
    }
    int result = pthread_create(&mThread, withCores, &KaThread::staticEntry, this);
    // POSIX lets the attributes be destroyed once pthread_create has returned; the thread keeps
    // its affinity.
    if (withCores)
        pthread_attr_destroy(withCores);
    if (result != 0) {
        KaPrintf("ERROR; return code from pthread_create() is %d\n", result);
        mAttached = false;
        // A failed start reads as stopped and not running, so pollers of isRunning() do not wait
        // on a thread that never began.
        mMutex.lock();
        mRunning = false;
        mStopRequested = true;
        mMutex.unlock();
        return;
    }
    mAttached = true;
}

void KaThread::stop()
{
    mMutex.lock();
    mStopRequested = true;
    mMutex.unlock();
}

void KaThread::waitForTerminate()
{
    if (!mAttached)
        return;
    int result = pthread_join(mThread, nullptr);
    // Cleared even when the join fails, so a later call does not try to join the same handle
    // again.
    mAttached = false;
    if (result == 0)
        return;
    switch (result) {
    case ESRCH:
        KaPrintf("KaThread::WaitForTerminate: pthread_join error %d: No thread could be found corresponding to that "
                 "specified by the given thread ID, thread.\n",
            result);
        break;
    case EDEADLK:
        KaPrintf("KaThread::WaitForTerminate: pthread_join error %d: A deadlock was detected or the value of thread "
                 "specifies the calling thread.\n",
            result);
        break;
    case EINVAL:
        KaPrintf("KaThread::WaitForTerminate: pthread_join error %d: The implementation has detected that the value "
                 "specified by thread does not refer to a joinable thread.\n",
            result);
        break;
    default:
        KaPrintf("KaThread::WaitForTerminate: pthread_join error %d: unknown error\n", result);
        break;
    }
}

bool KaThread::isStopRequested() const
{
    mMutex.lock();
    bool requested = mStopRequested;
    mMutex.unlock();
    return requested;
}

bool KaThread::isRunning() const
{
    mMutex.lock();
    bool running = mRunning;
    mMutex.unlock();
    return running;
}

void KaThread::setRunningFlag(bool running)
{
    mMutex.lock();
    mRunning = running;
    mMutex.unlock();
}

void KaThread::priority(float priority)
{
    if (!mAttached)
        return;
    // 0.5 gives 50; out-of-range values are clamped to int's limits, and NaN leaves the priority
    // at 0.
    float scaled = priority * 100.0f;
    sched_param parameters = {};
    if (scaled >= static_cast<float>(INT_MAX))
        parameters.sched_priority = INT_MAX;
    else if (scaled <= static_cast<float>(INT_MIN))
        parameters.sched_priority = INT_MIN;
    else if (scaled == scaled)
        parameters.sched_priority = static_cast<int>(scaled);
    pthread_setschedparam(mThread, SCHED_OTHER, &parameters);
}

void* KaThread::staticEntry(void* object)
{
    static_cast<KaThread*>(object)->entry();
    return nullptr;
}

#include "engine/core/KaWorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

KaWorkerThread::~KaWorkerThread()
{
    if (!mStarted)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_one();
    mThread.join();
}

void KaWorkerThread::post(std::function<void()> job)
{
    wait();
    if (!mStarted) {
        try {
            mThread = std::thread(&KaWorkerThread::loop, this);
            mStarted = true;
        } catch (const std::system_error&) {
            // No thread to be had: the job is done here, as it would have
            // been without one.
            job();
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJob = std::move(job);
        mHasJob = true;
    }
    mPending = true;
    mWake.notify_one();
}

bool KaWorkerThread::wait()
{
    if (!mPending)
        return false;
    mPending = false;
    std::unique_lock<std::mutex> lock(mMutex);
    if (mHasJob) {
        // Not taken yet: the thread has not been given a core since the job
        // came (a busy machine). Waiting for it would cost more than the job.
        std::function<void()> job = std::move(mJob);
        mJob = nullptr;
        mHasJob = false;
        lock.unlock();
        job();
        return true;
    }
    mDone.wait(lock, [this] { return !mRunning; });
    return false;
}

void KaWorkerThread::loop()
{
#ifdef SCHED_BATCH
    // Woken by its owner, a thread of the ordinary class may be put on the
    // owner's own core and take it over at once, the owner then waiting
    // for the job it meant to overlap. A batch thread does not preempt on
    // waking: it runs where a core is free, and where none is, the owner
    // takes the job back in wait(). A refusal leaves the ordinary class.
    const sched_param batch {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mHasJob || mStop; });
        // A job handed over before the end was asked for is still done: its
        // owner may be waiting for it.
        if (mHasJob) {
            std::function<void()> job = std::move(mJob);
            mJob = nullptr;
            mHasJob = false;
            mRunning = true;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            mRunning = false;
            mDone.notify_all();
            continue;
        }
        if (mStop)
            return;
    }
}

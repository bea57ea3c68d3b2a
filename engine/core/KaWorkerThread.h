#ifndef KA_WORKER_THREAD_H
#define KA_WORKER_THREAD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One thread kept for jobs handed over one at a time, so that a job that
// comes every frame does not pay for a thread's start (its stack's fresh
// pages alone cost more than a short job) each time.
//
// post() hands a job over and returns at once; wait() returns once it has
// ended, and runs it itself when the thread has not taken it yet (on a busy
// machine the thread may wait longer for a core than the job takes). The
// job must not touch what the caller touches until wait() returns;
// everything the job wrote is then visible to the caller. When no thread
// can be started, post() runs the job itself.
//
// The thread starts with the first job and ends with the object, which
// waits for the job under way first. For one owning thread: post() and
// wait() are not to be called from several threads at once.
class KaWorkerThread {
public:
    KaWorkerThread() = default;
    ~KaWorkerThread();
    KaWorkerThread(const KaWorkerThread&) = delete;
    KaWorkerThread& operator=(const KaWorkerThread&) = delete;

    // Waits for the job before, then hands this one over.
    void post(std::function<void()> job);
    // Returns once the last job handed over has ended (at once when none),
    // having run it here if the thread had not taken it: true then.
    bool wait();
    // Whether a job was handed over and wait() has not yet been called.
    bool pending() const { return mPending; }

private:
    void loop();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::function<void()> mJob;
    // A job handed over and not taken, one being run by the thread.
    bool mHasJob = false;
    bool mRunning = false;
    bool mStop = false;
    // Owner's side only.
    bool mPending = false;
    bool mStarted = false;
    std::thread mThread;
};

#endif

#ifndef KA_WORKER_THREAD_H
#define KA_WORKER_THREAD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sched.h>
#include <thread>

#include "engine/core/KaWakePace.h"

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
// A sleeping thread starts running long after it is woken (hundreds of
// microseconds on a virtual machine whose idle cores halt), longer than a
// short job takes: wake() rouses it ahead of a job that is coming, and it
// then waits for the job awake, spinning for a bounded time, so that post()
// finds it running and need not wake it. Who runs the job is decided once,
// by one compare-and-swap on the job's state word: the thread or wait().
// A thread that finds itself on its owner's core (the scheduler may put a
// woken thread beside its waker when its own core is busy), waiting or
// having run a job there, moves itself off that core: there it could only
// run instead of its owner. Found by its owner waiting awake on the owner's
// own core (the owner came back there from its sleep between frames), it
// cannot be running and cannot move itself: the owner moves it.
//
// Woken at a steady pace (a frame's start, every frame), it does not wait
// for the next wake-up: it sleeps on a timer of its own until just before
// the next wake is due (KaWakePace foretells it) and is then waiting awake
// when it comes. Its own timer wakes it on its own core with a timer's
// short delay, where a wake by its owner took a millisecond or more on such
// a machine (the scheduler queues a woken thread behind its waker when it
// finds its last core busy), longer than the owner takes to hand the job
// over and want it back. One rise per wake seen: when the wakes stop, so
// does the thread.
//
// The thread starts with the first wake or job and ends with the object,
// which waits for the job under way first. For one owning thread: wake(),
// release(), post() and wait() are not to be called from several threads at
// once.
class KaWorkerThread {
public:
    KaWorkerThread() = default;
    ~KaWorkerThread();
    KaWorkerThread(const KaWorkerThread&) = delete;
    KaWorkerThread& operator=(const KaWorkerThread&) = delete;

    // Has the thread wait awake for the next job for up to spinMicroseconds
    // from now, then sleep again. Costs the caller a wake-up unless the
    // thread is still awake.
    void wake(unsigned int spinMicroseconds);
    // No job is coming: a thread woken and waiting goes back to sleep.
    void release();
    // Waits for the job before, then hands this one over.
    void post(std::function<void()> job);
    // Returns once the last job handed over has ended (at once when none),
    // having run it here if the thread had not taken it: true then.
    bool wait();
    // Whether a job was handed over and wait() has not yet been called.
    bool pending() const { return mPending; }
    // How many jobs the thread ran, and how many wait() took back: for
    // tests and benchmarks.
    unsigned long ranOnThread() const { return mRanOnThread.load(std::memory_order_relaxed); }
    unsigned long takenBack() const { return mTakenBack; }
    // Whether the last job waited for ran on the thread on another core
    // than its owner's (at the hand-over): beside the owner's work rather
    // than instead of it.
    bool lastRanBeside() const { return mLastBeside; }
    // How many times the owner had to wake the sleeping thread, and whether
    // the thread waits awake now: for tests.
    unsigned long wakeUps() const { return mWakeUps; }
    bool waitingAwake() const { return mSpinning.load(std::memory_order_seq_cst); }
    // How many times the thread was moved off its owner's core, by itself
    // or by its owner: for tests and benchmarks.
    unsigned long affinityChanges() const { return mAffinityChanges.load(std::memory_order_relaxed); }
    // When the owner's next wake() is expected (steady clock, in
    // nanoseconds since its epoch), 0 when the wakes have no steady pace or
    // the thread has risen for that wake or given it up;
    // and how many times the thread rose by itself for one: for tests and
    // benchmarks.
    long long expectedWake() const { return mExpectedWake.load(std::memory_order_seq_cst); }
    unsigned long risings() const { return mRisings.load(std::memory_order_seq_cst); }
    // How many foretold wakes the thread gave up, having gone back to sleep
    // after it should have risen for them: for tests.
    unsigned long givenUp() const { return mGivenUp.load(std::memory_order_seq_cst); }
    // How long ahead of an expected wake the thread rises (a timer's delay
    // on an idle virtual core, with margin), and how long after it the
    // risen thread still waits awake for a late one (a frame whose swap
    // overran its tick: only such a frame pays for the wait).
    static constexpr long long kRiseAhead = 500000;
    static constexpr long long kRiseWindow = 5000000;

private:
    // The job's state word: none handed over (or the last one ended and
    // waited for), handed over and not taken, taken by the thread, ended
    // by it.
    enum : uint32_t { kNone, kPosted, kRunning, kDone };

    bool start();
    // Keeps the thread off that core (the owner's, where it found itself),
    // from the thread: whether its affinity changed.
    bool keepOffCore(int cpu);
    // From the owner, on that core (its own): moves the thread off it when
    // it waits awake there, where it cannot run while the owner does.
    void moveOffOwnerCore(int cpu);
    // The cores the thread may run on without that one, or false when none
    // is left or they are not known.
    bool allowedWithout(int cpu, cpu_set_t& allowed) const;
    void loop();
    // Takes and runs a job handed over, should the thread win it.
    void runIfPosted();
    static long long nowNanoseconds();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    // Written by the owner before the state turns kPosted, taken by whoever
    // turns it from kPosted.
    std::function<void()> mJob;
    std::atomic<uint32_t> mState { kNone };
    // The thread waits awake: a job handed over needs no wake-up. Written
    // by the thread alone.
    std::atomic<bool> mSpinning { false };
    // The owner blocks in wait(): the thread's end of a job wakes it.
    std::atomic<bool> mOwnerBlocked { false };
    // Until when (steady clock, ns) the awake thread waits for a job.
    std::atomic<long long> mSpinUntil { 0 };
    std::atomic<unsigned long> mRanOnThread { 0 };
    // The core the owner woke it from, or handed the job over on.
    std::atomic<int> mOwnerCpu { -1 };
    // Written by whoever runs the job, read by the owner once it ended.
    bool mBeside = false;
    // Under mMutex: wake-ups asked for, and the end.
    unsigned long mWakes = 0;
    bool mStop = false;
    // Owner's side only.
    bool mPending = false;
    bool mStarted = false;
    unsigned long mTakenBack = 0;
    unsigned long mWakeUps = 0;
    bool mLastBeside = false;
    // The cores the thread may run on as it started: written before it
    // starts, read-only after.
    cpu_set_t mAllowed {};
    bool mHaveAllowed = false;
    // The thread's side only: the core it last failed to be kept off (-1:
    // none).
    int mCannotKeepOff = -1;
    std::atomic<unsigned long> mAffinityChanges { 0 };
    // The core the thread's affinity was last set to keep it off (-1:
    // none), by the thread or its owner.
    std::atomic<int> mKeptOffCpu { -1 };
    // The core the thread last found itself on, written by the thread as
    // it waits awake.
    std::atomic<int> mThreadCpu { -1 };
    // Owner's side: the wakes' pace.
    KaWakePace mPace;
    // Written by the owner's wake(): when the next one is expected (0:
    // none); taken (set to 0) by the thread as it rises for it.
    std::atomic<long long> mExpectedWake { 0 };
    std::atomic<unsigned long> mGivenUp { 0 };
    std::atomic<unsigned long> mRisings { 0 };
    std::thread mThread;
};

#endif

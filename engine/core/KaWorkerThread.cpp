#include "engine/core/KaWorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <system_error>

#include "engine/core/KaCoreKeeper.h"

namespace {

// Tells the core this is a wait loop: the other hardware thread of the core
// gets its share, and leaving the loop costs no pipeline flush.
inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

KaWorkerThread::~KaWorkerThread()
{
    if (!mStarted)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mSpinUntil.store(0, std::memory_order_seq_cst);
    mWake.notify_one();
    mThread.join();
}

long long KaWorkerThread::nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool KaWorkerThread::start()
{
    if (mStarted)
        return true;
    // The thread's cores are the process's, whatever core its creator is
    // kept on now.
    mHaveAllowed = KaCoreKeeper::processCores(mAllowed);
    try {
        mThread = std::thread(&KaWorkerThread::loop, this);
        mStarted = true;
        // Born on its creator's cores, moved onto those at once.
        if (mHaveAllowed)
            pthread_setaffinity_np(mThread.native_handle(), sizeof mAllowed, &mAllowed);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool KaWorkerThread::keepOffCore(int cpu)
{
    // Found on the core it was kept off, something set its affinity since:
    // it is set again, unless that is what failed last.
    if (cpu == mCannotKeepOff)
        return false;
    // The scheduler puts a thread woken by another on its waker's core when
    // it finds its own last core busy and no idle core beside it (a virtual
    // machine may show no cache its cores share): there it can only run
    // instead of its owner. Kept off that core, it runs beside it or not at
    // all, and wait() takes the job back. Done by the thread itself, once
    // it finds itself there: the owner changes core most frames, and
    // setting the affinity ahead at each change cost it two system calls
    // for a placement that seldom comes.
    cpu_set_t allowed;
    if (!allowedWithout(cpu, allowed) || pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) {
        mCannotKeepOff = cpu;
        return false;
    }
    mCannotKeepOff = -1;
    mKeptOffCpu.store(cpu, std::memory_order_relaxed);
    mAffinityChanges.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool KaWorkerThread::allowedWithout(int cpu, cpu_set_t& allowed) const
{
    if (!mHaveAllowed || cpu < 0 || cpu >= CPU_SETSIZE)
        return false;
    allowed = mAllowed;
    CPU_CLR(cpu, &allowed);
    return CPU_COUNT(&allowed) != 0;
}

void KaWorkerThread::moveOffOwnerCore(int cpu)
{
    // Waiting awake on the core the owner runs on now, the thread is not
    // running: the owner came back onto that core from its sleep between
    // frames, and the scheduler seldom moves a waiting thread to an idle
    // core before its turn there comes (milliseconds), long after the job
    // was taken back. The thread cannot move itself off while it does not
    // run; moved from here, it runs on another core at once. (Its core
    // read a moment ago may be stale: then the move only keeps it off a
    // core it already left. Already kept off that core, it has left it, its
    // core not yet read again since: nothing is set twice. Should anything
    // else have put it back there, it moves itself off once it runs.)
    if (cpu < 0 || !mSpinning.load(std::memory_order_seq_cst) || mThreadCpu.load(std::memory_order_relaxed) != cpu
        || mKeptOffCpu.load(std::memory_order_relaxed) == cpu)
        return;
    cpu_set_t allowed;
    if (allowedWithout(cpu, allowed) && pthread_setaffinity_np(mThread.native_handle(), sizeof allowed, &allowed) == 0) {
        mKeptOffCpu.store(cpu, std::memory_order_relaxed);
        mAffinityChanges.fetch_add(1, std::memory_order_relaxed);
    }
}

void KaWorkerThread::wake(unsigned int spinMicroseconds)
{
    if (!start())
        return;
    const int cpu = sched_getcpu();
    mOwnerCpu.store(cpu, std::memory_order_relaxed);
    const long long now = nowNanoseconds();
    const long long spin = static_cast<long long>(spinMicroseconds) * 1000;
    // The wakes' pace foretells the next: the thread reads it when it goes
    // back to sleep, after this wake's job.
    mExpectedWake.store(mPace.note(now), std::memory_order_release);
    mSpinUntil.store(now + spin, std::memory_order_seq_cst);
    moveOffOwnerCore(cpu);
    // Waiting awake: it reads the new bound before it sleeps (it looks at
    // the bound again after saying it sleeps).
    if (mSpinning.load(std::memory_order_seq_cst))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mWakes;
    }
    ++mWakeUps;
    mWake.notify_one();
}

void KaWorkerThread::release() { mSpinUntil.store(0, std::memory_order_relaxed); }

void KaWorkerThread::post(std::function<void()> job)
{
    wait();
    if (!start()) {
        // No thread to be had: the job is done here, as it would have been
        // without one.
        job();
        return;
    }
    mJob = std::move(job);
    mPending = true;
    const int cpu = sched_getcpu();
    mOwnerCpu.store(cpu, std::memory_order_relaxed);
    mState.store(kPosted, std::memory_order_seq_cst);
    const bool spinning = mSpinning.load(std::memory_order_seq_cst);
    moveOffOwnerCore(cpu);
    // The wake was for this job: once it is done the thread sleeps. (Ended
    // before the look above, the wait would be told to end before the job
    // is seen, and the job would cost a wake-up.)
    mSpinUntil.store(0, std::memory_order_relaxed);
    // Waiting awake: it finds the job without a wake-up (it looks at the
    // state again after saying it sleeps). Woken and not running yet, it is
    // woken again: one more futex call, rather than a job left waiting.
    if (spinning)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mWakes;
    }
    ++mWakeUps;
    mWake.notify_one();
}

bool KaWorkerThread::wait()
{
    if (!mPending)
        return false;
    mPending = false;
    mLastBeside = false;
    uint32_t expected = kPosted;
    if (mState.compare_exchange_strong(expected, kNone, std::memory_order_acq_rel)) {
        // Not taken yet: the thread has not been given a core since the job
        // came (a busy machine). Waiting for it would cost more than the job.
        std::function<void()> job = std::move(mJob);
        mJob = nullptr;
        ++mTakenBack;
        job();
        return true;
    }
    // Taken by the thread, and most often ended by now. A sleep here would
    // cost a wake-up longer than what is left of a short job: the wait
    // spins first, and sleeps only for a job that runs long (or a thread
    // that lost its core).
    const long long spinUntil = nowNanoseconds() + 2000000;
    unsigned int checks = 0;
    while (mState.load(std::memory_order_acquire) != kDone) {
        if (++checks % 64 == 0 && nowNanoseconds() > spinUntil) {
            mOwnerBlocked.store(true, std::memory_order_seq_cst);
            if (mState.load(std::memory_order_seq_cst) != kDone) {
                std::unique_lock<std::mutex> lock(mMutex);
                mDone.wait(lock, [this] { return mState.load(std::memory_order_acquire) == kDone; });
            }
            mOwnerBlocked.store(false, std::memory_order_relaxed);
            break;
        }
        spinPause();
    }
    // Read after the state's acquire: written before the job ended.
    mLastBeside = mBeside;
    mState.store(kNone, std::memory_order_relaxed);
    return false;
}

void KaWorkerThread::runIfPosted()
{
    uint32_t expected = kPosted;
    if (!mState.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel))
        return;
    std::function<void()> job = std::move(mJob);
    mJob = nullptr;
    // On its owner's core (a busy machine), the thread took the core from
    // its owner for the job's time: no time was won.
    const int cpu = sched_getcpu();
    const bool beside = cpu != mOwnerCpu.load(std::memory_order_relaxed);
    mBeside = beside;
    job();
    job = nullptr;
    mRanOnThread.fetch_add(1, std::memory_order_relaxed);
    mState.store(kDone, std::memory_order_seq_cst);
    if (mOwnerBlocked.load(std::memory_order_seq_cst)) {
        // Taken and released so that the owner is either before its last
        // look at the state or asleep on mDone.
        { std::lock_guard<std::mutex> lock(mMutex); }
        mDone.notify_all();
    }
    // Off the owner's core once its job is done: the move gives the core
    // back, and the next wake-up finds the thread elsewhere.
    if (!beside)
        keepOffCore(cpu);
}

void KaWorkerThread::loop()
{
    // An ordinary thread, not a batch one: woken ahead of its job, it must
    // be running when the job comes, and only the ordinary class may take a
    // core from another program on waking. Put on its owner's core, it moves
    // off it (or gives the core back while it waits, below), and the owner
    // takes the job back when it has not started.
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            const auto woken = [this, &seen] { return mWakes != seen || mStop; };
            long long expected = mExpectedWake.load(std::memory_order_acquire);
            const long long riseAt = expected - kRiseAhead;
            bool risen = false;
            if (expected != 0 && riseAt > nowNanoseconds()) {
                const std::chrono::steady_clock::time_point at { std::chrono::duration_cast<
                    std::chrono::steady_clock::duration>(std::chrono::nanoseconds(riseAt)) };
                risen = !mWake.wait_until(lock, at, woken);
            } else {
                // Back to sleep after the rise was due (a busy machine kept
                // the thread from its core): that wake is given up, and the
                // foretelling with it, so that nothing is left foretold for
                // a wake the thread will not rise for.
                if (expected != 0) {
                    mGivenUp.fetch_add(1, std::memory_order_seq_cst);
                    mExpectedWake.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
                }
                mWake.wait(lock, woken);
            }
            if (risen) {
                // Once for that wake: should it not come, the thread
                // sleeps again at the end of its bound, until woken. Counted
                // before the foretelling is taken, so that whoever finds it
                // taken finds the rising counted.
                mRisings.fetch_add(1, std::memory_order_seq_cst);
                mExpectedWake.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
                const long long until = expected + kRiseWindow;
                long long bound = mSpinUntil.load(std::memory_order_seq_cst);
                while (bound < until && !mSpinUntil.compare_exchange_weak(bound, until, std::memory_order_seq_cst))
                    ;
            } else {
                seen = mWakes;
                if (mStop) {
                    lock.unlock();
                    // A job handed over before the end was asked for is
                    // still done: its owner may be waiting for it.
                    runIfPosted();
                    return;
                }
            }
        }
        mSpinning.store(true, std::memory_order_seq_cst);
        // Woken onto its owner's core: moved off it before it waits there.
        {
            const int cpu = sched_getcpu();
            mThreadCpu.store(cpu, std::memory_order_relaxed);
            if (cpu == mOwnerCpu.load(std::memory_order_relaxed))
                keepOffCore(cpu);
        }
        unsigned int checks = 0;
        for (;;) {
            // post() ended the wait's bound: once the job is done the
            // thread sleeps, unless woken again.
            if (mState.load(std::memory_order_acquire) == kPosted)
                runIfPosted();
            if (mSpinUntil.load(std::memory_order_relaxed) <= nowNanoseconds()) {
                mSpinning.store(false, std::memory_order_seq_cst);
                // A job or a wake that came while it said so, without
                // waking it, is seen here.
                if (mState.load(std::memory_order_seq_cst) == kPosted
                    || mSpinUntil.load(std::memory_order_seq_cst) > nowNanoseconds()) {
                    mSpinning.store(true, std::memory_order_seq_cst);
                    continue;
                }
                break;
            }
            for (int i = 0; i < 32; ++i)
                spinPause();
            // Put on its owner's core (a busy machine), the thread moves off
            // it, or, when it cannot, gives it back often rather than for a
            // whole time slice; on a core of its own, a yield would hand it
            // to another program for as long.
            if (++checks % 8 == 0) {
                const int cpu = sched_getcpu();
                mThreadCpu.store(cpu, std::memory_order_relaxed);
                if (cpu == mOwnerCpu.load(std::memory_order_relaxed) && !keepOffCore(cpu))
                    std::this_thread::yield();
            }
        }
    }
}

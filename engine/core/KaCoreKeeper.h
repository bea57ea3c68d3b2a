#ifndef KA_CORE_KEEPER_H
#define KA_CORE_KEEPER_H

#include <sched.h>

#include <memory>

// Keeps a thread that sleeps between frames on one core while that core is
// free for it.
//
// Left to the scheduler, the frame loop wakes on whichever core is idle at
// its tick, most frames another than the last, and its frame's work starts
// with cold caches (the driver's state, the scene's). Kept on the core it
// runs on, it finds them warm. The sign of a core busy with something else
// is the time the thread, woken for its next frame, waits there for its
// turn (the kernel's run-queue delay between the frame's end and the next
// one's start): after a few wake-ups in a row that waited, the core is let
// go and the scheduler may move the thread again; a core is kept again only
// after a run of wake-ups that did not wait.
//
// Threads inherit their creator's cores: those the engine starts take the
// process's own cores instead (processCores()), so that none is started on
// the kept core alone.
class KaCoreKeeper {
public:
    // What the keeper asks of the system about the calling thread. Replaced
    // by tests.
    class System {
    public:
        virtual ~System() = default;
        virtual int currentCore() = 0;
        // How long the thread has waited, runnable, for a core since it
        // started (microseconds), or -1 when the system does not tell.
        virtual long long runQueueMicroseconds() = 0;
        // The thread on that core alone; false if refused.
        virtual bool keepOn(int core) = 0;
        // The thread back on the process's cores.
        virtual bool letGo() = 0;
        // How many cores the process may run on.
        virtual int coreCount() = 0;
    };

    // Without a system, that of the thread that calls frameStarted().
    explicit KaCoreKeeper(System* system = nullptr);
    ~KaCoreKeeper();
    KaCoreKeeper(const KaCoreKeeper&) = delete;
    KaCoreKeeper& operator=(const KaCoreKeeper&) = delete;

    // On the thread to keep: as it goes to sleep after a frame, and as it
    // starts the next.
    void frameEnded();
    void frameStarted();
    // Lets the core go now, if one is kept.
    void release();

    // The core kept, or -1.
    int core() const { return mCore; }
    unsigned long keeps() const { return mKeeps; }
    unsigned long releases() const { return mReleases; }

    // The cores the process was given, as the first call found its caller's
    // (before any keeper narrowed them): false when they cannot be read.
    static bool processCores(cpu_set_t& cores);

    // Wake-ups in a row that did not wait, before a core is kept (and again
    // after one was let go or refused).
    static constexpr unsigned int kSteadyFrames = 60;
    // A wake-up that waited longer than this for its core: the core was
    // busy.
    static constexpr long long kWaitedMicroseconds = 1000;
    // Wake-ups in a row that waited on the kept core before it is let go:
    // one may be a single burst of another thread's.
    static constexpr unsigned int kWaitedFrames = 2;

private:
    // The thread's own system, when none was given.
    std::unique_ptr<System> mOwnSystem;
    System* mSystem;
    long long mLastWait = -1;
    int mCore = -1;
    unsigned int mSteady = 0;
    unsigned int mWaited = 0;
    unsigned long mKeeps = 0;
    unsigned long mReleases = 0;
};

#endif

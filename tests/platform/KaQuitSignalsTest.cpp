#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/KaQuitSignals.h"

namespace {

// What a child that installs the handlers, then does what it is told, ends
// with: its exit status, or -1 when it was still running after a minute.
template <class Body>
int childStatus(double graceSeconds, Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        KaQuitSignals::install(graceSeconds);
        _exit(body());
    }
    for (int waited = 0; waited < 6000; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        struct timespec pause = { 0, 10000000 };
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// Busy for ever, as a script that never hands back.
int stuck()
{
    volatile unsigned long spin = 0;
    for (;;)
        ++spin;
}

// A busy machine, made in the child: the calling thread, and the threads it
// starts from now on, share one core with seven threads that never stop.
// The watchdog, started before, is left where it was.
void crowdOneCore()
{
    cpu_set_t cores;
    if (pthread_getaffinity_np(pthread_self(), sizeof cores, &cores) != 0)
        _exit(4);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &cores))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0)
        _exit(4);
    for (int thread = 0; thread < 7; ++thread)
        std::thread(stuck).detach();
}

// Busy for that much of the calling thread's own time, however long the
// wall clock takes.
void work(double seconds)
{
    const auto used = []() {
        struct timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const double start = used();
    volatile unsigned long spin = 0;
    while (used() - start < seconds)
        ++spin;
}

} // namespace

// The first signal asks the program to end; a program stuck where it never
// looks is ended by the watchdog after a grace period without progress, or at
// once by a second signal; one that ends by itself within the grace, or
// moves on slowly, keeps its status, and one that is ending in order gets
// more time, but not for ever.
TEST(KaQuitSignalsTest, TheProgramEndsInBoundedTimeWhateverItIsDoing)
{
    struct Case {
        const char* what;
        double grace;
        int (*body)();
        int status;
    } cases[] = {
        { "stuck after SIGTERM", 0.2,
            []() {
                raise(SIGTERM);
                return KaQuitSignals::requested() == SIGTERM ? stuck() : 3;
            },
            128 + SIGTERM },
        { "stuck after SIGINT", 0.2,
            []() {
                raise(SIGINT);
                return KaQuitSignals::requested() == SIGINT ? stuck() : 3;
            },
            128 + SIGINT },
        { "a second signal", 600.0,
            []() {
                raise(SIGTERM);
                raise(SIGINT);
                return 3;
            },
            128 + SIGINT },
        { "ends by itself within the grace", 600.0,
            []() {
                raise(SIGTERM);
                return KaQuitSignals::requested() == SIGTERM ? 0 : 3;
            },
            0 },
        { "ending in order beyond the grace", 1.0,
            []() {
                raise(SIGTERM);
                KaQuitSignals::ending();
                struct timespec pause = { 1, 500000000 };
                nanosleep(&pause, nullptr);
                return 0;
            },
            0 },
        // Frames slower than usual, each a sign of progress, until the one
        // that takes the request: together far beyond the grace.
        { "slow frames beyond the grace", 2.0,
            []() {
                raise(SIGTERM);
                for (int frame = 0; frame < 8; ++frame) {
                    struct timespec pause = { 0, 500000000 };
                    nanosleep(&pause, nullptr);
                    KaQuitSignals::alive();
                }
                return 0;
            },
            0 },
        // Frames that took longer than the grace before the signal: the
        // machine is slow, and the frame under way gets three times as long.
        { "a frame slower than the grace on a slow machine", 0.2,
            []() {
                for (int frame = 0; frame < 4; ++frame) {
                    KaQuitSignals::alive();
                    struct timespec pause = { 0, 400000000 };
                    nanosleep(&pause, nullptr);
                }
                KaQuitSignals::alive();
                raise(SIGTERM);
                struct timespec pause = { 0, 600000000 };
                nanosleep(&pause, nullptr);
                return KaQuitSignals::graceSeconds() >= 1.2 ? 0 : 3;
            },
            0 },
        { "stuck on a slow machine", 0.2,
            []() {
                for (int frame = 0; frame < 4; ++frame) {
                    KaQuitSignals::alive();
                    struct timespec pause = { 0, 300000000 };
                    nanosleep(&pause, nullptr);
                }
                KaQuitSignals::alive();
                raise(SIGTERM);
                return stuck();
            },
            128 + SIGTERM },
        { "stuck after a few frames", 0.2,
            []() {
                raise(SIGTERM);
                for (int frame = 0; frame < 3; ++frame)
                    KaQuitSignals::alive();
                return stuck();
            },
            128 + SIGTERM },
        { "stuck while ending", 0.2,
            []() {
                raise(SIGTERM);
                KaQuitSignals::ending();
                return stuck();
            },
            128 + SIGTERM },
        // On a core shared with seven busy threads, a frame of 0.1 s of work
        // takes about 0.8 s, four times the grace: most of it waited for the
        // core, which does not count.
        { "a frame held back by a busy machine", 0.2,
            []() {
                raise(SIGTERM);
                crowdOneCore();
                work(0.1);
                KaQuitSignals::alive();
                return 0;
            },
            0 },
        // Ending in order, the main loop blocked on a worker that waits for
        // the busy core most of the time: about 2 s, beyond the 0.8 s of
        // the ending's grace.
        { "the ending blocked on a worker held back by a busy machine", 0.2,
            []() {
                raise(SIGTERM);
                crowdOneCore();
                KaQuitSignals::ending();
                std::thread worker([]() { work(0.25); });
                worker.join();
                return 0;
            },
            0 },
        { "stuck on a busy machine", 0.2,
            []() {
                raise(SIGTERM);
                crowdOneCore();
                return stuck();
            },
            128 + SIGTERM },
        { "no signal", 0.2,
            []() {
                struct timespec pause = { 0, 400000000 };
                nanosleep(&pause, nullptr);
                return KaQuitSignals::requested() == 0 ? 7 : 3;
            },
            7 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(childStatus(c.grace, c.body), c.status) << c.what;
}

#include "platform/KaQuitSignals.h"

#include <atomic>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

#include "engine/core/KaIClock.h"
#include "platform/KaQuitGrace.h"
#include "platform/KaThreadWaits.h"

namespace {

volatile std::sig_atomic_t gSignal = 0;
std::atomic<bool> gEnding { false };
std::atomic<unsigned long> gSigns { 0 };
// Made at install, and kept for the program's life as the watchdog is.
KaQuitGrace* gGrace = nullptr;
sem_t gWake;
bool gInstalled = false;

void say(const char* text)
{
    const ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;
}

// Only what is safe in a signal handler: write(2) and _exit(2).
void endNow(int signal, const char* line)
{
    say(line);
    _exit(128 + signal);
}

} // namespace

void KaQuitSignals::install(double graceSeconds)
{
    if (gInstalled)
        return;
    gInstalled = true;
    gGrace = new KaQuitGrace(KaIClock::monotonic(), graceSeconds, new KaThreadWaits());
    sem_init(&gWake, 0, 0);
    std::thread(watch).detach();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int KaQuitSignals::requested() { return gSignal; }

void KaQuitSignals::ending()
{
    gEnding = true;
    gSigns.fetch_add(1, std::memory_order_relaxed);
}

void KaQuitSignals::alive()
{
    if (gGrace)
        gGrace->sign();
    gSigns.fetch_add(1, std::memory_order_relaxed);
}

double KaQuitSignals::graceSeconds() { return gGrace ? gGrace->graceSeconds() : 0.0; }

void KaQuitSignals::handle(int signal)
{
    if (gSignal != 0)
        endNow(signal, "[KaQuitSignals::handle] a second signal: the program ends now\n");
    gSignal = signal;
    sem_post(&gWake);
}

void KaQuitSignals::watch()
{
    while (sem_wait(&gWake) != 0 && errno == EINTR) {
    }
    // Said from here, not from the handler: a script that sends a second
    // signal waits for this line, since two signals pending at once are
    // taken lowest number first, whatever order they were sent in.
    // No promise of when: a program that moves ends in order however long
    // that takes; only one that stops moving is ended, after these periods
    // (not counting what the machine held it back, up to a ceiling).
    char line[192];
    std::snprintf(line, sizeof line,
        "[KaQuitSignals::watch] signal %d: the program ends in order, or is ended after %g s without progress (%g s "
        "once ending in order)\n",
        static_cast<int>(gSignal), std::round(graceSeconds() * 10.0) / 10.0,
        std::round(gGrace->endingSeconds() * 10.0) / 10.0);
    say(line);
    const auto wait = [](double seconds) {
        struct timespec left;
        left.tv_sec = static_cast<time_t>(seconds);
        left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    };
    // Looks now and then until the main loop has gone its period without a
    // sign of progress.
    while (!gGrace->overdue(gSigns.load(std::memory_order_relaxed), gEnding))
        wait(KaQuitGrace::watchTickSeconds);
    endNow(gSignal, "[KaQuitSignals::watch] still running after the grace period: the program ends now\n");
}

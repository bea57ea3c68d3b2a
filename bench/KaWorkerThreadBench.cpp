#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/KaWorkerThread.h"

// A paced frame's hand-over as the shadow's silhouettes make it: the frame
// starts after a sleep (the pacer's, so that idle cores halt as they do in
// the game), the main thread works 250 us (the update up to the posing),
// hands a 100 us job over, works 300 us more (the rest of the update, the
// clear, the back layer), then waits for the job. First argument 0: the
// thread is woken by the hand-over itself; 1: it is woken at the frame's
// start and waits awake for the job (rising by itself ahead of the wakes
// once their pace is steady). Second: the frames' period, in microseconds
// (a game's 1/60 s leaves the idle cores longer to halt). Counters, per
// frame: the main thread's CPU from the frame's start to the wait's end
// (main_cpu_us), the whole process's
// CPU (process_cpu_us: the job and the thread's waiting awake included),
// the share of jobs the thread ran rather than the main thread taking them
// back (on_thread), those of them it ran on another core than the main
// thread's (beside: the others took the main thread's core from it for
// the job's time), and the main thread's wait for a job the thread had
// started (wait_us), how often the thread moved itself off the main
// thread's core (moves), how often the main thread had to wake it
// (wake_ups) and how often it rose by itself for a wake (risings).
namespace {

double cpuMicroseconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1.0e6 + static_cast<double>(t.tv_nsec) / 1.0e3;
}

// Busy for that long by the wall clock, as work on a core of its own is.
void work(double microseconds, std::vector<unsigned>& scratch)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(static_cast<long long>(microseconds * 1000.0));
    unsigned value = 1;
    while (std::chrono::steady_clock::now() < until)
        for (unsigned& s : scratch)
            s = value = value * 1664525u + s;
}

void BM_PacedFrameHandOver(benchmark::State& state)
{
    const bool wokenEarly = state.range(0) != 0;
    KaWorkerThread worker;
    std::vector<unsigned> mainScratch(64, 1);
    std::vector<unsigned> jobScratch(64, 1);
    const auto period = std::chrono::microseconds(state.range(1));
    auto next = std::chrono::steady_clock::now() + period;
    double mainCpu = 0.0;
    double processCpu = 0.0;
    double waited = 0.0;
    long frames = 0;
    long beside = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_until(next);
        next += period;
        state.ResumeTiming();
        const double threadStart = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        if (wokenEarly)
            worker.wake(1500);
        work(250.0, mainScratch);
        const unsigned long ranBefore = worker.ranOnThread();
        worker.post([&jobScratch] { work(100.0, jobScratch); });
        work(300.0, mainScratch);
        const auto waitStart = std::chrono::steady_clock::now();
        if (!worker.wait() && worker.ranOnThread() != ranBefore) {
            waited += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - waitStart).count();
            beside += worker.lastRanBeside() ? 1 : 0;
        }
        mainCpu += cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        processCpu += cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        ++frames;
        benchmark::DoNotOptimize(mainScratch.data());
        benchmark::DoNotOptimize(jobScratch.data());
    }
    // The thread's waiting awake after the wait (none: the job ended it) is
    // in the process's CPU of the frames that follow.
    const double n = static_cast<double>(frames);
    state.counters["main_cpu_us"] = mainCpu / n;
    state.counters["process_cpu_us"] = processCpu / n;
    state.counters["on_thread"] = static_cast<double>(worker.ranOnThread()) / n;
    state.counters["beside"] = static_cast<double>(beside) / n;
    state.counters["wait_us"] = waited / n;
    state.counters["moves"] = static_cast<double>(worker.affinityChanges()) / n;
    state.counters["wake_ups"] = static_cast<double>(worker.wakeUps()) / n;
    state.counters["risings"] = static_cast<double>(worker.risings()) / n;
}
BENCHMARK(BM_PacedFrameHandOver)
    ->Args({ 0, 5000 })
    ->Args({ 1, 5000 })
    ->Args({ 0, 16667 })
    ->Args({ 1, 16667 })
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

} // namespace

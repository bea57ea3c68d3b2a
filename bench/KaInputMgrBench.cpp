#include <benchmark/benchmark.h>

#include "engine/core/KaIClock.h"
#include "engine/input/KaInputMgr.h"

namespace {
class StepClock : public KaIClock {
public:
    unsigned long long microseconds() override { return mNow; }
    unsigned long long mNow = 1000000;
};
} // namespace

// The per-frame cost of judging the gap since the last frame against the
// rhythm of the last seconds, once the window is full: at 60 frames a second
// with a slow frame every third, and at a thousand a second (more frames
// than the window holds).
static void BM_InputMgrUpdate(benchmark::State& state)
{
    const unsigned long long fast = static_cast<unsigned long long>(state.range(0));
    StepClock clock;
    KaInputMgr input;
    input.setClock(&clock);
    unsigned long beat = 0;
    for (int i = 0; i < 5000; ++i) {
        clock.mNow += ++beat % 3 == 0 ? fast * 18 : fast;
        input.update();
    }
    for (auto _ : state) {
        clock.mNow += ++beat % 3 == 0 ? fast * 18 : fast;
        input.update();
    }
    benchmark::DoNotOptimize(input.stallThreshold());
    input.setClock(nullptr);
}
BENCHMARK(BM_InputMgrUpdate)->Arg(16667)->Arg(1000);

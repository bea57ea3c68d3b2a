// A screen-sized picture's buffer written whole in fresh pages, as a decode
// does when its block is mapped on its own (the program's allocation policy
// maps every large block so): faulted in page by page as the rows land, or
// made resident in one call first. On a machine whose hypervisor traps each
// fault the first costs several times the second; on bare metal they are
// close.

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstring>

#include "engine/base/KaResidentPages.h"

namespace {

// The quay's painted states: 1024 x 768 RGBA with the tiles' spare texels.
const unsigned long kPictureBytes = 1028ul * 772ul * 4ul;

void BM_FreshPictureWrittenWhole(benchmark::State& state)
{
    const bool populate = state.range(0) != 0;
    for (auto _ : state) {
        void* map = mmap(nullptr, kPictureBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            state.SkipWithError("no memory mapped");
            break;
        }
        unsigned char* buffer = static_cast<unsigned char*>(map);
        if (populate)
            KaResidentPages::populate(buffer, kPictureBytes);
        std::memset(buffer, 0x5a, kPictureBytes);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
        munmap(map, kPictureBytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPictureBytes));
}
BENCHMARK(BM_FreshPictureWrittenWhole)->ArgName("populate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same picture written into pages a freed picture left resident, as a
// recycled block is: what recycling saves of the two above.
void BM_ReusedPictureWrittenWhole(benchmark::State& state)
{
    void* map = mmap(nullptr, kPictureBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        state.SkipWithError("no memory mapped");
        return;
    }
    std::memset(map, 1, kPictureBytes);
    for (auto _ : state) {
        std::memset(map, 0x5a, kPictureBytes);
        benchmark::DoNotOptimize(map);
        benchmark::ClobberMemory();
    }
    munmap(map, kPictureBytes);
}
BENCHMARK(BM_ReusedPictureWrittenWhole)->Unit(benchmark::kMillisecond);

} // namespace

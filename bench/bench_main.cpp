#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/shared_state.h"
#include "browse/browser_list.h"
#include "tic/tic_record.h"
#include "tic_generator.h"

namespace brindle::bench {
namespace {

void BM_SortNames(benchmark::State& state)
{
    const auto names = TicNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto copy = names;
        SortNames(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortNames)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

// One listing of a directory of tics, without a filter and with a key stage that makes
// every tic be read.
void BM_ListDirectory(benchmark::State& state)
{
    TicDirectory dir(static_cast<int>(state.range(0)));
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.Path().c_str()) != 0) {
        state.SkipWithError("cannot enter the bench directory");
        return;
    }
    ResetSharedState();
    if (state.range(1)) {
        Shared.FilterSettings.FilterKey = "Area";
        Shared.FilterSettings.FilterVal = "FIDONEWS";
        Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    }
    BrowserList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.ListDirectory());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ResetSharedState();
    if (chdir(old) != 0)
        state.SkipWithError("cannot go back");
}
BENCHMARK(BM_ListDirectory)->Args({32000, 0})->Args({32000, 1})->Unit(benchmark::kMillisecond);

void BM_ParseTic(benchmark::State& state)
{
    TicDirectory dir(1);
    const std::string tic = dir.Path() + "/" + TicNames(1)[0];
    Shared.FilesPath = dir.Path() + "/";
    TicRecord record;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseTic(record, tic));
    Shared.FilesPath.reset();
}
BENCHMARK(BM_ParseTic);

}  // namespace
}  // namespace brindle::bench

BENCHMARK_MAIN();

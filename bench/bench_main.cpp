#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/same_file_search.h"
#include "browse/session.h"
#include "browse/tic_check.h"
#include "tic/tic_record.h"
#include "tic_generator.h"

namespace brindle::bench {
namespace {

// Generating 320000 tics takes a while; each size is written once per run.
const TicDirectory& Directory(int count)
{
    static std::map<int, std::unique_ptr<TicDirectory>> dirs;
    auto& dir = dirs[count];
    if (!dir)
        dir = std::make_unique<TicDirectory>(count);
    return *dir;
}

// The same as Directory(count), with every tenth announced file renamed as a mailer renames
// a second copy (NAME.1): their tics miss their files, which the check then finds by size
// and CRC among the orphans.
const TicDirectory& RenamedDirectory(int count)
{
    static std::map<int, std::unique_ptr<TicDirectory>> dirs;
    auto& dir = dirs[count];
    if (!dir) {
        dir = std::make_unique<TicDirectory>(count);
        std::vector<std::string> names;
        if (DIR* d = opendir(dir->Files().c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.emplace_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (std::size_t i = 0; i < names.size(); i += 10) {
            const std::string from = dir->Files() + names[i];
            if (std::rename(from.c_str(), (from + ".1").c_str()) != 0)
                std::abort();
        }
    }
    return *dir;
}

// A session of its own in the generated directory.
bool Enter(Session& session, const TicDirectory& dir)
{
    return dir.Ok() && session.Shared.Directory.Enter(dir.Tics());
}

void BM_SortNames(benchmark::State& state)
{
    const auto names = TicNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = names;
        state.ResumeTiming();
        SortNames(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortNames)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond)->UseRealTime();

enum Stages { NoFilter, DateStage, KeyStages };

// One listing of a generated directory: without a filter; with the date stage alone
// (about half the tics pass, none is opened); with both key stages (every tic is read).
void BM_ListDirectory(benchmark::State& state)
{
    const TicDirectory& dir = Directory(static_cast<int>(state.range(0)));
    Session session;
    if (!Enter(session, dir)) {
        state.SkipWithError("cannot write or enter the bench directory");
        return;
    }
    FilterSettings& f = session.Shared.FilterSettings;
    switch (state.range(1)) {
        case DateStage:
            f.FilterYear = 2025;
            f.FilterMode = FilterMode::DateEnabled | FilterMode::DateAfter;
            break;
        case KeyStages:
            f.FilterKey = "Area";
            f.FilterVal = "FIDONEWS";
            f.FilterKey2 = "Origin";
            f.FilterVal2 = "2:5001/1";
            f.FilterMode =
                FilterMode::Key1Enabled | FilterMode::Key1Include | FilterMode::Key2Enabled;
            break;
    }
    BrowserList list(session.Shared);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.ListDirectory());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["listed"] = list.TicCount;
}

// The same-file window's search over a generated directory: each tic read up to its
// first File line; three tics announce each file.
void BM_SameFileSearch(benchmark::State& state)
{
    const TicDirectory& dir = Directory(static_cast<int>(state.range(0)));
    Session session;
    if (!Enter(session, dir)) {
        state.SkipWithError("cannot write or enter the bench directory");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state)
        found = FindSameFileTics(session.Shared.Directory.Fd(), AnnouncedName(300)).size();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SameFileSearch)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check of every tic against its file: the tics read, each file read once for its
// CRC (three tics announce each), warm cache; with renamed 1, a tenth of the files under a
// mailer's second name, looked for by size and CRC.
void BM_CheckTics(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TicDirectory& dir = state.range(1) ? RenamedDirectory(count) : Directory(count);
    Session session;
    if (!Enter(session, dir)) {
        state.SkipWithError("cannot write or enter the bench directory");
        return;
    }
    CheckOptions options;
    options.Directory = session.Shared.Directory.Hold();
    options.FilesPath = dir.Files();
    CheckResult result;
    for (auto _ : state)
        result = CheckTics(options);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["files"] = static_cast<double>(result.FilesRead);
    state.counters["problems"] = static_cast<double>(WorstFirst(result.Tics).size());
    std::size_t renamed = 0;
    for (const TicCheck& t : result.Tics)
        renamed += t.Outcome == CheckOutcome::Renamed;
    state.counters["renamed"] = static_cast<double>(renamed);
}
BENCHMARK(BM_CheckTics)
    ->ArgNames({"tics", "renamed"})
    ->ArgsProduct({{1000, 32000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ParseTic(benchmark::State& state)
{
    const TicDirectory& dir = Directory(1000);
    if (!dir.Ok()) {
        state.SkipWithError("cannot write the bench directory");
        return;
    }
    const std::string tic = dir.Tics() + "/" + TicNames(1)[0];
    Session session;
    session.Shared.FilesPath = dir.Files();
    TicRecord record;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseTic(record, session.Shared, tic));
}
BENCHMARK(BM_ParseTic);

void RegisterListings()
{
    std::vector<std::int64_t> sizes = {1000, 32000};
    // 320000 tics take about a gigabyte of disk and a minute to write.
    if (const char* large = std::getenv("BRINDLE_BENCH_LARGE"); large && *large == '1')
        sizes.push_back(320000);
    auto* b = benchmark::RegisterBenchmark("BM_ListDirectory", BM_ListDirectory);
    b->ArgNames({"tics", "stages"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const auto n : sizes)
        for (const int stages : {NoFilter, DateStage, KeyStages})
            b->Args({n, stages});
}

}  // namespace
}  // namespace brindle::bench

int main(int argc, char** argv)
{
    brindle::bench::RegisterListings();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

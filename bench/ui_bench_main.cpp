// The main list's rebuild from a listing, on the offscreen platform: the list box alone
// with the entries at hand, and the whole Refresh of the main window with the listing.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/session.h"
#include "tic_generator.h"
#include "toolkit/list_box.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"

namespace brindle::bench {
namespace {

const TicDirectory& Directory()
{
    static TicDirectory dir(32000);
    return dir;
}

// A session of its own in the generated directory.
bool Enter(Session& session, const TicDirectory& dir)
{
    return dir.Ok() && session.Shared.Directory.Enter(dir.Tics());
}

void BM_ListBoxRebuild(benchmark::State& state)
{
    Session session;
    if (!Enter(session, Directory())) {
        state.SkipWithError("cannot write or enter the bench directory");
        return;
    }
    BrowserList browser(session.Shared);
    const std::vector<std::string> entries = browser.ListDirectory();
    toolkit::ListBox list;
    for (auto _ : state) {
        list.ResetContent();
        list.AddStrings(entries);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_ListBoxRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainWindowRefresh(benchmark::State& state)
{
    Session session;
    if (!Enter(session, Directory())) {
        state.SkipWithError("cannot write or enter the bench directory");
        return;
    }
    session.Shared.FilesPath = Directory().Files();
    ui::MainWindow window(std::make_unique<ui::ChildWindows>(session));
    for (auto _ : state) {
        session.Shared.PendingRefresh.store(1);
        window.Refresh();
    }
    state.counters["tics"] = window.Browser().TicCount;
}
BENCHMARK(BM_MainWindowRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brindle::bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

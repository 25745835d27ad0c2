#include "browse/tic_scan.h"

#include <algorithm>
#include <deque>

#include "base/work_queue.h"

namespace brindle {
namespace {

// Tics handed to a helper at a time: few at first, so that the first reads start at once,
// then an eighth of those found so far, up to a limit: enough to outweigh the hand-over
// (each wakes a helper: 32000 tics in batches of 64 took the reading of the directory 30
// ms instead of 18), few enough that the last batches end close together.
constexpr std::size_t kFirstTicBatch = 64;
constexpr std::size_t kLargestTicBatch = 512;

std::size_t NextBatchSize(std::size_t found)
{
    return std::clamp(found / 8, kFirstTicBatch, kLargestTicBatch);
}

}  // namespace

TicScan ScanTics(fs::OpenDirectory& dir, const std::function<void(const fs::FoundEntry&)>& onEntry,
                 const std::function<bool(const fs::FoundEntry&, fs::EntryBuffer&)>& decide)
{
    struct Batch {
        std::vector<fs::FoundEntry> Tics;
        std::vector<char> Accepted;
    };
    // A deque, because its elements stay put while more are added: a helper works on
    // one batch while the next is filled.
    std::deque<Batch> batches(1);
    batches.back().Tics.reserve(kFirstTicBatch);
    std::size_t batchSize = kFirstTicBatch;
    std::size_t found = 0;
    // After what its batches use, so that it is finished first. Its helpers open the
    // tics relative to the directory alone, each in a descriptor table of its own.
    WorkQueue queue(dir.Fd());
    auto submit = [&] {
        Batch& b = batches.back();
        b.Accepted.assign(b.Tics.size(), 1);
        if (decide && !b.Tics.empty()) {
            queue.Add([&decide, &b, &queue] {
                fs::EntryBuffer buffer;
                for (std::size_t i = 0; i < b.Tics.size(); ++i)
                    b.Accepted[i] = decide(b.Tics[i], buffer) ? 1 : 0;
                if (buffer.WaitedReads() != 0)
                    queue.ReadsWait();
            });
        }
    };

    TicScan scan;
    if (!decide)
        scan.Accepted.reserve(dir.EntriesHint());
    fs::FoundEntry e;
    while (dir.Next(e)) {
        scan.AnyEntry = true;
        if (onEntry)
            onEntry(e);
        if (fs::MatchesTicPattern(e.Name)) {
            scan.AnyTic = true;
            if (!decide) {
                scan.Accepted.push_back(std::move(e.Name));
                continue;
            }
            batches.back().Tics.push_back(e);
            if (batches.back().Tics.size() == batchSize) {
                submit();
                found += batchSize;
                batchSize = NextBatchSize(found);
                batches.emplace_back().Tics.reserve(batchSize);
            }
        }
    }
    scan.ReadError = dir.Error();
    submit();
    queue.Finish();
    std::size_t accepted = scan.Accepted.size();
    for (const auto& b : batches)
        accepted += static_cast<std::size_t>(std::count(b.Accepted.begin(), b.Accepted.end(), 1));
    scan.Accepted.reserve(accepted);
    for (auto& b : batches) {
        for (std::size_t i = 0; i < b.Tics.size(); ++i) {
            if (b.Accepted[i])
                scan.Accepted.push_back(std::move(b.Tics[i].Name));
        }
    }
    return scan;
}

}  // namespace brindle

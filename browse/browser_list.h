#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"

namespace brindle {

struct FilterSettings;
struct SharedState;

enum class EntryKind { Directory, Drive, Separator, Tic };

// 69 minus signs between the sections of the list.
extern const std::string SeparatorLine;

EntryKind ClassifyEntry(std::string_view text);

// Ascending, A-Z folded, every other byte unsigned; equal names keep their order.
// A large list is sorted on up to threads threads (0: as many as there are processors).
void SortNames(std::vector<std::string>& names, unsigned threads = 0);

enum class Activation { Nothing, DirectoryEntered, OpenTic };

// Show or a double-click on one entry. Entering a directory or a root (relative to the
// shared current directory) raises DirectoryChanged and PendingRefresh, whether or not
// the change succeeded.
Activation ActivateEntry(SharedState& shared, const std::string& text);

// The directory part of the main list: sub-directories, separator, accepted tics,
// separator; the roots are not in it.
struct DirectoryListing {
    std::vector<std::string> Entries;
    int TicCount = 0;
    // The errno of a read of the directory that failed part way: Entries then hold less
    // than the directory. 0 when it was read whole.
    int ReadError = 0;
    // When the reading began: what the list knows of each tic is as old as this.
    fs::Instant ListedAt;
    // What the reading made and no longer needs, for a taker to drop once the list is
    // shown (freeing the arrays of 320000 names costs some milliseconds); else it goes
    // with the listing.
    std::shared_ptr<const void> Leftovers;
};

// How a listing begins, known before the listing is whole: its directories, the
// separator after them, its first tics, and how many tics it holds.
struct EarlyListing {
    std::vector<std::string> Entries;
    int TicCount = 0;
};

// Lists dir with the filter settings given. Touches nothing shared and does no stdio, so
// that a thread of its own may run it. Given early, a listing of names alone read in
// ranges is also given there as it will begin, with its first earlyTics tics, as soon as
// every range is read and before its names are put in order, when it holds more tics
// than that (on one of the reading threads). Should a range fail to read, the listing
// itself may differ from what was given early.
DirectoryListing ListOpenDirectory(fs::OpenDirectory& dir, const FilterSettings& settings,
                                   std::size_t earlyTics = 0,
                                   const std::function<void(EarlyListing&&)>& early = nullptr);

// The roots that close the main list, read now (mounts come and go unreported).
void AppendRoots(std::vector<std::string>& entries);

// What the main list holds of the current directory, and the rules behind it.
class BrowserList {
public:
    explicit BrowserList(SharedState& shared) : shared_(shared) {}

    // One listing of the current directory: sub-directories, separator, accepted tics,
    // separator, roots. Sets TicCount.
    std::vector<std::string> ListDirectory();

    // Deletes the tics among the selected entries (in ascending list position) and
    // returns the positions in selected of those to take out of the list. A tic still
    // there after the delete keeps its entry and its count, and so does one written,
    // replaced or made anew since the listing: the list is then marked as needing an
    // update, and nothing the user did not see is deleted.
    std::vector<std::size_t> DeleteSelectedTics(const std::vector<std::string>& selected);

    int TicCount = 0;
    // As DirectoryListing's, for the last ListDirectory: the list is not the whole directory.
    int ReadError = 0;
    // As DirectoryListing's: a Delete takes only a tic unchanged since then.
    fs::Instant ListedAt;

private:
    SharedState& shared_;
};

}  // namespace brindle

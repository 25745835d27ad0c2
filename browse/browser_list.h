#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle {

enum class EntryKind { Directory, Drive, Separator, Tic };

// 69 minus signs between the sections of the list.
extern const std::string SeparatorLine;

EntryKind ClassifyEntry(std::string_view text);

// Ascending, A-Z folded, every other byte unsigned; equal names keep their order.
void SortNames(std::vector<std::string>& names);

enum class Activation { Nothing, DirectoryEntered, OpenTic };

// Show or a double-click on one entry. Entering a directory or a root raises
// DirectoryChanged and PendingRefresh, whether or not the change succeeded.
Activation ActivateEntry(const std::string& text);

// What the main list holds of the current directory, and the rules behind it.
class BrowserList {
public:
    // One listing of the current directory: sub-directories, separator, accepted tics,
    // separator, roots. Sets TicCount.
    std::vector<std::string> ListDirectory();

    // Deletes the tics among the selected entries (in ascending list position) and
    // returns the positions in selected of those to take out of the list. A tic still
    // there after the delete keeps its entry and its count.
    std::vector<std::size_t> DeleteSelectedTics(const std::vector<std::string>& selected);

    int TicCount = 0;
};

}  // namespace brindle

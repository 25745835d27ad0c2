#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/shared_state.h"

namespace brindle {

// Why a tic or a file asked for was not deleted (or would not be).
enum class KeptReason {
    NotInDirectory,      // the name holds "/" or names no entry of its own
    NotATic,             // the name does not end in ".tic"
    NoSuchTic,           // nothing of that name is there
    WriteProtected,      // its mode gives its owner no write permission
    Changed,             // not the file read at the start any more
    Gone,                // gone since it was read
    Refused,             // the system would not delete it
    AnnouncedElsewhere,  // a file another tic, one that stays, announces too
    TicKept,             // a file whose tic is kept
};

struct DeletionStep {
    bool IsFile = false;
    std::string Name;                // a tic of the current directory, or a file of the files path
    std::optional<KeptReason> Kept;  // absent: deleted (or, without Act, it would be)
    std::string Other;               // AnnouncedElsewhere: the tic that announces it
};

struct TicDeletion {
    // Tics of the shared current directory, in the order asked for, each once.
    std::vector<std::string> Names;
    // Each tic's announced file too, as the TIC window finds it in the files path, unless
    // a tic of the directory outside the deletion announces it.
    bool WithFile = false;
    // False: nothing is deleted, the steps say what would be.
    bool Act = false;
    // Which of the tics, each bound to its file, are asked for; called once all are bound.
    // Absent: every one.
    std::function<bool(const std::string& name, const fs::SeenFile& seen)> Wanted;
    // Called before anything is deleted: where a test changes the directory, as another
    // program may.
    std::function<void()> AfterReading;
};

// Deletes with the windows' safety: names inside the directory only, each bound to the
// file it named when it was read at the start (fs::DeleteSeenFile), write-protected files
// kept, a file kept while its tic is or another tic announces it. The steps come in the
// order they were decided: the names refused, the tics, then the files.
std::vector<DeletionStep> DeleteTics(SharedState& shared, const TicDeletion& deletion);

}  // namespace brindle

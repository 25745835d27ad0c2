/*
 * Holds the single process-wide state object and its reset.
 */
#include "app/shared_state.h"

namespace brindle {

SharedState Shared;

void ResetSharedState()
{
    // The atomics make the struct non-assignable, so a new field needs its own line here.
    Shared.PendingRefresh.store(1);
    Shared.DirectoryChanged.store(0);
    Shared.StopWatcher.store(0);
    Shared.Language = 0;
    Shared.FilesPath.reset();
    Shared.FilterSettings = FilterSettings{};
    Shared.CurrentTexts = nullptr;
}

}  // namespace brindle

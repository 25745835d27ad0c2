#pragma once

#include <optional>
#include <string>

#include "base/shared_state.h"
#include "browse/listing_prefetch.h"
#include "settings/settings_store.h"

namespace brindle {

// Everything the program holds while it runs, in one object that the life cycle makes and
// hands to every model: the shared state (the current directory held open, the files
// path, the filter, the language and its texts, the log of the program's own deletions),
// the settings file, and the first listing of the start directory. Nothing of it lives
// in the process outside a session, so a test makes one of its own.
struct Session {
    // settingsFile (absolute) in place of the default one.
    explicit Session(std::optional<std::string> settingsFile = std::nullopt)
        : Settings(std::move(settingsFile))
    {
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SharedState Shared;
    SettingsStore Settings;
    ListingPrefetch StartupListing;
    // The running program's absolute path (readme.txt goes beside it); empty when unknown.
    std::string ExecutablePath;
};

}  // namespace brindle

#include "app/application.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/old_listings.h"
#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/change_watcher.h"
#include "browse/listing_prefetch.h"
#include "settings/settings_store.h"
#include "settings/tic_filter.h"
#include "windows/settings_window_model.h"

namespace brindle {
namespace {

constexpr auto kShutdownWait = std::chrono::milliseconds(220);

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string text;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1)
            text += ' ';
        text += arguments[i];
    }
    std::size_t skip = 0;
    while (skip < text.size() && static_cast<unsigned char>(text[skip]) <= ' ')
        ++skip;
    return text.substr(skip);
}

std::optional<std::string> TakeConfigOption(std::vector<std::string>& arguments, std::size_t at)
{
    if (at >= arguments.size())
        return std::nullopt;
    constexpr std::string_view kOption = "--config";
    const std::string& a = arguments[at];
    if (a == kOption) {
        std::string file = at + 1 < arguments.size() ? arguments[at + 1] : std::string();
        arguments.erase(
            arguments.begin() + static_cast<std::ptrdiff_t>(at),
            arguments.begin() + static_cast<std::ptrdiff_t>(std::min(at + 2, arguments.size())));
        return file;
    }
    if (a.size() > kOption.size() && a.compare(0, kOption.size(), kOption) == 0 &&
        a[kOption.size()] == '=') {
        std::string file = a.substr(kOption.size() + 1);
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    }
    return std::nullopt;
}

std::string SettingsFileFromOption(const std::string& file)
{
    return SettingsFileFromOption(file, fs::ProcessDirectory());
}

std::string SettingsFileFromOption(const std::string& file, const std::optional<std::string>& base)
{
    if (file.empty() || file[0] == '/' || !base)
        return file;
    // Joined, not folded: "..", after a link, leads where the system says it does.
    return *base == "/" ? "/" + file : *base + "/" + file;
}

namespace {

// A leading --config FILE, taken out of arguments: the settings file for the whole run,
// absolute against the directory the program was started in.
std::optional<std::string> TakeSettingsFile(std::vector<std::string>& arguments)
{
    if (const auto file = TakeConfigOption(arguments, 1); file && !file->empty())
        return SettingsFileFromOption(*file);
    return std::nullopt;
}

}  // namespace

std::optional<int> AnswerStartOptions(const std::vector<std::string>& arguments,
                                      std::string_view program, std::string_view version,
                                      std::string_view usage)
{
    const auto put = [](std::FILE* to, std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), to);
    };
    if (arguments.size() == 2 && arguments[1] == "--help") {
        put(stdout, usage);
        return 0;
    }
    if (arguments.size() == 2 && arguments[1] == "--version") {
        put(stdout, std::string(program) + " " + std::string(version) + "\n");
        return 0;
    }
    // The option itself is taken by the life cycle; a missing file name is refused here,
    // before any window is made.
    std::vector<std::string> probe = arguments;
    if (const auto file = TakeConfigOption(probe, 1); file && file->empty()) {
        put(stderr, std::string(program) + ": option --config needs a file name\n\n");
        put(stderr, usage);
        return 2;
    }
    return std::nullopt;
}

Application::Application(std::vector<std::string> arguments)
    : programName_(arguments.empty() ? std::string() : arguments[0]),
      session_(TakeSettingsFile(arguments))
{
    session_.ExecutablePath = fs::ExecutablePath();
    commandLine_ = JoinCommandLine(arguments);
}

Application::~Application()
{
    // Also when the front end could not start: no thread outlives the application.
    session_.StartupListing.Discard();
    watcher_.reset();
}

std::string Application::DisplayName() const
{
    const std::string& executable = session_.ExecutablePath;
    const std::string& source = executable.empty() ? programName_ : executable;
    return fs::SplitPath(source).BaseName;
}

void Application::StartUp(unsigned frontEndThreads)
{
    if (startedUp_)
        return;
    startedUp_ = true;
    SharedState& shared = session_.Shared;
    ClearFilter(shared.FilterSettings);
    // The 3-D control look and binary file mode of the Windows form have nothing to
    // do here: every file is read as bytes.
    if (!commandLine_.empty())
        shared.Directory.Enter(commandLine_);

    // The first listing runs beside the front end's start, once the change watch is in
    // place. The directory is opened first: the watch being set up holds up opens of it.
    session_.StartupListing.Open(shared, frontEndThreads);
    session_.Settings.Load(shared);
    watcher_ = std::make_unique<ChangeWatcherThread>(shared);
    session_.StartupListing.Start(shared, watcher_.get());
    // A listing of names alone needs only the names' changes watched before it reads;
    // the writes to the files are watched once it is taken (see FirstWatchSignal).
    watcher_->Launch(!TicFilter(shared.FilterSettings).LooksAtTics());
    // Housekeeping, after the listing has begun so that the first screen does not wait.
    RemoveOldListings(session_.Shared.OwnDeletions);
}

bool Application::InitInstance(MainWindowFactory& factory)
{
    StartUp();
    std::unique_ptr<MainWindowHost> mainWindow = factory.Create(session_);
    mainWindow->RegisterAsMainWindow();
    mainWindow->RunModal();
    // The first listing normally took it; whatever the front end did, it ends here.
    session_.StartupListing.Discard();

    session_.Shared.StopWatcher.store(1);
    std::this_thread::sleep_for(kShutdownWait);
    shutdownSave_ = session_.Settings.Save(session_.Shared);
    mainWindow.reset();
    watcher_.reset();
    return false;
}

std::optional<windows::MessageParts> Application::ShutdownSaveMessage() const
{
    if (shutdownSave_.Kind != SaveResult::Outcome::Failed)
        return std::nullopt;
    return windows::SaveFailedMessage(session_.Shared, session_.Settings.Path(), shutdownSave_);
}

}  // namespace brindle

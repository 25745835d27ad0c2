#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/session.h"
#include "settings/settings_store.h"
#include "windows/front_end.h"

namespace brindle {

class ChangeWatcherThread;

// The main window as start-up and shutdown see it; the window toolkit provides it.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    virtual void RegisterAsMainWindow() = 0;
    virtual int RunModal() = 0;
};

// What start-up needs to build the main window; called after the start path is entered.
class MainWindowFactory {
public:
    virtual ~MainWindowFactory() = default;
    virtual std::unique_ptr<MainWindowHost> Create(Session& session) = 0;
};

// The process itself: start-up order, the modal run of the main window, shutdown.
class Application {
public:
    // A leading --config FILE is taken out first: the settings file for the whole run
    // (read at start-up, written at shutdown); the rest is the command-line text.
    explicit Application(std::vector<std::string> arguments);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Everything after the program name, joined by single blanks, with blanks and
    // control characters right behind the name skipped.
    const std::string& CommandLineText() const { return commandLine_; }
    // The executable's file name without extension.
    std::string DisplayName() const;
    // The executable's absolute path.
    const std::string& ExecutableLocation() const { return session_.ExecutablePath; }
    // What the program holds while it runs; every window is handed it.
    brindle::Session& Session() { return session_; }

    // The part of start-up that needs no window toolkit: the filter cleared, the start
    // path entered, the change watcher watching, the settings loaded, the first listing of
    // the directory begun on a thread of its own, to overlap the front end's start, and the
    // listings an earlier version kept removed. Done once; InitInstance does it when the
    // front end did not.
    // frontEndThreads: the processors the front end's own start wants meanwhile (Qt's
    // takes one; a terminal's next to nothing), left to it by the first listing.
    void StartUp(unsigned frontEndThreads = 0);

    // Runs the rest of start-up, the working life and shutdown; returns false like the
    // start hook.
    bool InitInstance(MainWindowFactory& factory);

    // How the settings were stored at the end of InitInstance (Saved before it).
    const SaveResult& ShutdownSave() const { return shutdownSave_; }
    // What the front end tells the user when that save failed, in the language the
    // program ended in; nullopt when there is nothing to tell. The front end then exits 1.
    std::optional<windows::MessageParts> ShutdownSaveMessage() const;

private:
    std::string programName_;
    std::string commandLine_;
    brindle::Session session_;
    bool startedUp_ = false;
    SaveResult shutdownSave_;
    // The watcher thread, from StartUp to the end of the working life.
    std::unique_ptr<ChangeWatcherThread> watcher_;
};

std::string JoinCommandLine(const std::vector<std::string>& arguments);

// The options a windowed front end answers before it starts, the same for each: --help
// and --version only as the whole command line (anything else is a start path, and none
// of those starts with "--"), and a --config without a file name refused. Prints what
// they ask for (usage on stdout for --help, on stderr after the error) and returns the
// exit status; nullopt when the program goes on to start.
std::optional<int> AnswerStartOptions(const std::vector<std::string>& arguments,
                                      std::string_view program, std::string_view version,
                                      std::string_view usage);

// "--config FILE" or "--config=FILE", taken the same way by every front end: the file
// is read at start and, where the program saves its settings, written at the end in
// place of the default one. When arguments[at] is the option, takes it and its file name
// out of arguments and returns the name, empty when none follows (a usage error);
// nullopt when arguments[at] is something else.
std::optional<std::string> TakeConfigOption(std::vector<std::string>& arguments, std::size_t at);

// The name of the option's file as the settings store takes it: absolute against the
// process's working directory, the one the program was started in.
std::string SettingsFileFromOption(const std::string& file);
// The same against the directory base names (absolute), when there is one.
std::string SettingsFileFromOption(const std::string& file, const std::optional<std::string>& base);

}  // namespace brindle

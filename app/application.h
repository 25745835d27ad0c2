#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brindle {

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
    virtual std::unique_ptr<MainWindowHost> Create() = 0;
};

// The process itself: start-up order, the modal run of the main window, shutdown.
class Application {
public:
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
    const std::string& ExecutableLocation() const { return executable_; }

    // Runs start-up, the working life and shutdown; returns false like the start hook.
    bool InitInstance(MainWindowFactory& factory);

    static Application* Instance();

private:
    std::string programName_;
    std::string commandLine_;
    std::string executable_;
};

std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace brindle

#include "app/application.h"

#include <chrono>
#include <thread>

#include "app/fs.h"
#include "app/shared_state.h"
#include "browse/change_watcher.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

Application* g_instance = nullptr;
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

Application::Application(std::vector<std::string> arguments)
    : programName_(arguments.empty() ? std::string() : arguments[0]),
      commandLine_(JoinCommandLine(arguments)),
      executable_(fs::ExecutablePath())
{
    g_instance = this;
}

Application::~Application()
{
    if (g_instance == this)
        g_instance = nullptr;
}

Application* Application::Instance() { return g_instance; }

std::string Application::DisplayName() const
{
    const std::string& source = executable_.empty() ? programName_ : executable_;
    return fs::SplitPath(source).BaseName;
}

bool Application::InitInstance(MainWindowFactory& factory)
{
    ClearFilter(Shared.FilterSettings);
    // The 3-D control look and binary file mode of the Windows form have nothing to
    // do here: every file is read as bytes.
    if (!commandLine_.empty())
        fs::ChangeDirectory(commandLine_);

    std::unique_ptr<MainWindowHost> mainWindow = factory.Create();
    ChangeWatcherThread watcher;
    watcher.Start();
    mainWindow->RegisterAsMainWindow();
    LoadSettings();
    mainWindow->RunModal();

    Shared.StopWatcher.store(1);
    std::this_thread::sleep_for(kShutdownWait);
    SaveSettings();
    mainWindow.reset();
    return false;
}

}  // namespace brindle

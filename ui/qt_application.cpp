#include "ui/qt_application.h"

#include <QApplication>

#include "app/application.h"
#include "toolkit/toolkit.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"

namespace brindle::ui {
namespace {

class MainWindowHostQt : public MainWindowHost {
public:
    explicit MainWindowHostQt(Session& session) : window_(std::make_unique<ChildWindows>(session))
    {
    }
    // Qt has no registered main window; the modal run alone makes it the main one.
    void RegisterAsMainWindow() override {}
    int RunModal() override { return window_.DoModal(); }

private:
    MainWindow window_;
};

class MainWindowFactoryQt : public MainWindowFactory {
public:
    std::unique_ptr<MainWindowHost> Create(Session& session) override
    {
        return std::make_unique<MainWindowHostQt>(session);
    }
};

}  // namespace

std::unique_ptr<MainWindowFactory> MakeMainWindowFactory()
{
    return std::make_unique<MainWindowFactoryQt>();
}

int RunBrindle(int argc, char** argv)
{
    // The command line as given, before Qt takes its own options out of it.
    std::vector<std::string> arguments(argv, argv + argc);
    Application app(std::move(arguments));
    // Before Qt starts, so that the first listing of the directory runs beside Qt's own
    // start-up instead of after it.
    app.StartUp(1);
    QApplication qt(argc, argv);
    // The windows are modal runs; between two of them no window may be visible.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(app.DisplayName().c_str()));
    app.InitInstance(*MakeMainWindowFactory());
    if (const auto message = app.ShutdownSaveMessage()) {
        toolkit::ShowMessageText(nullptr, toolkit::FromMessageParts(*message),
                                 toolkit::MessageIcon::Error);
        return 1;
    }
    return 0;
}

}  // namespace brindle::ui

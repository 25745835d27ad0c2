// The program as a user meets it: the real start-up, windows and shutdown, driven from
// inside each modal run, with a temporary settings home and a temporary tic directory.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/application.h"
#include "app/fs.h"
#include "app/shared_state.h"
#include "app/toolkit/toolkit.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/qt_application.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;
using testing::WaitUntil;

// One step of a run: what to do once the named kind of window is the active modal one.
using Step = std::function<void(QDialog&)>;

class ScenarioTest : public testing::BrindleTest {
protected:
    ScenarioTest()
    {
        tics_ = dir_.MakeDir("inbound");
        files_ = dir_.MakeDir("files");
        toolkit::SetMessageInterceptor(
            [this](const toolkit::MessageRecord& m) { messages_.push_back(m.Text.toStdString()); });
    }
    ~ScenarioTest() override { toolkit::SetMessageInterceptor(nullptr); }

    void StoreSettings(const std::string& filesPath, int language)
    {
        Shared.FilesPath = filesPath;
        Shared.Language = language;
        SaveSettings();
        ResetSharedState();
    }

    // Runs the program on the start path; each step runs in turn inside the modal loop
    // that is active when the previous one has returned.
    void Run(const std::string& startPath, std::vector<Step> steps)
    {
        steps_ = std::move(steps);
        next_ = 0;
        Schedule();
        Application app({"brindle", startPath});
        app.InitInstance(*MakeMainWindowFactory());
        EXPECT_EQ(next_, steps_.size()) << "not every step ran";
    }

    static MainWindow& Main(QDialog& d)
    {
        auto* w = qobject_cast<MainWindow*>(&d);
        EXPECT_NE(w, nullptr) << "the active window is not the main window";
        return *w;
    }

    std::string StoredText()
    {
        std::ifstream in(SettingsFilePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string tics_;
    std::string files_;
    std::vector<std::string> messages_;

private:
    void Schedule()
    {
        QTimer::singleShot(0, [this] {
            if (next_ >= steps_.size())
                return;
            QWidget* before = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(before);
            if (!dialog) {
                Schedule();
                return;
            }
            const std::size_t step = next_++;
            // Whatever this step opens runs its own loop; the next step runs in it.
            Schedule();
            steps_[step](*dialog);
        });
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

TEST_F(ScenarioTest, TheLanguageChosenDuringARunIsStoredHoweverTheMainWindowCloses)
{
    const std::pair<const char*, std::function<void(MainWindow&)>> closings[] = {
        {"Exit", [](MainWindow& w) { w.ControlAs<QPushButton>(MainId::Exit)->click(); }},
        {"Escape", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](MainWindow& w) { w.close(); }},
    };
    for (const auto& [how, close] : closings) {
        StoreSettings(files_ + "/", 0);
        Run(tics_, {[&, close = close](QDialog& d) {
                MainWindow& w = Main(d);
                auto* box = w.ControlAs<QComboBox>(MainId::LanguageBox);
                box->setCurrentIndex(box->findText(QStringLiteral("Russian")));
                emit box->activated(box->currentIndex());
                close(w);
            }});
        EXPECT_NE(StoredText().find("\"Language\"=dword:00000001"), std::string::npos) << how;
        ResetSharedState();
    }
}

}  // namespace
}  // namespace brindle::ui

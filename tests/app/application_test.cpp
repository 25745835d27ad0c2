#include "app/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "browse/listing_prefetch.h"
#include "fixture.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

TEST(CommandLine, ArgumentsJoinedBySingleBlanks)
{
    struct Case {
        std::vector<std::string> argv;
        std::string text;
    };
    const Case cases[] = {
        {{"brindle"}, ""},
        {{"brindle", "/fido/in"}, "/fido/in"},
        {{"brindle", "My", "Inbound"}, "My Inbound"},
        {{"brindle", "\"quoted dir\""}, "\"quoted dir\""},
        {{"brindle", "  \tlead", "trail "}, "lead trail "},
        {{"brindle", "", "x"}, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinCommandLine(c.argv), c.text);
}

TEST(CommandLine, ConfigOptionTakenOutWithItsFile)
{
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> file;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"brindle", "--config", "a.reg", "/in"}, "a.reg", {"brindle", "/in"}},
        {{"brindle", "--config=a b.reg", "/in"}, "a b.reg", {"brindle", "/in"}},
        {{"brindle", "--config", "--config"}, "--config", {"brindle"}},
        {{"brindle", "--config"}, "", {"brindle"}},
        {{"brindle", "--config="}, "", {"brindle"}},
        {{"brindle", "--configure", "x"}, std::nullopt, {"brindle", "--configure", "x"}},
        {{"brindle", "/in", "--config", "a.reg"},
         std::nullopt,
         {"brindle", "/in", "--config", "a.reg"}},
        {{"brindle"}, std::nullopt, {"brindle"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.argv;
        EXPECT_EQ(TakeConfigOption(argv, 1), c.file) << c.argv.back();
        EXPECT_EQ(argv, c.rest);
    }
}

// Stands in for the main window and notes what start-up had done when it was called.
struct Observed {
    std::string cwdAtCreate;
    bool textsSelectedAtCreate = true;
    bool textsSelectedAtRun = false;
    std::int32_t languageAtRun = -1;
    bool destroyed = false;
};

class FakeHost : public MainWindowHost {
public:
    FakeHost(Observed& o, SharedState& shared) : o_(o), shared_(shared) {}
    ~FakeHost() override { o_.destroyed = true; }
    void RegisterAsMainWindow() override {}
    int RunModal() override
    {
        o_.textsSelectedAtRun = shared_.CurrentTexts != nullptr;
        o_.languageAtRun = shared_.Language;
        shared_.Language = 1;  // as if the user picked Russian
        SelectTexts(shared_, 1);
        return 0;
    }

private:
    Observed& o_;
    SharedState& shared_;
};

class FakeFactory : public MainWindowFactory {
public:
    explicit FakeFactory(Observed& o) : o_(o) {}
    std::unique_ptr<MainWindowHost> Create(Session& session) override
    {
        o_.cwdAtCreate = session.Shared.Directory.Path().value_or("");
        o_.textsSelectedAtCreate = session.Shared.CurrentTexts != nullptr;
        return std::make_unique<FakeHost>(o_, session.Shared);
    }

private:
    Observed& o_;
};

// The threads of this process now.
std::size_t ThreadCount() { return testing::Entries("/proc/self/task").size(); }

// Waits a bounded while for the process to have count threads again: a thread that was
// joined may take a moment to leave the list.
bool ThreadsBackTo(std::size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The application makes the session of the run; the fixture's own session reads the
// settings file that it saved.
class ApplicationTest : public testing::BrindleTest {};

TEST_F(ApplicationTest, StartsInTheStartPathLoadsRunsAndSaves)
{
    const std::string start = dir_.MakeDir("inbound");
    Observed o;
    FakeFactory factory(o);
    Application app({"brindle", start});
    SharedState& shared = app.Session().Shared;
    shared.FilterSettings.FilterYear = 1999;  // start-up clears the filter first
    EXPECT_FALSE(app.InitInstance(factory));

    EXPECT_EQ(o.cwdAtCreate, start);
    // The settings are loaded before the front end builds itself.
    EXPECT_TRUE(o.textsSelectedAtCreate);
    EXPECT_TRUE(o.textsSelectedAtRun);
    EXPECT_EQ(o.languageAtRun, 0);
    EXPECT_TRUE(o.destroyed);
    EXPECT_EQ(shared.StopWatcher.load(), 1);
    EXPECT_EQ(shared.FilterSettings, FilterSettings{});

    // The language chosen during the run was saved at shutdown.
    EXPECT_EQ(app.ShutdownSave().Kind, SaveResult::Outcome::Saved);
    EXPECT_FALSE(app.ShutdownSaveMessage());
    Shared.Language = 0;
    LoadSettings();
    EXPECT_EQ(Shared.Language, 1);
}

TEST_F(ApplicationTest, SaveThatFailsAtTheEndIsToldInTheLanguageTheRunEndedIn)
{
    const std::string start = dir_.MakeDir("inbound");
    const std::string file = SettingsFilePath();
    // A file-size limit fails the save's write as a full disk does.
    const std::string told = testing::WithFileSizeLimit(64, [&] {
        Observed o;
        FakeFactory factory(o);
        Application app({"brindle", start});
        app.InitInstance(factory);
        if (app.ShutdownSave().Kind != SaveResult::Outcome::Failed)
            return std::string("not failed");
        std::string text;
        for (const windows::MessagePart& part :
             app.ShutdownSaveMessage().value_or(windows::MessageParts{}))
            text += (part.Kind == windows::TextKind::FileName ? "F:" : "T:") + part.Text + "|";
        return text;
    });
    // The run switched to Russian.
    EXPECT_EQ(told, "T:" + brindle::Text(RussianTexts(), TextId::SettingsNotSaved) + "|F:" + file +
                        "|T:: |F:" + std::strerror(EFBIG) + "|");
    EXPECT_FALSE(Exists(file));
}

TEST_F(ApplicationTest, StartUpBeginsTheFirstListingAndTheEndJoinsIt)
{
    const std::string start = dir_.MakeDir("inbound");
    dir_.Write("inbound/a.tic", "Area X\r\n");
    // The listing and the watcher live in the application's session: that they ended
    // with it shows in the process's threads.
    const std::size_t threadsBefore = ThreadCount();
    {
        Application app({"brindle", start});
        app.StartUp();
        SharedState& shared = app.Session().Shared;
        ListingPrefetch& startupListing = app.Session().StartupListing;
        EXPECT_EQ(shared.Directory.Path().value_or(""), start);
        EXPECT_TRUE(shared.CurrentTexts != nullptr);  // settings loaded
        EXPECT_TRUE(startupListing.Running());
        // What it listed is what a listing now gives.
        std::optional<DirectoryListing> taken =
            startupListing.Take(shared.PendingRefresh.load(), shared.FilterSettings);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->TicCount, 1);
        ASSERT_TRUE(startupListing.Start(shared));
        EXPECT_TRUE(startupListing.Running());
        EXPECT_GT(ThreadCount(), threadsBefore);  // the listing's and the watcher's
        // The front end never starts: the application ends its threads all the same.
    }
    EXPECT_TRUE(ThreadsBackTo(threadsBefore))
        << ThreadCount() << " threads, " << threadsBefore << " before the application";
}

TEST_F(ApplicationTest, ConfigFileIsReadAtStartAndStoredAtTheEnd)
{
    const std::string defaultFile = SettingsFilePath();
    const std::string start = dir_.MakeDir("inbound");
    dir_.Write("second.reg",
               "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
               "\"Language\"=dword:00000001\r\n\"Other\"=\"kept\"\r\n");
    Observed o;
    FakeFactory factory(o);
    {
        // Relative: to the directory started in (the process's own, which the tests
        // leave as it is), not to the start path entered after.
        const std::string started = fs::ProcessDirectory().value_or("");
        Application app({"brindle", "--config", "second.reg", start});
        EXPECT_EQ(app.CommandLineText(), start);
        EXPECT_EQ(app.Session().Settings.Path(),
                  (started == "/" ? std::string() : started) + "/second.reg");
    }
    {
        Application app({"brindle", "--config", dir_.Path("second.reg"), start});
        EXPECT_EQ(app.CommandLineText(), start);
        app.InitInstance(factory);
        EXPECT_EQ(app.Session().Settings.Path(), dir_.Path("second.reg"));
        EXPECT_EQ(o.cwdAtCreate, start);
        EXPECT_EQ(o.languageAtRun, 1);  // read from the file named
    }
    std::ifstream in(dir_.Path("second.reg"), std::ios::binary);
    const std::string stored(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(stored.find("\"FilterMode\"=dword:00000000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Other\"=\"kept\""), std::string::npos) << stored;
    EXPECT_FALSE(Exists(start + "/second.reg"));
    EXPECT_FALSE(Exists(defaultFile));
    EXPECT_EQ(SettingsFilePath(), defaultFile);  // for this run only

    // --config=FILE the same; a file not there yet is made at the end.
    ResetSharedState();
    {
        Application app({"brindle", "--config=" + dir_.Path("new/third.reg")});
        EXPECT_EQ(app.CommandLineText(), "");
        app.InitInstance(factory);
    }
    EXPECT_TRUE(Exists(dir_.Path("new/third.reg")));
    EXPECT_FALSE(Exists(defaultFile));
}

TEST_F(ApplicationTest, StartPathThatCannotBeEnteredIsIgnored)
{
    dir_.Write("file.tic", "Area X\r\n");
    for (const std::string& bad :
         {dir_.Path("missing"), dir_.Path("file.tic"), "\"" + dir_.Path() + "\""}) {
        ResetSharedState();
        Observed o;
        FakeFactory factory(o);
        Application app({"brindle", bad});
        app.InitInstance(factory);
        // Where it started: the process's own directory.
        EXPECT_EQ(o.cwdAtCreate, fs::ProcessDirectory().value_or("")) << bad;
    }
}

TEST_F(ApplicationTest, DisplayNameIsTheExecutableWithoutExtension)
{
    Application app({"whatever"});
    const std::string exe = fs::SplitPath(fs::ExecutablePath()).BaseName;
    EXPECT_EQ(app.DisplayName(), exe);
    EXPECT_FALSE(app.DisplayName().empty());
}

}  // namespace
}  // namespace brindle

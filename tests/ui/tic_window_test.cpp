/*
 * Drives the TIC window and the same-file window on real files and checks what they show, delete
 * and report back. One fixture writes news.tic and the file it names; a second adds further tics
 * for that file. Both open their windows through a watching factory that notes each child window
 * and can run a test's own action while the child is up. That factory looks at its opener pointer
 * at the moment a child opens, so the pointer has to name the live window beforehand. Outcomes are
 * read from control texts, list entries, the disk and the Shared.PendingRefresh counter.
 */
#include "ui/tic_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "fixture.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"
#include "ui/same_file_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;

// Opens the TIC and same-file windows for real and notes each opening; what happens
// while one runs is up to the test.
class WatchingChildren : public ChildWindows {
public:
    using ChildWindows::ChildWindows;

    // Filled in when the dialog is up as a modal window, not when it is created. A window that
    // closes itself before it is shown therefore leaves no entry.
    struct Opened {
        std::string kind;
        std::string name;
        QString title;
        // Also false when no opener was set, so a test that expects true must have set one.
        bool openerMinimised;
    };

    std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName) override
    {
        return Arm("tic", ticName, ChildWindows::CreateTicWindow(ticName));
    }
    std::unique_ptr<QDialog> CreateSameFileWindow(const TicRecord& record) override
    {
        // The name is the File text of the record, or empty when the record has none.
        return Arm("same", TicTextsOf(record, Texts(Session().Shared)).File.value_or(""),
                   ChildWindows::CreateSameFileWindow(record));
    }

    std::vector<Opened> opened;
    // Runs after the opening has been noted. Left empty, the opening is just recorded. It is
    // called for both kinds of window, so an action meant for one kind has to check which it got.
    std::function<void(QDialog&)> whileOpen;
    // Not owned. It has to be changed whenever the window it points to is replaced or destroyed,
    // since the next opening reads it.
    QWidget* opener = nullptr;

private:
    // Hooks the dialog before handing it over, because the caller runs it right afterwards. The
    // hook holds this object's address, so the factory has to outlive the dialogs it made.
    std::unique_ptr<QDialog> Arm(const char* kind, const std::string& name,
                                 std::unique_ptr<QDialog> d)
    {
        testing::WhenModalOpens(*d, [this, kind, name](QDialog& open) {
            // Noted before whileOpen runs: if that action opens another window, the outer one
            // still comes first in the list.
            opened.push_back({kind, name, open.windowTitle(), opener && opener->isMinimized()});
            if (whileOpen)
                whileOpen(open);
        });
        return d;
    }
};

// Sets up one tic and its file so that announced and real values differ: the tic says 1234 bytes
// and FNEWS652.ZIP, the disk holds 5 bytes under fnews652.zip. A test can thus tell which source a
// shown value came from, and finding the file depends on ignoring letter case.
class TicWindowTest : public testing::BrindleTest {
protected:
    TicWindowTest()
    {
        // The literal texts expected in the tests, such as "N/A", belong to text set 0.
        SelectTexts(0);
        files_ = dir_.MakeDir("files") + "/";
        Shared.FilesPath = files_;
        Shared.PendingRefresh = 0;
        dir_.Write("files/fnews652.zip", "12345");
        // The time is set after the write, as writing gives the file a new modification time.
        dir_.SetTime("files/fnews652.zip", testing::LocalTime(1998, 10, 5, 9, 7, 3));
        dir_.Write("news.tic", Tic({
                                   "Area FIDONEWS",
                                   "Destination 2:5020/1",
                                   "File FNEWS652.ZIP",
                                   "Desc " + std::string(70, 'd'),
                                   "AreaDesc Fido \x8d\xae\xa2\xae\xe1\xe2\xa8",
                                   "Ldesc first",
                                   "Ldesc second",
                                   "Size 1234",
                                   "Origin 2:2/0",
                                   "Replaces FNEWS651.ZIP",
                               }));
        dir_.SetTime("news.tic", testing::LocalTime(2003, 1, 2, 3, 4, 5));
    }

    // For tics that can be read: a failed SetUp() is reported as a test failure. Opening another
    // tic destroys the window before it, which is why the opener is pointed at the new one at
    // once.
    TicWindow& OpenTic(const std::string& name)
    {
        window_ = std::make_unique<TicWindow>(name, children_);
        children_.opener = window_.get();
        EXPECT_TRUE(window_->SetUp());
        window_->show();
        return *window_;
    }

    std::string Item(int id) { return window_->ItemText(id); }

    std::string files_;
    WatchingChildren children_{session_};
    // Declared after children_, so it is destroyed first; the window was built with a reference to
    // that factory.
    std::unique_ptr<TicWindow> window_;
};

TEST_F(TicWindowTest, FieldsAndLabelsInBothLanguages)
{
    // The values from the tic and the disk must be the same under both text sets, while the labels
    // follow the chosen one.
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        SelectTexts(language);
        TicWindow& w = OpenTic("news.tic");
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tic: news.tic"));
        // The expected size goes through the window's own unit conversion, so the test does not
        // depend on a fixed number of pixels.
        EXPECT_EQ(w.size(), QSize(w.Units().X(325), w.Units().Y(223)));
        EXPECT_EQ(Item(TicId::File), "FNEWS652.ZIP");
        // Announced size, then size on disk: 1234 from the Size line, 5 from the file's contents
        // "12345".
        EXPECT_EQ(Item(TicId::Size), "1234/5");
        EXPECT_EQ(Item(TicId::FileTime), "Mon Oct 05 09:07:03 1998");
        EXPECT_EQ(Item(TicId::TicTime), "Thu Jan 02 03:04:05 2003");
        EXPECT_EQ(Item(TicId::Area), "FIDONEWS");
        EXPECT_EQ(Item(TicId::Destination), "2:5020/1");
        // The plain letters stay and the high bytes change, \x8d to \xcd for instance: the text is
        // converted from the tic's character set to that of the interface.
        EXPECT_EQ(Item(TicId::AreaDesc), "Fido \xcd\xee\xe2\xee\xf1\xf2\xe8");
        // A long description is broken after 65 characters: 70 letters give a line of 65 and a
        // line of 5, joined by CR LF.
        EXPECT_EQ(Item(TicId::Desc), std::string(65, 'd') + "\r\n" + std::string(5, 'd'));
        // Repeated Ldesc lines become one text, in the order of the tic, with CR LF between them.
        EXPECT_EQ(Item(TicId::Ldesc), "first\r\nsecond");

        EXPECT_EQ(Item(TicId::FileFrame), Text(TextId::FilePrefix));
        EXPECT_EQ(Item(TicId::NameLabel), Text(TextId::Name));
        EXPECT_EQ(Item(TicId::SizeLabel), Text(TextId::Size));
        EXPECT_EQ(Item(TicId::FileTimeLabel), Text(TextId::Time));
        EXPECT_EQ(Item(TicId::TicTimeLabel), Text(TextId::Time));
        EXPECT_EQ(Item(TicId::FileInfo), Text(TextId::FileInfo));
        EXPECT_EQ(Item(TicId::DeleteFile), Text(TextId::DeleteFile));
        EXPECT_EQ(Item(TicId::DeleteTic), Text(TextId::DeleteTic));
        EXPECT_EQ(Item(TicId::Ok), "&OK");

        EXPECT_EQ(testing::TabOrder(w, TicId::Ok),
                  (std::vector<int>{1, 7, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014,
                                    1026, 1027}));
        for (int id : {1006, 1007, 1008, 1009, 1010, 1011, 1026})
            EXPECT_TRUE(w.ControlAs<QLineEdit>(id)->isReadOnly()) << id;
        for (int id : {1012, 1027}) {
            auto* edit = w.ControlAs<QPlainTextEdit>(id);
            EXPECT_TRUE(edit->isReadOnly()) << id;
            // Checked apart from read-only, because setReadOnly() leaves a QPlainTextEdit
            // selectable by mouse alone.
            EXPECT_TRUE(edit->textInteractionFlags() & Qt::TextSelectableByKeyboard) << id;
        }
    }
}

// The three states of File, in the TIC window and in the same-file window's title.
TEST_F(TicWindowTest, FileFoundMissingOrWithoutFilesPath)
{
    dir_.Write("gone.tic", Tic({"File GONE.ZIP", "Size 9"}));
    struct Case {
        const char* tic;
        bool filesPath;
        const char* file;
        const char* size;
        const char* sameFileTitle;
    };
    // The same state is worded differently in the two windows: the TIC window puts the marker
    // before the name, the same-file title puts it in brackets after it. In both failing states
    // the size on disk turns into "na" while the announced size stays.
    const Case cases[] = {
        {"news.tic", true, "FNEWS652.ZIP", "1234/5", "File: FNEWS652.ZIP"},
        {"gone.tic", true, "N/A GONE.ZIP", "9/na", "File: GONE.ZIP (N/A)"},
        {"news.tic", false, "Error in Path to FNEWS652.ZIP", "1234/na",
         "File: FNEWS652.ZIP (Error in Path)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Set before the window opens, since the file is looked up while the window fills its
        // fields. An empty optional stands for no files path, which is a different state from a
        // file that is not there.
        Shared.FilesPath = c.filesPath ? std::optional(files_) : std::nullopt;
        OpenTic(c.tic);
        EXPECT_EQ(Item(TicId::File), c.file);
        EXPECT_EQ(Item(TicId::Size), c.size);
        // Size on disk and file time come from the same file, so the time is blank exactly when
        // the size ends in "/na".
        EXPECT_EQ(Item(TicId::FileTime).empty(), std::string(c.size).ends_with("/na"));
        children_.opened.clear();
        window_->FileInfo();
        ASSERT_EQ(children_.opened.size(), 1u);
        EXPECT_EQ(children_.opened[0].kind, "same");
        EXPECT_EQ(children_.opened[0].title, QString::fromUtf8(c.sameFileTitle));
        EXPECT_TRUE(children_.opened[0].openerMinimised);
        // The opener was minimised while the child ran and has to be restored by the time
        // FileInfo() returns.
        EXPECT_FALSE(window_->isMinimized());
    }
}

TEST_F(TicWindowTest, DeleteFileRemovesTheFileFoundOnceAndShowsTheTicAnew)
{
    // A neighbour whose name begins with the announced one, to show that the whole name has to
    // match.
    dir_.Write("files/FNEWS652.ZIP.bak", "keep");
    OpenTic("news.tic");
    window_->DeleteFile();
    EXPECT_FALSE(Exists(files_ + "fnews652.zip"));  // found in other letters
    EXPECT_EQ(Item(TicId::File), "N/A FNEWS652.ZIP");
    EXPECT_EQ(Item(TicId::Size), "1234/na");
    EXPECT_EQ(Item(TicId::FileTime), "");
    EXPECT_TRUE(window_->isVisible());
    // Removing the announced file leaves the counter alone; it is the deletion of a tic that
    // raises it.
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);

    // The second press finds the marker and deletes nothing, even a file of that name
    // that turned up meanwhile.
    dir_.Write("files/fnews652.zip", "again");
    window_->DeleteFile();
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));
    EXPECT_EQ(Item(TicId::File), "FNEWS652.ZIP");  // shown anew: found again
    EXPECT_TRUE(Exists(files_ + "FNEWS652.ZIP.bak"));
}

TEST_F(TicWindowTest, DeleteFileRemovesALinkNotItsTarget)
{
    dir_.Write("elsewhere.zip", "target");
    // The link is in capitals and the tic in small letters, so the link too is found without
    // regard to case. Without the link the later checks would mean nothing, hence the ASSERT.
    ASSERT_EQ(symlink((dir_.Path() + "/elsewhere.zip").c_str(), (files_ + "LINK.ZIP").c_str()), 0);
    dir_.Write("link.tic", Tic({"File link.zip"}));
    OpenTic("link.tic");
    // The tic has no Size line, so the part before the slash is empty. The 6 is the length of
    // "target": the size is read through the link, whereas the deletion acts on the link itself.
    EXPECT_EQ(Item(TicId::Size), "/6");
    window_->DeleteFile();
    EXPECT_FALSE(Exists(files_ + "LINK.ZIP"));
    EXPECT_TRUE(Exists("elsewhere.zip"));
}

TEST_F(TicWindowTest, DeleteFileAfterTheFilesPathBecameALinkDeletesNothing)
{
    dir_.MakeDir("other");
    dir_.Write("other/fnews652.zip", "other");
    OpenTic("news.tic");
    EXPECT_EQ(Item(TicId::File), "FNEWS652.ZIP");
    // Swaps the directory under an open window: the real one moves aside and a link to another
    // directory with a file of the same name takes its place. Neither copy may go, because the
    // path no longer leads to the directory in which the file was found.
    ASSERT_EQ(rename(dir_.Path("files").c_str(), dir_.Path("files.old").c_str()), 0);
    ASSERT_EQ(symlink("other", dir_.Path("files").c_str()), 0);
    window_->DeleteFile();
    EXPECT_TRUE(Exists("other/fnews652.zip"));
    EXPECT_TRUE(Exists("files.old/fnews652.zip"));
    EXPECT_EQ(Item(TicId::File), "FNEWS652.ZIP");  // shown anew, through the link
}

TEST_F(TicWindowTest, DeleteFileNeverDeletesOutsideTheFound)
{
    // The marker in small letters: a File of "n/a ..." is never a plain name, never found.
    dir_.MakeDir("files/n");
    // With a slash in it, "n/a X.ZIP" is also a path to this file in the subdirectory n, so a
    // lookup that accepted paths would reach it.
    dir_.Write("files/n/a X.ZIP", "x");
    dir_.Write("small.tic", Tic({"File n/a X.ZIP"}));
    // Lies beside the files directory, just where "../X.ZIP" leads from there.
    dir_.Write("X.ZIP", "x");
    dir_.Write("up.tic", Tic({"File ../X.ZIP"}));
    dir_.Write("dir.tic", Tic({"File sub"}));
    // Has the announced name but is a directory, which must not be removed as if it were the file.
    dir_.MakeDir("files/sub");
    dir_.Write("FNEWS652.ZIP", "x");  // where a name without a files path would lead
    struct Case {
        const char* tic;
        bool filesPath;
    };
    for (const Case& c : {Case{"small.tic", true}, Case{"up.tic", true}, Case{"dir.tic", true},
                          Case{"news.tic", false}}) {
        SCOPED_TRACE(c.tic);
        Shared.FilesPath = c.filesPath ? std::optional(files_) : std::nullopt;
        OpenTic(c.tic);
        const std::string before = Item(TicId::File);
        window_->DeleteFile();
        // The window shows the tic anew after the press, so an unchanged text means the state is
        // the same as before.
        EXPECT_EQ(Item(TicId::File), before);
    }
    EXPECT_TRUE(Exists(files_ + "n/a X.ZIP"));
    EXPECT_TRUE(Exists("X.ZIP"));
    EXPECT_TRUE(Exists(files_ + "sub"));
    EXPECT_TRUE(Exists("FNEWS652.ZIP"));
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));
}

TEST_F(TicWindowTest, DeleteTicRaisesPendingRefreshOnceAndCloses)
{
    dir_.Write("kept.tic", Tic({"Area K"}));
    // On POSIX, removing a file needs write permission on its directory, not on the file. This tic
    // stays because the deletion itself respects the missing write bit.
    ASSERT_EQ(chmod(dir_.Path("kept.tic").c_str(), 0444), 0);
    for (const char* tic : {"news.tic", "kept.tic"}) {
        SCOPED_TRACE(tic);
        Shared.PendingRefresh = 0;
        OpenTic(tic);
        window_->DeleteTic();
        // The counter goes up by one and the window closes with Accepted whether or not the tic
        // could be deleted; the caller learns the outcome from the refresh.
        EXPECT_EQ(Shared.PendingRefresh.load(), 1);
        EXPECT_FALSE(window_->isVisible());
        EXPECT_EQ(window_->result(), QDialog::Accepted);
    }
    EXPECT_FALSE(Exists("news.tic"));
    EXPECT_TRUE(Exists("kept.tic"));  // write-protected
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));
}

TEST_F(TicWindowTest, ATicGoneBeforeTheSetUpClosesTheWindowUnshown)
{
    // Built directly rather than with OpenTic(), which expects SetUp() to succeed, and run with
    // exec() as an opener would run it.
    TicWindow w("missing.tic", children_);
    bool shown = false;
    // If the window did open, this would close it, so that the test fails instead of hanging in
    // exec().
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() == &w;
        if (shown)
            w.reject();
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_FALSE(shown);
    EXPECT_EQ(w.ItemText(TicId::File), "");
    EXPECT_TRUE(w.windowTitle().isEmpty());
    // When exec() returns without an event loop, the timer is still pending and holds references
    // to w and shown. It has to fire here, while both still exist.
    QApplication::processEvents();
}

// From the main list: Show opens the TIC window, File Info the same-file window; each
// opener waits minimised and comes back.
TEST_F(TicWindowTest, OpenedFromTheMainListAndFromFileInfo)
{
    auto owned = std::make_unique<WatchingChildren>(session_);
    // Taken before the factory moves into the main window. Moving the unique_ptr leaves the object
    // where it is, so the reference holds as long as main does.
    WatchingChildren& children = *owned;
    MainWindow main(std::move(owned));
    main.Creation();
    // The list has to be filled before an entry can be picked, so a refresh is marked as pending
    // first.
    Shared.PendingRefresh = 1;
    main.Refresh();
    main.show();
    children.opener = &main;
    testing::Pick(*main.List(), main.List()->FindStringExact("news.tic"));
    bool ticMinimised = false;
    children.whileOpen = [&](QDialog& open) {
        auto* tic = qobject_cast<TicWindow*>(&open);
        // FileInfo() below opens the same-file window through this same hook. For that inner call
        // the cast gives null, which ends the nesting.
        if (!tic)
            return;
        children.opener = tic;
        tic->FileInfo();
        ticMinimised = children.opened.back().openerMinimised;
        // The TIC window is gone once Show() returns, so the opener goes back to the main window.
        children.opener = &main;
    };
    main.Show();
    ASSERT_EQ(children.opened.size(), 2u);
    EXPECT_EQ(children.opened[0].kind, "tic");
    EXPECT_TRUE(children.opened[0].openerMinimised);
    EXPECT_EQ(children.opened[1].kind, "same");
    EXPECT_EQ(children.opened[1].title, QStringLiteral("File: FNEWS652.ZIP"));
    EXPECT_TRUE(ticMinimised);
    EXPECT_FALSE(main.isMinimized());
}

TEST_F(TicWindowTest, AWriteProtectedTicComesBackInTheMainList)
{
    dir_.Write("kept.tic", Tic({"Area K"}));
    ASSERT_EQ(chmod(dir_.Path("kept.tic").c_str(), 0444), 0);
    auto owned = std::make_unique<WatchingChildren>(session_);
    WatchingChildren& children = *owned;
    MainWindow main(std::move(owned));
    main.Creation();
    Shared.PendingRefresh = 1;
    main.Refresh();
    main.show();
    // Both tics get the same press in the TIC window, and both vanish or stay by what is on the
    // disk afterwards: kept.tic is listed again, news.tic is not.
    for (const char* tic : {"kept.tic", "news.tic"}) {
        testing::Pick(*main.List(), main.List()->FindStringExact(tic));
        children.whileOpen = [](QDialog& open) { qobject_cast<TicWindow*>(&open)->DeleteTic(); };
        main.Show();
    }
    EXPECT_NE(main.List()->FindStringSameBytes("kept.tic"), -1);
    EXPECT_EQ(main.List()->FindStringSameBytes("news.tic"), -1);
}

// Enter is OK wherever the focus is, Escape is Cancel; in the same-file list too, where
// only a double-click opens a tic.
TEST_F(TicWindowTest, EnterAndEscapeCloseBothWindows)
{
    TicRecord record;
    ASSERT_TRUE(ParseTic(record, "news.tic"));
    struct Case {
        int key;
        int focus;
        int result;
    };
    // Ldesc is a multi-line edit, a kind of control that normally takes Return as input, so it is
    // tried as well as the single-line File.
    for (const Case& c : {Case{Qt::Key_Return, TicId::File, QDialog::Accepted},
                          Case{Qt::Key_Return, TicId::Ldesc, QDialog::Accepted},
                          Case{Qt::Key_Escape, TicId::Desc, QDialog::Rejected}}) {
        SCOPED_TRACE(c.focus);
        TicWindow& w = OpenTic("news.tic");
        QTest::keyClick(w.Control(c.focus), static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), c.result);
    }
    for (const Case& c : {Case{Qt::Key_Return, SameFileId::List, QDialog::Accepted},
                          Case{Qt::Key_Escape, SameFileId::List, QDialog::Rejected}}) {
        SameFileWindow w(record, children_);
        w.SetUp();
        w.show();
        QTest::keyClick(w.Control(c.focus), static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), c.result);
        // Return with the focus in the list closes the window and must not open the current tic.
        EXPECT_TRUE(children_.opened.empty());
    }
}

class SameFileWindowTest : public TicWindowTest {
protected:
    // With news.tic these make four matches. b.tic differs in letter case, A.tic has more words
    // after the name and d.tic has File on its second line. c.tic must stay out, since
    // FNEWS652.ZIPX merely begins with the name.
    SameFileWindowTest()
    {
        dir_.Write("b.tic", Tic({"File fnews652.zip"}));
        dir_.Write("A.tic", Tic({"File FNEWS652.ZIP 5 bytes"}));
        dir_.Write("c.tic", Tic({"File FNEWS652.ZIPX"}));
        dir_.Write("d.tic", Tic({"Area FIDONEWS", "File FNEWS652.ZIP"}));
    }

    // Parses into a fresh record, so nothing from an earlier tic is left in it, and keeps it in a
    // member that outlives the window.
    SameFileWindow& OpenSame(const std::string& tic)
    {
        TicRecord r;
        EXPECT_TRUE(ParseTic(r, tic));
        record_ = r;
        same_ = std::make_unique<SameFileWindow>(record_, children_);
        children_.opener = same_.get();
        same_->SetUp();
        same_->show();
        return *same_;
    }

    std::vector<std::string> Entries()
    {
        std::vector<std::string> e;
        for (int i = 0; i < same_->List()->Count(); ++i)
            e.push_back(same_->List()->Text(i));
        return e;
    }

    // Replaces the selection. The Select flag adds each name to those before it, and the last name
    // also becomes the current entry. The names must be in the list, spelled with the same letter
    // case.
    void Select(std::initializer_list<const char*> names)
    {
        toolkit::ListBox* list = same_->List();
        list->clearSelection();
        for (const char* n : names) {
            list->selectionModel()->setCurrentIndex(
                list->model()->index(list->FindStringSameBytes(n), 0), QItemSelectionModel::Select);
        }
    }

    TicRecord record_;
    std::unique_ptr<SameFileWindow> same_;
};

TEST_F(SameFileWindowTest, ListsEveryTicForTheFileInBothLanguages)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        SelectTexts(language);
        SameFileWindow& w = OpenSame("news.tic");
        EXPECT_EQ(w.windowTitle(), toolkit::FromCp1251(Text(TextId::FilePrefix) + "FNEWS652.ZIP"));
        EXPECT_EQ(w.size(), QSize(w.Units().X(205), w.Units().Y(240)));
        EXPECT_EQ(Entries(), (std::vector<std::string>{"A.tic", "b.tic", "d.tic", "news.tic"}));
        EXPECT_EQ(w.List()->CurSel(), 0);
        EXPECT_EQ(w.ItemText(SameFileId::Count), "4");
        EXPECT_EQ(w.ItemText(SameFileId::Size), "1234/5");
        EXPECT_EQ(w.ItemText(SameFileId::FileTime), "Mon Oct 05 09:07:03 1998");
        EXPECT_EQ(w.ItemText(SameFileId::TicsInListLabel), Text(TextId::TicsInList));
        EXPECT_EQ(w.ItemText(SameFileId::SizeLabel), Text(TextId::Size));
        EXPECT_EQ(w.ItemText(SameFileId::FileTimeLabel), Text(TextId::Time));
        EXPECT_EQ(w.ItemText(SameFileId::Delete), Text(TextId::Delete));
        EXPECT_EQ(testing::TabOrder(w, SameFileId::Ok),
                  (std::vector<int>{1, 1015, 1006, 1007, 1013}));
        EXPECT_EQ(w.List()->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
}

TEST_F(SameFileWindowTest, ARecordWithoutFileListsNothing)
{
    dir_.Write("nofile.tic", Tic({"Area X"}));
    // Here File is present but blank. A record with no File at all must not be matched with it.
    dir_.Write("empty.tic", Tic({"File "}));
    SameFileWindow& w = OpenSame("nofile.tic");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("File: "));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(w.ItemText(SameFileId::Count), "0");
    Shared.PendingRefresh = 0;
    w.Delete();  // nothing selected: nothing happens
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(SameFileWindowTest, DeleteKeepsTheEntriesOfTicsThatStay)
{
    ASSERT_EQ(chmod(dir_.Path("b.tic").c_str(), 0444), 0);
    SameFileWindow& w = OpenSame("news.tic");
    Select({"A.tic", "b.tic", "news.tic"});
    w.Delete();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b.tic", "d.tic"}));
    EXPECT_EQ(w.ItemText(SameFileId::Count), "2");
    // One press raises the counter once, although two tics were deleted.
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    EXPECT_FALSE(Exists("A.tic"));
    EXPECT_TRUE(Exists("b.tic"));
    EXPECT_FALSE(Exists("news.tic"));
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));  // never the announced file

    // A tic gone meanwhile counts as deleted.
    ASSERT_TRUE(fs::DeleteFile(Dir(), "d.tic", OwnDeletions));
    Select({"d.tic"});
    w.Delete();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b.tic"}));
    EXPECT_EQ(w.ItemText(SameFileId::Count), "1");
    EXPECT_EQ(Shared.PendingRefresh.load(), 2);
}

TEST_F(SameFileWindowTest, DeleteTakesOutTheEntriesAtTheirPlaces)
{
    // Three names that differ in letter case alone. Looking up the deleted entry without regard to
    // case could take out the wrong one.
    dir_.Write("ABC.tic", Tic({"File FNEWS652.ZIP"}));
    dir_.Write("Abc.tic", Tic({"File FNEWS652.ZIP"}));
    dir_.Write("abc.tic", Tic({"File FNEWS652.ZIP"}));
    OpenSame("news.tic");
    Select({"abc.tic"});
    same_->Delete();
    EXPECT_FALSE(Exists("abc.tic"));
    const auto left = Entries();
    EXPECT_NE(std::find(left.begin(), left.end(), "ABC.tic"), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), "Abc.tic"), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), "abc.tic"), left.end());
}

TEST_F(SameFileWindowTest, ASecondDeletePressDeletesNothing)
{
    SameFileWindow& w = OpenSame("news.tic");
    Select({"A.tic"});
    auto* button = w.ControlAs<QPushButton>(SameFileId::Delete);
    button->click();
    // The first press leaves an entry current but none selected. Delete works on the selection, so
    // this press has nothing to act on.
    button->click();
    EXPECT_FALSE(Exists("A.tic"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b.tic", "d.tic", "news.tic"}));
    EXPECT_EQ(w.ItemText(SameFileId::Count), "3");
    toolkit::ListBox* list = w.List();
    EXPECT_EQ(list->Text(list->CurSel()), "b.tic");
    EXPECT_EQ(list->SelCount(), 0);

    QTest::keyClick(list, Qt::Key_Down);
    // The current entry was b.tic in row 0, so Down moves to row 1 and selects d.tic, and the next
    // press deletes that one.
    EXPECT_EQ(list->SelItems(), std::vector<int>{1});
    button->click();
    EXPECT_TRUE(Exists("b.tic"));
    EXPECT_FALSE(Exists("d.tic"));
}

TEST_F(SameFileWindowTest, OpenRunsATicWindowAndComesBackMaximised)
{
    SameFileWindow& w = OpenSame("news.tic");
    Select({"A.tic", "b.tic"});
    w.Open();  // two selected: nothing
    EXPECT_TRUE(children_.opened.empty());

    Select({"b.tic"});
    w.Open();
    ASSERT_EQ(children_.opened.size(), 1u);
    EXPECT_EQ(children_.opened[0].kind, "tic");
    EXPECT_EQ(children_.opened[0].title, QStringLiteral("Tic: b.tic"));
    EXPECT_TRUE(children_.opened[0].openerMinimised);
    EXPECT_TRUE(w.isMaximized());

    // Deleted meanwhile: the TIC window closes at once; the list stays as it was.
    children_.opened.clear();
    ASSERT_TRUE(fs::DeleteFile(Dir(), "b.tic", OwnDeletions));
    // Undoes the maximising of the first Open(), so that the check below is about the second.
    // b.tic is still selected from before.
    w.showNormal();
    w.Open();
    EXPECT_EQ(children_.opened.size(), 0u);  // no window ran
    EXPECT_TRUE(w.isMaximized());
    // Opening a tic that is gone does not drop its entry, unlike Delete(), which counts such a tic
    // as deleted and takes it out.
    EXPECT_EQ(Entries().size(), 4u);
    QApplication::processEvents();  // the armed action finds no window and ends
}

}  // namespace
}  // namespace brindle::ui

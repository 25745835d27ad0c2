/*
 * Each test writes small tic files, sets the filter fields in the shared settings and checks
 * whether the filter accepts the file. AcceptTic works from the settings as they stand at the
 * call, so a test sets the mode, keys and dates before it asks. The date stage and the two key
 * stages are switched on by bits in the mode, and a tic has to pass all stages that are on. One
 * test instead builds a TicFilter, which keeps its own copy of the settings and finds tics through
 * a directory descriptor.
 */
#include "settings/tic_filter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/shared_state.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::LocalTime;
using testing::Tic;
namespace M = FilterMode;

class TicFilterTest : public testing::BrindleTest {
protected:
    // A reference to the live shared settings, not a copy: what one step of a test sets stays in
    // force for the next until it is overwritten.
    FilterSettings& F() { return Shared.FilterSettings; }

    void TicAt(const std::string& name, std::time_t mtime,
               const std::string& content = "Area X\r\n")
    {
        // The content goes first, because writing a file moves its modification time to the
        // present and would undo the time set below.
        dir_.Write(name, content);
        dir_.SetTime(name, mtime);
    }
};

TEST_F(TicFilterTest, NoStageOnAcceptsEverything)
{
    dir_.Write("a.tic", Tic({"Area X"}));
    // Date and key values are filled in while no stage bit has been set, so they must have no
    // effect.
    F().FilterYear = 2100;
    F().FilterKey = "Area";
    F().FilterVal = "Y";
    EXPECT_TRUE(AcceptTic("a.tic"));
    F().FilterMode = M::DateEnabled;
    F().FilterYear = 0;
    EXPECT_TRUE(AcceptTic("a.tic"));  // date stage with nothing set
}

TEST_F(TicFilterTest, DateStageComparesEachComponentOnItsOwn)
{
    // A zero component is not set and takes no part, so an hour or minute of 0 cannot be asked
    // for. The tic's own zero is compared as usual: 00:00 lies before 12h.
    struct Case {
        const char* what;
        std::uint32_t mode;
        int year, month, day, hour, minute;
        std::time_t tic;
        bool accepted;
    };
    // The direction is a single bit for the whole stage; without it the filter means "till".
    const std::uint32_t after = M::DateEnabled | M::DateAfter;
    const std::uint32_t till = M::DateEnabled;
    // Components that are set are compared separately and strictly, and all must hold; this is no
    // comparison of whole dates. After 15 June, 20 July passes since 7 > 6 and 20 > 15, but 10
    // July fails on 10 > 15 and 20 June on 6 > 6. An equal component fails in both directions, so
    // a tic from 1998 is neither after nor till 1998.
    const Case cases[] = {
        {"after 15 June: 20 July", after, 0, 6, 15, 0, 0, LocalTime(2026, 7, 20, 23, 59), true},
        {"after 15 June: 10 July", after, 0, 6, 15, 0, 0, LocalTime(2026, 7, 10, 12, 0), false},
        {"after 15 June: 20 June", after, 0, 6, 15, 0, 0, LocalTime(2026, 6, 20, 12, 0), false},
        {"till 12h: 11:59", till, 0, 0, 0, 12, 0, LocalTime(2026, 3, 1, 11, 59), true},
        {"till 12h: 00:00", till, 0, 0, 0, 12, 0, LocalTime(2026, 3, 1, 0, 0), true},
        {"till 12h: 12:00", till, 0, 0, 0, 12, 0, LocalTime(2026, 3, 1, 12, 0), false},
        {"till 12h: 18:30", till, 0, 0, 0, 12, 0, LocalTime(2026, 3, 1, 18, 30), false},
        {"till 1998: in 1998", till, 1998, 0, 0, 0, 0, LocalTime(1998, 5, 1), false},
        {"till 1998: in 1997", till, 1998, 0, 0, 0, 0, LocalTime(1997, 12, 31, 23, 59), true},
        {"after 1998: in 1998", after, 1998, 0, 0, 0, 0, LocalTime(1998, 5, 1), false},
        {"after 1998: in 1999", after, 1998, 0, 0, 0, 0, LocalTime(1999, 1, 1), true},
        {"after 1998: its last second", after, 1998, 0, 0, 0, 0, LocalTime(1999, 1, 1) - 1, false},
        {"till 1999: the last second of 1998", till, 1999, 0, 0, 0, 0, LocalTime(1999, 1, 1) - 1,
         true},
        {"till 1999: its first second", till, 1999, 0, 0, 0, 0, LocalTime(1999, 1, 1), false},
        {"after minute 30: 12:31", after, 0, 0, 0, 0, 30, LocalTime(2026, 1, 1, 12, 31), true},
        {"after minute 30: 12:30", after, 0, 0, 0, 0, 30, LocalTime(2026, 1, 1, 12, 30), false},
        // Local time, not UTC: 00:30 in Berlin summer time is 22:30 UTC the day before.
        {"till day 2: 2 July 00:30", till, 0, 0, 2, 0, 0, LocalTime(2026, 7, 2, 0, 30), false},
    };
    for (const auto& c : cases) {
        TicAt("d.tic", c.tic);
        F().FilterMode = c.mode;
        // All five components are written in each round, so none is left over from the row before.
        F().FilterYear = c.year;
        F().FilterMonth = c.month;
        F().FilterDay = c.day;
        F().FilterHour = c.hour;
        F().FilterMin = c.minute;
        EXPECT_EQ(AcceptTic("d.tic"), c.accepted) << c.what;
    }
}

TEST_F(TicFilterTest, KeyStageIncludeAndExclude)
{
    struct Case {
        const char* what;
        std::string content;
        bool include;
    };
    // Include rejects a tic as soon as one line with the keyword has another value, so a tic
    // without such a line passes. Letter case is ignored in keyword and value, but a trailing
    // blank counts as part of the value. The keyword must be followed by a blank: "AreaOTHER" and
    // "AreaDesc OTHER" are not Area lines.
    const Case cases[] = {
        {"value in small letters", Tic({"Area fidonews"}), true},
        {"same value, LF lines", Tic({"Area FIDONEWS"}, "\n"), true},
        {"no Area line", Tic({"File X.ZIP"}), true},
        {"another value", Tic({"Area NODELIST"}), false},
        {"value and a blank", Tic({"Area FIDONEWS "}), false},
        {"two lines, one differs", Tic({"Area FIDONEWS", "Area OTHER"}), false},
        {"two lines, both equal", Tic({"Area FIDONEWS", "AREA FidoNews"}), true},
        {"keyword glued to value", Tic({"AreaOTHER"}), true},
        {"keyword in capitals", Tic({"AREA OTHER"}), false},
        {"AreaDesc is another keyword", Tic({"AreaDesc OTHER"}), true},
    };
    F().FilterKey = "Area";
    F().FilterVal = "FIDONEWS";
    for (const auto& c : cases) {
        dir_.Write("k.tic", c.content);
        F().FilterMode = M::Key1Enabled | M::Key1Include;
        EXPECT_EQ(AcceptTic("k.tic"), c.include) << "include: " << c.what;
        // Without the include bit the answer is the exact reverse, which means that a tic with no
        // Area line is rejected.
        F().FilterMode = M::Key1Enabled;
        EXPECT_EQ(AcceptTic("k.tic"), !c.include) << "exclude: " << c.what;
        // Key 2 decides the same way.
        F().FilterKey2 = F().FilterKey;
        F().FilterVal2 = F().FilterVal;
        F().FilterMode = M::Key2Enabled | M::Key2Include;
        EXPECT_EQ(AcceptTic("k.tic"), c.include) << "key 2 include: " << c.what;
    }
}

TEST_F(TicFilterTest, BothKeysMustAccept)
{
    F().FilterKey = "Area";
    F().FilterVal = "FIDONEWS";
    F().FilterKey2 = "Origin";
    F().FilterVal2 = "2:5020/1";
    F().FilterMode = M::Key1Enabled | M::Key1Include | M::Key2Enabled;  // key 2 exclude
    struct Case {
        std::string content;
        bool accepted;
    };
    // The third row fails because an exclude key needs a line with a different value, and there is
    // no Origin line. The last passes because an include key has nothing against a missing Area
    // line.
    const Case cases[] = {
        {Tic({"Area FIDONEWS", "Origin 2:5020/7"}), true},
        {Tic({"Area FIDONEWS", "Origin 2:5020/1"}), false},
        {Tic({"Area FIDONEWS"}), false},
        {Tic({"Area OTHER", "Origin 2:5020/7"}), false},
        {Tic({"Origin 2:5020/7"}), true},
    };
    for (const auto& c : cases) {
        dir_.Write("b.tic", c.content);
        EXPECT_EQ(AcceptTic("b.tic"), c.accepted) << c.content;
    }
}

TEST_F(TicFilterTest, CyrillicValuesMatchOnlyInTheSameCase)
{
    F().FilterKey = "Area";
    F().FilterVal = "\xCD\xCE\xC2\xCE\xD1\xD2\xC8";  // НОВОСТИ
    F().FilterMode = M::Key1Enabled | M::Key1Include;
    // The capital and small forms differ by 0x20 in each byte, just as ASCII letters do, so
    // folding case without checking for the ASCII range would wrongly match them.
    dir_.Write("same.tic", Tic({"Area \xCD\xCE\xC2\xCE\xD1\xD2\xC8"}));
    dir_.Write("small.tic", Tic({"Area \xED\xEE\xE2\xEE\xF1\xF2\xE8"}));  // новости
    EXPECT_TRUE(AcceptTic("same.tic"));
    EXPECT_FALSE(AcceptTic("small.tic"));
}

TEST_F(TicFilterTest, DateAndKeyTogether)
{
    TicAt("old.tic", LocalTime(1997, 1, 1), Tic({"Area FIDONEWS"}));
    TicAt("new.tic", LocalTime(1999, 1, 1), Tic({"Area FIDONEWS"}));
    TicAt("other.tic", LocalTime(1997, 1, 1), Tic({"Area OTHER"}));
    F().FilterKey = "Area";
    F().FilterVal = "FIDONEWS";
    F().FilterYear = 1998;
    F().FilterMode = M::DateEnabled | M::Key1Enabled | M::Key1Include;
    // The old tic passes both stages; the next fails by its date alone and the last by its key
    // alone.
    EXPECT_TRUE(AcceptTic("old.tic"));
    EXPECT_FALSE(AcceptTic("new.tic"));
    EXPECT_FALSE(AcceptTic("other.tic"));
}

TEST_F(TicFilterTest, UnreadableOrVanishedTics)
{
    F().FilterKey = "Area";
    F().FilterVal = "X";
    dir_.MakeDir("dir.tic");  // found by the search, cannot be read as a file
    F().FilterMode = M::Key1Enabled | M::Key1Include;
    // A tic that cannot be read counts as one without keyword lines: include accepts it, exclude
    // rejects it.
    EXPECT_TRUE(AcceptTic("dir.tic"));
    F().FilterMode = M::Key1Enabled;
    EXPECT_FALSE(AcceptTic("dir.tic"));
    F().FilterMode = 0;
    EXPECT_FALSE(AcceptTic("gone.tic"));  // removed between the search and the filter
}

TEST_F(TicFilterTest, AKeySettledOnAnEarlyLineLeavesTheOtherKeyLooking)
{
    F().FilterKey = "Area";
    F().FilterVal = "FIDONEWS";
    F().FilterKey2 = "Origin";
    F().FilterVal2 = "2:5020/1";
    F().FilterMode = M::Key1Enabled | M::Key2Enabled;  // both exclude
    // The first line already settles one key, but reading must go on to the last line for the
    // other. The second file has the keys in reverse order.
    dir_.Write("a.tic", Tic({"Area OTHER", "Desc x", "Origin 2:5020/7"}));
    EXPECT_TRUE(AcceptTic("a.tic"));
    dir_.Write("b.tic", Tic({"Origin 2:5020/7", "Desc x", "Area OTHER"}));
    EXPECT_TRUE(AcceptTic("b.tic"));
    F().FilterMode = M::Key1Enabled | M::Key1Include;  // a matching line settles nothing
    dir_.Write("c.tic", Tic({"Area FIDONEWS", "Desc x", "Area OTHER"}));
    EXPECT_FALSE(AcceptTic("c.tic"));
}

TEST_F(TicFilterTest, AListingDecidesTicsOfItsOwnDirectoryWithTheFilterItTook)
{
    const std::string sub = dir_.MakeDir("sub");
    dir_.Write("sub/a.tic", Tic({"Area X"}));
    dir_.Write("sub/b.tic", Tic({"Area Y"}));
    // Same name, other value: looking up b.tic outside the descriptor's directory would turn the
    // key results round.
    dir_.Write("b.tic", Tic({"Area X"}));
    dir_.SetTime("sub/a.tic", LocalTime(2026, 3, 1));
    dir_.SetTime("sub/b.tic", LocalTime(2024, 3, 1));
    F().FilterKey = "Area";
    F().FilterVal = "X";
    F().FilterYear = 2025;
    const int subFd = open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(subFd, 0);

    struct Case {
        std::uint32_t mode;
        bool looks, a, b;
    };
    const Case cases[] = {
        {0, false, true, true},
        {M::DateEnabled | M::DateAfter, true, true, false},
        {M::DateEnabled, true, false, true},
        {M::Key1Enabled | M::Key1Include, true, true, false},
        {M::Key1Enabled, true, false, true},
        {M::Key1Enabled | M::DateEnabled, true, false, true},
    };
    for (const auto& c : cases) {
        F().FilterMode = c.mode;
        const TicFilter filter(F());
        // Flipping the include bit would reverse the key rows if the filter still read the shared
        // settings.
        F().FilterMode = c.mode ^ M::Key1Include;  // later changes do not reach it
        EXPECT_EQ(filter.LooksAtTics(), c.looks) << c.mode;
        EXPECT_EQ(filter.Accept(subFd, "a.tic"), c.a) << c.mode;
        EXPECT_EQ(filter.Accept(subFd, "b.tic"), c.b) << c.mode;
        // Removed between the search and the filter: rejected, whatever the stages.
        EXPECT_FALSE(filter.Accept(subFd, "gone.tic")) << c.mode;
    }
    // Accept uses the descriptor on each call, so it is closed only after the last round.
    close(subFd);
}

TEST_F(TicFilterTest, EnabledKeyWithoutKeywordIsLeftOut)
{
    // Only a hand-edited settings file can hold such a key.
    dir_.Write("a.tic", Tic({"Area X", " blank first"}));
    F().FilterMode = M::Key1Enabled;  // exclude, which would reject a tic without the key
    EXPECT_TRUE(AcceptTic("a.tic"));
    // If an empty keyword took part, the line starting with a blank could count as its line, with
    // a differing value, and include would reject the tic.
    F().FilterMode = M::Key2Enabled | M::Key2Include;
    EXPECT_TRUE(AcceptTic("a.tic"));
    // A keyword without a value compares with the empty value.
    F().FilterKey = "Area";
    F().FilterMode = M::Key1Enabled | M::Key1Include;
    // "X" differs from the empty value, while the bare "Area " below equals it.
    EXPECT_FALSE(AcceptTic("a.tic"));
    dir_.Write("b.tic", Tic({"Area "}));
    EXPECT_TRUE(AcceptTic("b.tic"));
}

TEST_F(TicFilterTest, AbsurdModificationTimes)
{
    // The latest time local time can break down, with a year of INT_MAX + 1900.
    std::time_t latest = 0, beyond = std::time_t{1} << 62;
    // Bisection: localtime_r succeeds for latest and fails for beyond, and each round moves one of
    // them to the middle until they are neighbours.
    while (beyond - latest > 1) {
        const std::time_t mid = latest + (beyond - latest) / 2;
        struct tm tm {};
        (localtime_r(&mid, &tm) ? latest : beyond) = mid;
    }
    // Disk file systems clamp such times; tmpfs keeps them.
    struct stat st {};
    if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode))
        GTEST_SKIP() << "no tmpfs at /dev/shm to hold a file of such a time";
    // TMPDIR has to be set before the TempDir is created, so that the directory lands on the
    // tmpfs.
    testing::ScopedEnv tmp("TMPDIR", std::string("/dev/shm"));
    testing::TempDir shm;
    const std::string tic = shm.Write("far.tic", "Area X\r\n");
    shm.SetTime("far.tic", latest);
    // Read the time back, since setting it does not prove that it was stored unchanged.
    if (stat(tic.c_str(), &st) != 0 || st.st_mtime != latest)
        GTEST_SKIP() << "this tmpfs does not keep the time " << latest;

    F().FilterMode = M::DateEnabled;
    EXPECT_TRUE(AcceptTic(tic));  // nothing set
    // The year exceeds the range of int. If it were summed as an int and wrapped to a negative
    // number, "till 2060" would accept this tic and "after 2060" would reject it.
    F().FilterYear = 2060;
    EXPECT_FALSE(AcceptTic(tic));  // till 2060
    F().FilterMode = M::DateEnabled | M::DateAfter;
    EXPECT_TRUE(AcceptTic(tic));  // after 2060
}

}  // namespace
}  // namespace brindle

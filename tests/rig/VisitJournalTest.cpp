// The visit journal: its lines, reading it back after a crash at any moment, its files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/FileSizeLimit.h"
#include "base/TempDir.h"
#include "memory/FileBackupStore.h"
#include "memory/IdentityAnswer.h"
#include "memory/MemoryBackupStore.h"
#include "rig/MemoryVisitStore.h"
#include "rig/VisitJournal.h"

namespace calvex {
namespace {

using testing::FakeUtcClock;
using testing::IdentityAnswer;
using testing::MemoryVisitStore;
using testing::TempDir;

// A backup-sized image with every byte equal to fill, so the found and left images can be compared
// whole.
std::string Image(char fill) {
    return std::string(kBackupImageSize, fill);
}

// Builds one completed curve for sweep 1 with three points, an optimum at 11 and a settled raw
// value of 88. The checks at 559–562 compare against these.
SweepCurve Curve() {
    SweepCurves c;
    c.Begin(1, true);
    c.AddPoint(1, 10, 40);
    c.AddPoint(1, 11, 90);
    c.AddPoint(1, 12, 90);
    c.Optimum(1, 11, 12, 11);
    c.Settled(1, 88);
    c.Complete();
    return c.Last(1);
}

// One event of every kind, in the order a visit has them.
std::vector<VisitEvent> EveryKind() {
    // Each event is one second after the one before, except that the sent item and its changed
    // bytes share a second. The readings hold a tab, a backslash and a newline, so the line format
    // has to keep them without breaking a line.
    const int64_t t = 1714564800;
    return {
        VisitBegins(t, IdentityAnswer("AAAA1111")),
        ImageRead(t + 1, "Read at Connect", Image('\x10')),
        ItemSent(t + 2, "Power(Hi)", 210, 210, 217),
        BytesChanged(t + 2, {{0x0123, 0xD9}, {0x0124, 0x00}}),
        ProcedureStep(t + 3, "TXF", "started"),
        ProcedureStep(t + 4, "TXF", "finished", "first setting 126, second 148"),
        SweepCompleted(t + 5, 1, Curve()),
        ReadingsShown(t + 6, {"VCC\t8.1 V", "back\\slash", "line\nbreak"}),
        BackupMade(t + 7, "26010100-AAAA1111-20240501T120007Z.vbk"),
        RestoreEnded(t + 8, "x.vbk", "verified"),
    };
}

// The same text a journal file holds: the header line, then one line per event. The header does
// not count as an event.
std::string JournalOf(const std::vector<VisitEvent>& events) {
    std::string text = VisitJournalHeader();
    for (const auto& e : events)
        text += VisitJournalLine(e);
    return text;
}

TEST(VisitJournal, EveryEventReadsBackAsWritten) {
    for (const VisitEvent& e : EveryKind()) {
        std::string line = VisitJournalLine(e);
        // Each line ends in exactly one newline and holds no other, even though one reading
        // contains a newline.
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto back = ParseVisitJournalLine(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(*back, e);
        // One byte changed anywhere fails the line's checksum.
        for (std::size_t i = 0; i < line.size(); i += 7) {
            std::string bad = line;
            // Flipping the low bit of every seventh byte samples the line's positions; each single
            // change must make the parse fail.
            bad[i] = static_cast<char>(bad[i] ^ 0x01);
            EXPECT_FALSE(ParseVisitJournalLine(bad).has_value()) << i << ": " << bad;
        }
    }
}

TEST(VisitJournal, ARecordHoldsWhatTheVisitDid) {
    const auto read = ReadVisitJournal(JournalOf(EveryKind()));
    ASSERT_TRUE(read.record) << read.reason;
    const VisitRecord& r = *read.record;
    EXPECT_EQ(r.identity.serial, "AAAA1111");
    EXPECT_TRUE(r.found == Image('\x10'));
    // The left image is the found one with the BytesChanged pairs applied: 0xD9 at 0x123 and 0x00
    // at 0x124.
    std::string left = Image('\x10');
    left[0x123] = '\xD9';
    left[0x124] = '\x00';
    EXPECT_TRUE(r.left == left);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].item, "Power(Hi)");
    // now is the last value ItemSent carried.
    EXPECT_EQ(r.changes[0].now, 217);
    // Procedure lines read as the UTC time of day, the procedure, then its step, with ": detail"
    // added only when a detail was given.
    EXPECT_EQ(r.procedures, (std::vector<std::string>{
                                "12:00:03 UTC TXF started",
                                "12:00:04 UTC TXF finished: first setting 126, second 148"}));
    const SweepCurve& curve = r.sweeps.Last(1);
    EXPECT_EQ(curve.points, Curve().points);
    EXPECT_EQ(curve.optimum, 11);
    EXPECT_EQ(curve.settledRaw, std::optional<int16_t>(88));
    EXPECT_TRUE(curve.all);
    EXPECT_EQ(r.lastReadings,
              (std::vector<std::string>{"VCC\t8.1 V", "back\\slash", "line\nbreak"}));
    EXPECT_EQ(r.backups.size(), 1u);
    EXPECT_EQ(r.restores, (std::vector<std::string>{"12:00:08 UTC x.vbk: verified"}));
    // All ten events count, the visit's own line among them.
    EXPECT_EQ(r.events, EveryKind().size());
    EXPECT_TRUE(r.cutShort.empty());
}

TEST(VisitJournal, CutAtAnyByteReadsBackEveryWholeEvent) {
    // A crash may end the file at any byte: what was whole before it is read, nothing more.
    const auto events = EveryKind();
    const std::string text = JournalOf(events);
    std::vector<std::size_t> lineEnds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineEnds.push_back(i + 1);
    }
    for (std::size_t cut = lineEnds[1]; cut <= text.size(); ++cut) {
        const auto read = ReadVisitJournal(std::string_view(text).substr(0, cut));
        ASSERT_TRUE(read.record) << cut;
        // whole is the number of line ends at or before cut, less one for the header. For example,
        // cut = lineEnds[1] gives 2 − 1 = 1 event, and cut = lineEnds[1] + 1 gives the same 1.
        const std::size_t whole =
            static_cast<std::size_t>(std::upper_bound(lineEnds.begin(), lineEnds.end(), cut) -
                                     lineEnds.begin()) -
            1;
        EXPECT_EQ(read.record->events, whole) << cut;
        // lineEnds[whole] is the end of the last whole line, so nothing is reported cut short only
        // when cut falls exactly on a line end.
        EXPECT_EQ(read.record->cutShort.empty(), cut == lineEnds[whole]) << cut;
    }
    // Before the visit's own line it says nothing of a radio.
    EXPECT_FALSE(ReadVisitJournal(std::string_view(text).substr(0, lineEnds[1] - 1)).record);
    // A header-like line alone, with no visit line, yields no record.
    EXPECT_FALSE(ReadVisitJournal("Calvex ADJ backup 1\n").record);
}

TEST(VisitJournal, ADamagedLineEndsWhatIsRead) {
    std::string text = JournalOf(EveryKind());
    const auto third = text.find("item\t");
    // "item\t" first occurs in the third line, the sent item. Changing a byte inside it fails its
    // checksum, so reading stops after the two events before it, and the intact lines after it are
    // not read either.
    text[third + 6] = 'X';
    const auto read = ReadVisitJournal(text);
    ASSERT_TRUE(read.record);
    EXPECT_EQ(read.record->events, 2u);
    EXPECT_FALSE(read.record->cutShort.empty());
}

TEST(VisitJournal, KilledWhileWritingLeavesAJournalThatReadsBackWhole) {
    TempDir dir;
    FakeUtcClock clock;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this branch; it writes until the parent kills it.
    if (child == 0) {
        // Writes events without end until it is killed.
        VisitJournal journal;
        FileVisitStore store(dir.path());
        journal.UseStore(store);
        journal.UseClock(clock);
        const std::string name = journal.Begin(IdentityAnswer("AAAA1111"));
        for (int64_t n = 0;; ++n) {
            for (const auto& e : EveryKind()) {
                VisitEvent later = e;
                later.utc += n;
                // Begin has already written the visit line, so only the other kinds are appended.
                // Shifting utc by n makes every round differ.
                if (later.kind != VisitEvent::Kind::Visit) journal.Add(name, later);
            }
        }
    }
    // Killed once it has written a good many events, wherever it is then.
    std::string name;
    for (int tries = 0; tries < 20000; ++tries) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // The kill waits until a file has grown past 200000 bytes, trying for about 20000
            // milliseconds.
            if (std::filesystem::file_size(entry.path()) > 200000) name = entry.path().filename();
        }
        if (!name.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is checked only after the child has been killed and reaped, so a failure leaves no
    // writer behind.
    ASSERT_FALSE(name.empty());

    const std::string text = TempDir::read(dir.file(name));
    const auto read = ReadVisitJournal(text);
    ASSERT_TRUE(read.record) << read.reason;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // Every whole line is an event (the header is not one); a last line cut short is left out.
    EXPECT_EQ(read.record->events, lines - 1);
    EXPECT_EQ(read.record->cutShort.empty(), text.back() == '\n');
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    // The journal file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(VisitJournal, EachVisitHasAFileOfItsOwnAndTheFolderListsNewestFirst) {
    MemoryVisitStore store;
    FakeUtcClock clock;
    VisitJournal journal;
    journal.UseStore(store);
    journal.UseClock(clock);
    const std::string a = journal.Begin(IdentityAnswer("AAAA1111"));
    // Another visit of the same radio in the same second does not write into the first's file.
    const std::string b = journal.Begin(IdentityAnswer("AAAA1111"));
    clock.now += 60;
    const std::string c = journal.Begin(IdentityAnswer("BBBB2222"));
    EXPECT_EQ(a, "26010100-AAAA1111-20240501T120000Z.visit");
    EXPECT_EQ(b, "26010100-AAAA1111-20240501T120000Z-2.visit");
    EXPECT_TRUE(journal.Add(a, ImageRead(clock.now, "Read at Connect", Image('\x01'))));
    store.files["notes.txt"] = "not a journal";
    // The non-.visit file and the damaged journal are left out of the list, so it holds just a, b
    // and c.
    store.files["26010100-CCCC3333-20240501T120000Z.visit"] = "damaged";
    const auto listed = journal.List();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    // c is 60 seconds newer, so it comes first. Since a is last, b, from the same second, sits
    // between them.
    EXPECT_EQ((*listed)[0].file, c);
    EXPECT_EQ((*listed)[0].identity.serial, "BBBB2222");
    EXPECT_EQ((*listed)[2].file, a);
    // A listed visit's found image comes from its ImageRead event.
    EXPECT_TRUE((*listed)[2].found == Image('\x01'));
}

TEST(VisitJournal, AFailedWriteIsToldOnceUntilOneSucceeds) {
    MemoryVisitStore store;
    FakeUtcClock clock;
    NoticeQueue notices;
    VisitJournal journal;
    journal.UseStore(store);
    journal.UseClock(clock);
    journal.UseNotices(&notices);
    const std::string name = journal.Begin(IdentityAnswer("AAAA1111"));
    store.failWrites = "No space left on device";
    // The first failure raises one Problem notice carrying the store's error text; the second
    // failure in a row adds none.
    EXPECT_FALSE(journal.Add(name, BackupMade(clock.now, "a.vbk")));
    EXPECT_FALSE(journal.Add(name, BackupMade(clock.now, "b.vbk")));
    const auto told = notices.Take();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->kind, Notice::Kind::Problem);
    EXPECT_NE(told->detail.find("No space left on device"), std::string::npos);
    EXPECT_FALSE(notices.Take());
    store.failWrites.clear();
    EXPECT_TRUE(journal.Add(name, BackupMade(clock.now, "c.vbk")));
    store.failWrites = "Input/output error";
    // After a successful write the next failure is told again.
    EXPECT_FALSE(journal.Add(name, BackupMade(clock.now, "d.vbk")));
    EXPECT_TRUE(notices.Take());
}

// On the disk: a journal deleted while the visit goes on is written again whole, and an append
// the full disk cut off leaves nothing behind it; every event that was said to be written reads
// back.
TEST(VisitJournal, DeletedOrCutByAFullDiskItStillReadsBackEveryEventWritten) {
    TempDir dir;
    FileVisitStore store(dir.file("visits"));
    FakeUtcClock clock;
    VisitJournal journal;
    journal.UseStore(store);
    journal.UseClock(clock);
    const std::string name = journal.Begin(IdentityAnswer("AAAA1111"));
    ASSERT_TRUE(journal.Add(name, BackupMade(clock.now, "a.vbk")));
    std::filesystem::remove(dir.file("visits/" + name));
    // The file was deleted, so this add writes it whole again, header and a.vbk included; the load
    // below still finds a.vbk.
    ASSERT_TRUE(journal.Add(name, BackupMade(clock.now, "b.vbk")));
    {
        // For this block the file may grow only 5 bytes past its current size, so the line for c
        // can start but not finish.
        const testing::FileSizeLimit limit(
            static_cast<rlim_t>(std::filesystem::file_size(dir.file("visits/" + name)) + 5));
        EXPECT_FALSE(journal.Add(name, BackupMade(clock.now, "c.vbk")));
    }
    // The bytes of the cut-off c line are gone before d is appended, so the load reads 4 events:
    // the visit line, a, b and d.
    ASSERT_TRUE(journal.Add(name, BackupMade(clock.now, "d.vbk")));
    const VisitJournalLoad load = journal.Load(name);
    ASSERT_TRUE(load.record) << load.reason;
    EXPECT_EQ(load.record->events, 4u);
    EXPECT_EQ(load.record->backups, (std::vector<std::string>{"a.vbk", "b.vbk", "d.vbk"}));
}

TEST(VisitJournal, OldVisitsGoButARadiosFirstAndNewestStay) {
    const int64_t day = 86400;
    struct Case {
        const char* what;
        int64_t clockDays;  // the clock, in days after the first visit
        std::vector<int64_t> visitDays;
        std::vector<bool> kept;
    };
    // Take the first case: the day-100 visit is 700 days old at clock day 800 and goes. In the
    // second, it is 300 days old at day 400 and stays. In the last, the clock on day 800 is behind
    // the newest visit on day 900, so nothing is removed.
    const std::vector<Case> cases = {
        {"a middle visit over a year old goes", 800, {0, 100, 500}, {true, false, true}},
        {"one within the year stays", 400, {0, 100, 390}, {true, true, true}},
        {"first and newest stay however old", 2000, {0, 10}, {true, true}},
        {"a clock behind the newest removes nothing", 800, {0, 100, 900}, {true, true, true}},
    };
    for (const Case& c : cases) {
        MemoryVisitStore store;
        FakeUtcClock clock;
        VisitJournal journal;
        journal.UseStore(store);
        journal.UseClock(clock);
        const int64_t start = clock.now;
        std::vector<std::string> names;
        for (const int64_t d : c.visitDays) {
            // The names come from VisitJournalName, so they match the files the pruning looks for.
            const auto id = BackupIdentity::FromAnswer(IdentityAnswer("AAAA1111"));
            names.push_back(VisitJournalName(id, start + d * day));
            store.files[names.back()] = JournalOf({VisitBegins(start + d * day, id.answer)});
        }
        // Another radio's only visit is never this radio's to prune.
        store.files["26010100-ZZZZ9999-20000101T000000Z.visit"] = "x";
        clock.now = start + c.clockDays * day;
        // Starting a visit of another radio is what prunes this radio's old visits.
        journal.Begin(IdentityAnswer("BBBB2222"));
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(store.files.count(names[i]) == 1, c.kept[i]) << c.what << " " << i;
        EXPECT_EQ(store.files.count("26010100-ZZZZ9999-20000101T000000Z.visit"), 1u) << c.what;
    }
}

}  // namespace
}  // namespace calvex

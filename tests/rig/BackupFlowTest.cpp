// Backups on every read and the verified restore, against the simulated radio on the fake
// clock: the whole program without its window.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "memory/BackupFile.h"
#include "model/BuiltInImage.h"
#include "model/CutPoint.h"
#include "model/Fault.h"
#include "rig/FlowBench.h"

namespace calvex {
namespace {

using testing::CommandOf;
using testing::FlowBench;
using testing::RandomImage;
using testing::SameImage;
using velka::CutPoint;

// Only the opening of the port message is kept: tests match it with rfind(..., 0) == 0, so they
// check that a message starts with it and then check the restore's own sentence at the end
// separately.
const std::string kCannotAccess = "Cannot access COM 1.\r\n\r\nCheck the following:";
// The clone-write message in full. The WriteFail test expects it to be followed by a blank line
// and the restore's not-complete sentence that names the kept backup.
const std::string kCannotWrite =
    "Cannot write cloning data.\r\n\r\nCheck the following:\r\n- Cloning cable connections.\r\n"
    "- Transceiver power is ON.";

// A fixture that runs the whole program against the simulated radio through FlowBench. It collects
// each restore result that arrives as a notice, the detail text of each critical box, and how many
// results arrived while such a box was open.
class BackupFlow : public FlowBench, public ::testing::Test {
  protected:
    BackupFlow() {
        core.onNotice([this](const Notice& n) {
            // Notices that carry no restore result give an empty value here and are passed over,
            // so results holds restore outcomes only, in the order they were reported.
            const auto r = RestoreResultOf(n);
            if (!r) return;
            results.push_back(*r);
            // boxOpen is true only inside critical. A result counted here was reported from the
            // ticks that run behind an open box, and the nestedTicks tests expect that count to
            // stay at zero.
            reportedUnderABox += boxOpen ? 1 : 0;
        });
        // On each call the cut that cutAt arranged is checked against the peer's clock. When it is
        // due, the port loses its device with an I/O error text, and the program sees that as the
        // lost line.
        afterPoll = [this] {
            // A cut line reaches the program as the loss of its device; it is back at once.
            if (radio.takeCut(peer.nowMs())) port.loseDevice("Input/output error");
        };
    }
    // Records the detail and brackets the base class's box with boxOpen. Any notice raised while
    // that call runs, for example during nested ticks, is counted in reportedUnderABox.
    int16_t critical(const std::string& text, const std::string& title,
                     const std::string& detail) override {
        details.push_back(detail);
        boxOpen = true;
        const int16_t button = FlowBench::critical(text, title, detail);
        boxOpen = false;
        return button;
    }

    // The newest backup file of the radio.
    std::string newest() const { return core.backups.List()->front().name; }
    // An unusable file gives a text starting "unusable: " plus its reason instead of an image.
    // SameImage checks against such a file then fail with the reason rather than reading an absent
    // record.
    std::string imageOf(const std::string& name) const {
        const BackupLoad load = core.backups.Load(name);
        return load.usable() ? load.record->image : "unusable: " + load.reason;
    }
    // Starts a restore and runs until it has reported.
    bool restore(const std::string& name) {
        // The count is taken before the start, so only a result reported after it ends the wait.
        // The method returns false when StartRestore refuses, or when tickUntil gives up before
        // any result arrives.
        const std::size_t before = results.size();
        if (!core.StartRestore(name)) return false;
        return tickUntil([&] { return results.size() > before; });
    }
    // Connect, advancing the wall clock a minute first.
    bool reconnect() {
        // BackupFileName is built from the identity and the UTC seconds. Moving the clock a minute
        // gives each read's backup its own time and so its own name.
        utc.now += 60;
        return connect();
    }
    // Gives the radio another memory and connects to it; returns what the radio then holds
    // (what it held: Connect sends back what it read).
    std::string otherMemory(unsigned seed) {
        // A seeded random image differs from the built-in one, so the read by reconnect makes a
        // new backup file (two files after the first connect).
        radio.image(RandomImage(seed));
        EXPECT_TRUE(reconnect());
        // The image is taken after the connect, so it is exactly the memory the program has just
        // read and backed up.
        return radio.image();
    }
    // The end state every failed or finished restore must reach: state 0, the port closed and no
    // restore running.
    bool idleAndClosed() { return state() == 0 && !core.com.comOpen() && !core.RestoreRunning(); }

    // The detail argument of each critical box, in the order the boxes were shown.
    std::vector<std::string> details;
    std::vector<RestoreResult> results;
    bool boxOpen = false;
    // Restores that reported their end while a message box was open.
    int reportedUnderABox = 0;
};

// A read's backup must exist before any adjustment frame reaches the radio, and one read makes
// exactly one file.
TEST_F(BackupFlow, AReadIsBackedUpOnceBeforeAnythingIsSentToTheRadio) {
    // -1 means not yet recorded. The value is taken once, at the first frame heard after a backup
    // file exists.
    int adjustmentsAtBackup = -1;
    bool adjustModeAtBackup = true;
    onHeard = [&](const std::string&) {
        // The guard lets only that first frame record a value; later frames leave the snapshot as
        // it is.
        if (adjustmentsAtBackup < 0 && !backups.backups().empty()) {
            // The first frame heard after the backup exists.
            adjustmentsAtBackup = static_cast<int>(adjustments.size());
            adjustModeAtBackup = radio.adjustMode();
        }
    };
    ASSERT_TRUE(connect());
    // messages[0] is streamed only when the assertion fails, so an empty vector is never indexed.
    ASSERT_TRUE(messages.empty()) << messages[0];

    ASSERT_EQ(backups.backups(),
              std::vector<std::string>{"26010100-20417735-20240501T120000Z.vbk"});
    const BackupLoad load = core.backups.Load(newest());
    ASSERT_TRUE(load.usable()) << load.reason;
    EXPECT_TRUE(SameImage(load.record->image, velka::builtInImage()));
    EXPECT_EQ(load.record->identity.answer, core.seq.ansInfo());
    EXPECT_EQ(core.ConnectedIdentity().key(), "26010100-20417735");
    EXPECT_EQ(load.record->utcSeconds, utc.now);
    // Only the rate switch of the read had been heard: no adjustment had gone out.
    EXPECT_EQ(adjustmentsAtBackup, 1);
    // The single entry heard by then is this pair; adjust mode is not yet on either.
    EXPECT_EQ(adjustments.front(), std::make_pair(1, 0x0F));
    EXPECT_FALSE(adjustModeAtBackup);
}

TEST_F(BackupFlow, AChangedRadioMakesASecondBackupAnIdenticalReadNoneAndTheyCompareByItem) {
    ASSERT_TRUE(connect());
    const std::string first = newest();
    ASSERT_TRUE(reconnect());
    EXPECT_EQ(backups.backups().size(), 1u) << "the same memory read again";

    // Two items changed, by +5 and +3. The comparison below expects 210 to become 215 and 90 to
    // become 93.
    console.UpDown(kPowerHi, +5);
    // The SQL step is sent through its VelkaItem index, because Power(Hi) already has a constant
    // of its own.
    console.UpDown(Index(VelkaItem::Sql), +3);
    // Waits for state 19 with nothing left to send, so both changes are in the radio before it is
    // read again.
    ASSERT_TRUE(tickUntil([&] { return state() == 19 && !anyChanged(); }));
    ASSERT_TRUE(reconnect());
    ASSERT_EQ(backups.backups().size(), 2u);
    EXPECT_TRUE(SameImage(imageOf(newest()), radio.image()));
    EXPECT_TRUE(messages.empty());

    const auto c = core.CompareWithBackup(*core.backups.Load(first).record);
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].title, "Power(Hi)");
    EXPECT_EQ(c.items[0].backupValue, "210");
    EXPECT_EQ(c.items[0].currentValue, "215");
    EXPECT_EQ(c.items[1].title, "SQL");
    EXPECT_EQ(c.items[1].backupValue, "90");
    EXPECT_EQ(c.items[1].currentValue, "93");
    EXPECT_TRUE(c.others.empty()) << ComparisonLines(c).back();
    EXPECT_TRUE(core.CompareWithBackup(*core.backups.Load(newest()).record).identical());
}

TEST_F(BackupFlow, ARestoreBringsTheRadioBackByteForByteAndTheConsoleShowsIt) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    // The radio's memory is now something else at nearly every address.
    otherMemory(7);
    ASSERT_EQ(backups.backups().size(), 2u);
    // Without this minute, a backup made during the restore could share a time, and so a name,
    // with the one otherMemory just made.
    utc.now += 60;

    // The radio's present memory is backed up before the write begins.
    std::string keptBeforeWrite;
    // When a frame with command 0xE3 is heard, the image of whatever backup is newest at that
    // moment is captured. The test then expects it to be the memory the radio held before the
    // restore.
    onHeard = [&](const std::string& frame) {
        if (CommandOf(frame) == 0xE3) keptBeforeWrite = imageOf(newest());
    };
    // Taken before the restore starts: this is the memory the restore must keep as a backup before
    // writing.
    const std::string present = radio.image();
    ASSERT_TRUE(restore(backup));

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::Restored);
    EXPECT_EQ(results[0].text,
              "The backup has been restored: the transceiver's memory matches it byte for byte.");
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(SameImage(keptBeforeWrite, present));
    // A single clone write, and both the radio and the program's own copy equal the backup
    // afterwards.
    EXPECT_EQ(radio.cloneWrites(), 1);
    EXPECT_TRUE(SameImage(radio.image(), velka::builtInImage()));
    EXPECT_TRUE(
        SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), velka::builtInImage()));
    // One more, the restored memory from the verifying read: the present memory is already the
    // newest backup, as Connect sends back what it read.
    EXPECT_EQ(backups.backups().size(), 3u);
    EXPECT_TRUE(SameImage(imageOf(newest()), velka::builtInImage()));

    // As after Connect: the console shows the restored values and adjusting goes on.
    ASSERT_TRUE(tickUntil([&] { return state() == 19 && !anyChanged(); }));
    // The console shows the backup's values again. The +1 step then reaches the radio as 211 at
    // image byte 79.
    EXPECT_EQ(console.Value(kPowerHi), 210);
    EXPECT_EQ(console.Value(kBpfT1), 10);
    EXPECT_TRUE(rig.RigVelkaProp_EditEnabled());
    console.UpDown(kPowerHi, +1);
    ASSERT_TRUE(tickUntil([&] { return radio.imageByte(79) == 211; }));
    EXPECT_TRUE(messages.empty());
}

TEST_F(BackupFlow, ARestoreNeedsAConnectedIdleProgram) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    // Starts a Connect, so the restore below arrives while a read is running.
    core.rig.RigOpFunc_ClickCmd00(0);  // Connect again: reading now
    tick();
    // Refused during the read, with one message. Refused again during a procedure, and nothing is
    // written either time.
    EXPECT_FALSE(core.StartRestore(backup));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Cannot restore a backup now.\r\n\r\nConnect the transceiver first, and let any "
              "procedure end.");
    ASSERT_TRUE(tickUntil([&] { return state() == 19 && !anyChanged(); }));
    // enter starts the procedure; the wait on procStep ensures it is really running before the
    // second attempt.
    enter(kTxf);  // a procedure
    ASSERT_TRUE(tickUntil([&] { return procStep() != 0; }));
    EXPECT_FALSE(core.StartRestore(backup));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(radio.cloneWrites(), 0);
}

TEST_F(BackupFlow, ABackupOfAnotherSubCodeIsRefused) {
    ASSERT_TRUE(connect());
    // The same radio's backup, but as a transceiver with sub code 00 00 would have answered.
    BackupRecord other = *core.backups.Load(newest()).record;
    // Bytes 5 and 6 of the stored answer are zeroed, then the identity is rebuilt from the answer
    // so that its key and sub code agree with the changed bytes.
    other.identity.answer[5] = '\x00';
    other.identity.answer[6] = '\x00';
    other.identity = BackupIdentity::FromAnswer(other.identity.answer);
    // A different image, so a restore that went ahead anyway would show in the radio.
    other.image = RandomImage(3);
    const std::string name = BackupFileName(other.identity, other.utcSeconds);
    backups.files[name] = FormatBackupFile(other);
    // The file itself passes loading, so the refusal must come from comparing sub codes, not from
    // checking the file.
    ASSERT_TRUE(core.backups.Load(name).usable());

    EXPECT_FALSE(core.StartRestore(name));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Cannot restore this backup.\r\n\r\nIt was made of a transceiver with model code "
              "2601 and sub code 0000; the transceiver connected has model code 2601 and sub code "
              "0100.");
    EXPECT_FALSE(core.RestoreRunning());
    // A hundred ticks show that nothing starts later: no clone write and no result notice.
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(radio.cloneWrites(), 0);
    EXPECT_TRUE(SameImage(radio.image(), velka::builtInImage()));
    EXPECT_TRUE(rig.RigVelkaProp_EditEnabled());
    EXPECT_TRUE(results.empty());
}

// name also serves as the test's name; spoil turns a good file's text into a bad one; reason is
// what the message must show after the file name and ": ".
struct UnfitFile {
    const char* name;
    std::function<std::string(const std::string&)> spoil;
    const char* reason;
};

class UnfitBackupFlow : public BackupFlow, public ::testing::WithParamInterface<UnfitFile> {};

// A file that is not exactly a backup of this radio never reaches it.
TEST_P(UnfitBackupFlow, IsRefusedWithItsReasonAndNothingIsWritten) {
    // otherMemory(5) leaves the radio with memory other than the spoiled file would bring, so any
    // write would show in the image check.
    ASSERT_TRUE(connect());
    const std::string present = otherMemory(5);
    const std::string name = backups.backups().front();
    // The first file the fake folder lists is replaced in place under the same name, so only its
    // contents have changed.
    backups.files[name] = GetParam().spoil(backups.files[name]);

    EXPECT_FALSE(core.StartRestore(name));
    ASSERT_EQ(messages.size(), 1u);
    // The message is the fixed opening, a blank line, then "name: reason".
    EXPECT_EQ(messages[0], "Cannot restore this backup.\r\n\r\n" + name + ": " + GetParam().reason);
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(radio.cloneWrites(), 0);
    EXPECT_TRUE(SameImage(radio.image(), present));
    EXPECT_TRUE(rig.RigVelkaProp_EditEnabled());
}

// The truncated case drops 16 bytes, giving 1664 - 16 = 1648. The oversized case adds 16, giving
// 1664 + 16 = 1680 after the header.
INSTANTIATE_TEST_SUITE_P(
    Rig, UnfitBackupFlow,
    ::testing::Values(
        UnfitFile{"Truncated", [](const std::string& f) { return f.substr(0, f.size() - 16); },
                  "truncated: 1648 of 1664 image bytes"},
        UnfitFile{"Oversized", [](const std::string& f) { return f + std::string(16, '\xFF'); },
                  "oversized: 1680 bytes after the header, 1664 expected"},
        UnfitFile{"Foreign", [](const std::string&) { return velka::builtInImage(); },
                  "not a backup file of this program"},
        UnfitFile{"Corrupt",
                  [](const std::string& f) {
                      // The byte 1000 from the end lies inside the last 1664 bytes, which the
                      // truncation counts show are image bytes. Adding one to it leaves the size
                      // right but the checksum wrong.
                      std::string g = f;
                      g[g.size() - 1000] = static_cast<char>(g[g.size() - 1000] + 1);
                      return g;
                  },
                  "the checksum does not match the image"},
        UnfitFile{"AnotherModel",
                  [](const std::string& f) {
                      std::string g = f;
                      // find assumes both texts are present in the file. Each gets its last
                      // character set to '7', so the two fields still agree and the refusal reason
                      // is the model, shown as 2701.
                      for (const std::string from : {"model: 26", "identification: EFEEE126"}) {
                          std::string to = from;
                          to[to.size() - 1] = '7';
                          g.replace(g.find(from), from.size(), to);
                      }
                      return g;
                  },
                  "a backup of another transceiver model (2701)"}),
    [](const auto& p) { return std::string(p.param.name); });

// With WriteFail on, the radio refuses the clone write. The only result must be Failed, and the
// message must name the backup made of the memory before the restore.
TEST_F(BackupFlow, WriteFailIsTheCloneWritesMessageAndNeverASuccess) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    const std::string present = otherMemory(9);
    // The backup the failure message must name: the radio's memory from just before the restore.
    const std::string presentBackup = newest();
    radio.fault(velka::Fault::WriteFail, true);
    ASSERT_TRUE(restore(backup));

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kCannotWrite +
                               "\r\n\r\nThe restore did not complete: the transceiver may hold "
                               "part of the backup. Its memory from before the restore is kept in "
                               "the backup " +
                               presentBackup + ". Connect, then restore again.");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::Failed);
    EXPECT_TRUE(idleAndClosed());
    EXPECT_TRUE(SameImage(radio.image(), present)) << "the radio refused the write";
    // More ticks bring no second message or result, so the failure is told once.
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(results.size(), 1u);

    // Connect reads what the radio holds, not what was to be written.
    radio.fault(velka::Fault::WriteFail, false);
    // After the fault is cleared, Connect reads the unchanged present memory, not the image that
    // was to be written.
    ASSERT_TRUE(reconnect());
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), present));
}

// One case of the line being cut at a given point of the restore.
struct LostLine {
    const char* name;
    CutPoint point;
    int occurrence;  // counted from the restore's start: its first read is the present memory
    bool written;    // the radio holds the backup once the line is back
};

class LineLostDuringRestore : public BackupFlow, public ::testing::WithParamInterface<LostLine> {};

// Each case ends with one box that starts with the port message and ends with the not-complete
// sentence. The same backup is then restored fully after a reconnect.
TEST_P(LineLostDuringRestore, EndsWithThePortMessageAndASecondRestoreCompletes) {
    const LostLine& c = GetParam();
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    const std::string present = otherMemory(11);
    const std::string presentBackup = newest();
    // The cut fires at the given occurrence of the point, counted from the start of the restore.
    radio.cutAt(c.point, c.occurrence);
    // Ticks keep running while the box is open, yet the result must come only after the box
    // closes.
    nestedTicks = 5;  // the timer goes on behind the box
    ASSERT_TRUE(restore(backup));
    EXPECT_EQ(reportedUnderABox, 0) << "the end is told once the message is closed";

    ASSERT_TRUE(radio.lastCut().has_value()) << "the line was never cut";
    EXPECT_EQ(radio.lastCut()->point, c.point);
    // One box: the lost line, and that the radio may hold part of the backup.
    const std::string notComplete =
        "The restore did not complete: the transceiver may hold part of the backup. Its memory "
        "from before the restore is kept in the backup " +
        presentBackup + ". Connect, then restore again.";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(kCannotAccess, 0), 0u) << messages[0];
    EXPECT_TRUE(messages[0].ends_with("\r\n\r\n" + notComplete)) << messages[0];
    EXPECT_EQ(details[0], std::string("COM1: ") + frmCom::kDisconnected);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::Failed);
    EXPECT_EQ(results[0].text, notComplete);
    EXPECT_TRUE(idleAndClosed());
    // A cut in the verifying read comes after the write, so the radio holds the backup; a cut in
    // the write leaves the present memory.
    const std::string held = c.written ? velka::builtInImage() : present;
    EXPECT_TRUE(SameImage(radio.image(), held));

    // Connect reads whatever the radio holds; the restore can then be made again.
    ASSERT_TRUE(reconnect()) << messages.back();
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), held));
    ASSERT_TRUE(restore(backup));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].outcome, RestoreResult::Outcome::Restored);
    EXPECT_TRUE(SameImage(radio.image(), velka::builtInImage()));
    // The second restore adds a result but no message.
    EXPECT_EQ(messages.size(), 1u);
}

// Occurrence 2 of Read is the verifying read, because occurrence 1 is the read of the present
// memory before the write.
INSTANTIATE_TEST_SUITE_P(Rig, LineLostDuringRestore,
                         ::testing::Values(LostLine{"InTheWrite", CutPoint::Write, 1, false},
                                           LostLine{"InTheVerifyingRead", CutPoint::Read, 2, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BackupFlow, ConnectDuringTheVerifyingReadSaysTheRestoreDidNotComplete) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    otherMemory(17);
    const std::string presentBackup = newest();
    ASSERT_TRUE(core.StartRestore(backup));
    // Ticks, with a larger limit of 4000, until the restore is in its Verify state.
    ASSERT_TRUE(tickUntil(
        [&] { return RigVelkaTestAccess::restoreState(rig) == RestoreOperation::State::Verify; },
        4000));
    // A Connect during the verifying read must report that the restore did not complete, naming
    // the backup of the earlier memory.
    rig.RigOpFunc_ClickCmd00(0);
    ASSERT_TRUE(tickUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0],
              "The restore did not complete: the transceiver may hold part of the backup. Its "
              "memory from before the restore is kept in the backup " +
                  presentBackup + ". Connect, then restore again.");
    // A Connect once the radio has finished sending reads what it holds.
    ASSERT_TRUE(tickUntil([&] { return state() == 0 || (state() == 19 && !anyChanged()); }));
    // The program's copy then equals whatever the radio holds.
    ASSERT_TRUE(reconnect());
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), radio.image()));
}

TEST_F(BackupFlow, ALineLostBeforeTheWriteLeavesTheRadioUnchanged) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    const std::string present = otherMemory(13);
    // Cuts the restore's first read, of the present memory, so the restore ends before any write
    // and reports that the memory is unchanged.
    radio.cutAt(CutPoint::Read, 1);
    ASSERT_TRUE(restore(backup));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(kCannotAccess, 0), 0u) << messages[0];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::Failed);
    EXPECT_EQ(results[0].text,
              "The restore was stopped before anything was written. The transceiver's memory is "
              "unchanged.");
    EXPECT_EQ(radio.cloneWrites(), 0);
    EXPECT_TRUE(SameImage(radio.image(), present));
    EXPECT_TRUE(idleAndClosed());
    ASSERT_TRUE(reconnect());
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), present));
}

TEST_F(BackupFlow, AVerifyingReadThatDiffersListsTheAddressesAndNeverSucceeds) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    otherMemory(17);
    // The radio keeps two bytes of the write wrongly.
    afterPoll = [this] {
        // Only after the first clone write and while byte 79 still reads 210 (the backup's value):
        // byte 79 is cleared and bit 0x40 of byte 1000 is flipped. Clearing byte 79 stops the
        // change from being made again.
        if (radio.cloneWrites() == 1 && radio.imageByte(79) == 210) {
            std::string image = radio.image();
            image[79] = '\x00';
            image[1000] = static_cast<char>(image[1000] ^ 0x40);
            radio.image(image);
        }
    };
    nestedTicks = 5;
    ASSERT_TRUE(restore(backup));

    EXPECT_EQ(reportedUnderABox, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::Mismatch);
    // The differing addresses are listed in ascending order, and the message shows them as "79,
    // 1000".
    EXPECT_EQ(results[0].differing, (std::vector<int32_t>{79, 1000}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "The transceiver's memory does not match the backup after the restore.\r\n\r\n"
              "Differing addresses: 79, 1000\r\n\r\nConnect again to read what the transceiver "
              "holds.");
    EXPECT_TRUE(idleAndClosed());
    const std::string held = radio.image();
    ASSERT_TRUE(reconnect());
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), held));
    // The reconnect reads the wrong byte back, which shows that Connect takes the radio's memory
    // as it is.
    EXPECT_EQ(core.radio.eepImage.ReadByte(79), 0);
}

TEST_F(BackupFlow, AFolderThatCannotBeWrittenIsToldAtEveryConnectAndAdjustingGoesOn) {
    // Every backup write fails with this text. Reading and adjusting must still go on, with one
    // message per Connect.
    backups.failWrites = "Permission denied";
    nestedTicks = 5;  // the box stays open for a while, the timer going on behind it
    ASSERT_TRUE(connect());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot save the backup of the transceiver's memory.");
    EXPECT_EQ(details[0], "/data/calvexadj/backups: Permission denied");
    EXPECT_TRUE(
        SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), velka::builtInImage()));

    console.UpDown(kPowerHi, +2);
    // Adjusting goes on without a backup: +2 from 210 reaches image byte 79 as 212.
    ASSERT_TRUE(tickUntil([&] { return radio.imageByte(79) == 212; }));
    ASSERT_TRUE(reconnect());
    // A second read without a backup is told again, once (never once per tick).
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_TRUE(backups.backups().empty());
    EXPECT_EQ(backups.writes, 2);
}

TEST_F(BackupFlow, NothingIsWrittenWhenThePresentMemoryCannotBeKeptFirst) {
    ASSERT_TRUE(connect());
    const std::string backup = newest();
    otherMemory(19);
    // Adjusted since the last read: the present memory has no backup yet.
    console.UpDown(kPowerHi, +1);
    // The change made since the last read means the present memory matches no backup, so the
    // restore must save one first.
    ASSERT_TRUE(tickUntil([&] { return state() == 19 && !anyChanged(); }));
    const std::string present = radio.image();
    // That save fails. Two messages follow (the save failure, then "not started") with a
    // NotStarted result and no clone write.
    backups.failWrites = "No space left on device";
    ASSERT_TRUE(restore(backup));

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreResult::Outcome::NotStarted);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Cannot save the backup of the transceiver's memory.");
    EXPECT_EQ(messages[1],
              "The restore was not started.\r\n\r\nThe transceiver's present memory could not be "
              "saved first. Nothing was written.");
    EXPECT_EQ(radio.cloneWrites(), 0);
    EXPECT_TRUE(SameImage(radio.image(), present));
    // The console goes on with the memory just read.
    ASSERT_TRUE(tickUntil([&] { return state() == 19 && !anyChanged(); }));
    // The program's copy still holds the memory just read, so the console goes on adjusting from
    // it.
    EXPECT_TRUE(SameImage(core.radio.eepImage.ReadBlock(0, kBackupImageSize), present));
}

}  // namespace
}  // namespace calvex

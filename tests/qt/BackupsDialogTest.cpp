// File menu: the image saved as a file, the backups listed by what made them, compared with the
// program's image or with each other (with no radio connected too), the comparison copied and
// saved, and a confirmed restore, from the folder or from a file elsewhere, that leaves the radio
// holding the backup; the window closed while a restore runs.
#include "shell/qt/BackupsDialog.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DesktopBench.h"
#include "memory/IdentityAnswer.h"
#include "memory/MemoryBackupStore.h"
#include "memory/VelkaMemory.h"
#include "shell/qt/ReportWindow.h"

namespace calvex {
namespace {

using testing::Desktop;
using testing::FakeUtcClock;
using testing::IdentityAnswer;
using testing::MemoryBackupStore;
using testing::TempDir;

using Rows = std::vector<std::vector<std::string>>;

constexpr int64_t kDay = 86400;

// The technician's clock for these tests: Central European time, an hour ahead of UTC in
// winter and two in summer.
class LocalZone {
  public:
    // Remembers any TZ already set, then sets the new zone and calls tzset so that later
    // local-time conversions in this process use it at once. The string is a POSIX TZ rule: one
    // hour east of UTC, with summer time from the last Sunday of March to the last Sunday of
    // October at 03:00.
    explicit LocalZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts the environment back as it was: the old TZ value if there was one, otherwise no TZ at
    // all. tzset is then called again so that no later test runs in this zone.
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Copying is deleted because each copy would restore TZ when it is destroyed, and the second
    // restore would undo the first.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

  private:
    // Left empty when TZ was unset on entry, so the destructor unsets it again instead of setting
    // it to an empty value.
    std::optional<std::string> old_;
};

// The desktop with its backups in memory.
class BackupsDesktop : public ::testing::Test {
  protected:
    // The store and the clock are handed over before d.start(), so every backup from start on goes
    // into the in-memory store and is stamped with the fake clock's time.
    void SetUp() override {
        d.core.backups.UseStore(store);
        d.core.backups.UseClock(utc);
        ASSERT_NO_FATAL_FAILURE(d.start());
    }
    // Connect keeps the one backup the tests compare with.
    void connect() {
        // Connect makes exactly one backup, the memory read at Connect. Its name is kept for the
        // tests that compare with it or restore it. A test that never calls this leaves kept
        // empty.
        ASSERT_NO_FATAL_FAILURE(d.connect());
        ASSERT_EQ(store.backups().size(), 1u);
        kept = store.backups().front();
    }

    // The line index found by title is also the console's item index. Titles are given as the list
    // pads them, for example "       SQL".
    int16_t value(const std::string& title) const {
        return d.core.console.Value(static_cast<int16_t>(d.line(title)));
    }
    // The line's text as the list widget shows it. The restore test uses it to check that the
    // display comes back to what it showed before the values were raised.
    std::string text(const std::string& title) const {
        return d.window.consoleList()->item(d.line(title))->text().toStdString();
    }
    // Shift+Right on each line, then waits until the radio has them all.
    void raise(const std::vector<std::string>& titles) {
        ConsoleListWidget* list = d.window.consoleList();
        // Key clicks only reach the list once it has focus, so the test waits up to 5 s for focus
        // before pressing any key.
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
        for (const std::string& title : titles) {
            // A title that is not in the list fails here with its name, instead of moving row -1.
            ASSERT_GE(d.line(title), 0) << title;
            list->setCurrentRow(d.line(title));
            // Each Shift+Right raises the line's value. The comparison test below reads this as 5
            // more, for example Power(Hi) from p to p+5.
            QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
        }
        // The value is only in the radio once the desktop is idle again after the writes. Reading
        // d.radio.image() before that would give the old memory.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.idleAfterConnect(); }, 10000));
    }
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions that
    // return void. The caller must check the result for nullptr.
    BackupsDialog* open(QAction* action) {
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        BackupsDialog* dialog = d.window.backupsDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    // Closes the window's dialog and waits until it is gone.
    void close(BackupsDialog* dialog) {
        // close() only asks the dialog to close. The window's pointer clears later, so the test
        // polls for up to 5 s until it reads null.
        dialog->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.backupsDialog() == nullptr; }, 5000));
    }
    // The item is scrolled into view first, because visualItemRect gives an empty rect for a row
    // outside the viewport. A real mouse click at its centre runs the dialog's own selection
    // handling.
    static void select(BackupsDialog& dialog, int row) {
        QTreeWidget* list = dialog.backupList();
        QTreeWidgetItem* item = list->topLevelItem(row);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }
    // Linear search on the file column. Returns -1 when no row has that name, which the tests
    // assert against before they select.
    static int rowOf(const BackupsDialog& dialog, const std::string& name) {
        QTreeWidget* list = dialog.backupList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(BackupsDialog::kFileColumn).toStdString() == name)
                return i;
        }
        return -1;
    }
    // Chooses the backup name to compare with, as the technician picks it from the list.
    static void compareWith(BackupsDialog& dialog, const std::string& name) {
        // findData matches the item data, which is the backup's file name, not the text shown in
        // the box. An index of -1 fails with the name.
        QComboBox* box = dialog.compareWith();
        const int index = box->findData(QString::fromStdString(name));
        ASSERT_GE(index, 0) << name;
        box->setCurrentIndex(index);
    }
    // Each line: time, what made it, radio, file, and whether it looks and acts as any line.
    static Rows listed(const BackupsDialog& dialog) {
        // One row per top-level item, in list order, plus a fifth field: "plain" or "pale".
        Rows rows;
        QTreeWidget* list = dialog.backupList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            // testFlags needs both flags, so a row that is disabled or cannot be selected is
            // "pale". A foreground colour set in any column also makes it pale. The expected
            // "plain" on an unusable file therefore means it is not greyed out.
            bool plain = item->flags().testFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            for (int col = 0; col < list->columnCount(); ++col)
                plain = plain && !item->data(col, Qt::ForegroundRole).isValid();
            rows.push_back({item->text(BackupsDialog::kTimeColumn).toStdString(),
                            item->text(BackupsDialog::kMadeColumn).toStdString(),
                            item->text(BackupsDialog::kRadioColumn).toStdString(),
                            item->text(BackupsDialog::kFileColumn).toStdString(),
                            plain ? "plain" : "pale"});
        }
        return rows;
    }
    // The rows under the group whose heading begins with heading.
    static Rows group(const BackupsDialog& dialog, const std::string& heading) {
        // Only the first three columns are taken (item, left value, right value). The Addresses
        // column is left out. Rows of every group whose heading matches are joined in order.
        Rows rows;
        QTreeWidget* tree = dialog.differences();
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem* top = tree->topLevelItem(g);
            // rfind(heading, 0) can only match at position 0, so this is a prefix test. "Other
            // parts" therefore matches "Other parts of the memory (2)".
            if (top->text(0).toStdString().rfind(heading, 0) != 0) continue;
            for (int i = 0; i < top->childCount(); ++i) {
                const QTreeWidgetItem* row = top->child(i);
                rows.push_back({row->text(0).toStdString(), row->text(1).toStdString(),
                                row->text(2).toStdString()});
            }
        }
        return rows;
    }
    // The comparison as shown, the header first: each row with its group's heading (its count
    // left off) before the item's four columns.
    static Rows shownTable(const BackupsDialog& dialog) {
        QTreeWidget* tree = dialog.differences();
        // The header row starts with the word "Group", followed by each header text of the
        // differences tree.
        Rows rows{{"Group"}};
        for (int col = 0; col < tree->columnCount(); ++col)
            rows.front().push_back(tree->headerItem()->text(col).toStdString());
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            const QTreeWidgetItem* top = tree->topLevelItem(g);
            const std::string heading = top->text(0).toStdString();
            for (int i = 0; i < top->childCount(); ++i) {
                // The heading is cut at its last " (", so "Adjustment items (1 changed)" becomes
                // "Adjustment items". A heading with no " (" gives npos, and substr keeps the
                // whole heading.
                std::vector<std::string> row{heading.substr(0, heading.rfind(" ("))};
                for (int col = 0; col < tree->columnCount(); ++col)
                    row.push_back(top->child(i)->text(col).toStdString());
                rows.push_back(row);
            }
        }
        return rows;
    }
    // Loads the Connect backup again from the keeper. It dereferences the record without a check,
    // so it needs a connect() that stored a usable file.
    BackupRecord keptRecord() const { return *d.core.backups.Load(kept).record; }
    // Writes record into the folder as the keeper names it; the name.
    std::string put(const BackupRecord& record) {
        // The name comes only from the identity and the time. A second record of the same radio at
        // the same second replaces the first one in the store.
        std::string name = BackupFileName(record.identity, record.utcSeconds);
        store.files[name] = FormatBackupFile(record);
        return name;
    }
    // A record of the simulated radio's memory (or another unit's), read at Connect.
    BackupRecord record(int64_t utcSeconds, const std::string& image,
                        const std::string& answer = IdentityAnswer("20417735")) const {
        // Uses the simulated radio's serial by default. The origin is left at its default, which
        // the tests below see listed as "Read at Connect".
        return {BackupIdentity::FromAnswer(answer), utcSeconds, "Calvex ADJ Rev.1.0", image};
    }

    // Declared first, so TZ is set before the desktop is built and restored only after the desktop
    // is destroyed. Members are destroyed in reverse order.
    LocalZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    // The store and the clock are declared before d, so they are built before it and destroyed
    // after it.
    MemoryBackupStore store;
    FakeUtcClock utc;
    Desktop d;
    std::string kept;
};

TEST_F(BackupsDesktop, FileMenuFollowsTheConnection) {
    // Each action with the enabled state expected before Connect (idle) and once connected.
    struct Entry {
        const char* name;
        QAction* action;
        bool idle;
        bool connected;
    };
    const std::vector<Entry> entries = {
        {"save image", d.window.saveImageAction(), false, true},
        {"backups folder", d.window.backupsFolderAction(), true, true},
        {"compare", d.window.compareAction(), true, true},
        {"restore", d.window.restoreAction(), false, true},
        {"restore from file", d.window.restoreFileAction(), false, true},
        {"service report", d.window.reportAction(), true, true},
    };
    // Waits for at least one tick so the actions are read after the desktop has run, not straight
    // after construction.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.ticks > 0; }, 5000));
    for (const Entry& e : entries)
        EXPECT_EQ(e.action->isEnabled(), e.idle) << e.name << " before Connect";
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const Entry& e : entries)
        EXPECT_EQ(e.action->isEnabled(), e.connected) << e.name << " connected";
    // The first menu of the bar is File. Its last entry must be Exit; the & marks the mnemonic.
    const QList<QAction*> file = d.window.menuBar()->actions().front()->menu()->actions();
    EXPECT_EQ(file.back()->text().toStdString(), "E&xit");
}

// Each file by what its header says made it, at the technician's time with UTC beside it; a
// file that cannot be used reads as any other line, with its reason.
TEST_F(BackupsDesktop, ListsEveryFileByWhatMadeItInLocalTimeWithUtc) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Copies the Connect backup and changes only what made it and when. The image stays the same
    // as the program's.
    const auto made = [&](BackupOrigin origin, int64_t ago) {
        BackupRecord r = keptRecord();
        r.origin = origin;
        r.utcSeconds = utc.now - ago;
        return put(r);
    };
    // The fake clock's now shows as 2024-05-01 12:00:00 UTC, which is 14:00 in summer time. 120 s
    // back gives 13:58 local and 11:58 UTC.
    const std::string check = made(BackupOrigin::RestoreCheck, 120);
    // 12 h 30 min back gives 2024-04-30 23:30 UTC. Local time is already 01:30 on May 1, so the
    // UTC part carries its own date.
    const std::string before = made(BackupOrigin::BeforeRestore, 12 * 3600 + 1800);
    // 150 days back falls in winter time: 2023-12-03 12:00 UTC shows as 13:00 local, an offset of
    // one hour instead of two.
    const std::string byHand = made(BackupOrigin::ByHand, 150 * kDay);
    BackupRecord otherUnit = keptRecord();
    otherUnit.identity = BackupIdentity::FromAnswer(IdentityAnswer("99999999"));
    const std::string other = put(otherUnit);
    // Flipping the low bit of the last byte spoils the file's checksum. Its name is set a minute
    // earlier so it does not replace kept.
    std::string corrupt = store.files[kept];
    corrupt.back() = static_cast<char>(corrupt.back() ^ 1);
    const std::string corruptName = BackupFileName(keptRecord().identity, utc.now - 60);
    store.files[corruptName] = corrupt;

    BackupsDialog* dialog = open(d.window.compareAction());
    ASSERT_NE(dialog, nullptr);
    const std::string checksum = "the checksum does not match the image";
    // The connected radio's backups come first, newest first, then the other unit's. The unusable
    // file comes last, with empty time and radio columns and its reason in place of what made it.
    EXPECT_EQ(
        listed(*dialog),
        (Rows{{"2024-05-01 14:00:00 (12:00:00 UTC)", "Read at Connect", "20417735 (connected)",
               kept, "plain"},
              {"2024-05-01 13:58:00 (11:58:00 UTC)", "Read back after a restore",
               "20417735 (connected)", check, "plain"},
              {"2024-05-01 01:30:00 (2024-04-30 23:30:00 UTC)", "Read before a restore",
               "20417735 (connected)", before, "plain"},
              {"2023-12-03 13:00:00 (12:00:00 UTC)", "Saved by hand (program's image)",
               "20417735 (connected)", byHand, "plain"},
              {"2024-05-01 14:00:00 (12:00:00 UTC)", "Read at Connect", "99999999", other, "plain"},
              {"", "Unusable: " + checksum, "", corruptName, "plain"}}));

    QTreeWidgetItem* unusable = dialog->backupList()->topLevelItem(5);
    // The reason is also the tooltip of every column, so it can be seen wherever the row is
    // pointed at.
    for (int col = 0; col < dialog->backupList()->columnCount(); ++col)
        EXPECT_EQ(unusable->toolTip(col).toStdString(), checksum) << "column " << col;
    // Selecting the unusable row leaves no comparison, and nothing can be copied.
    select(*dialog, 5);
    EXPECT_EQ(dialog->selectedName(), corruptName);
    EXPECT_EQ(dialog->detailLabel()->text().toStdString(),
              corruptName + " cannot be used: " + checksum);
    EXPECT_EQ(dialog->differences()->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->copyButton()->isEnabled());

    // The hand-saved row's image is the kept one, and nothing was raised, so it matches the
    // program's memory.
    select(*dialog, 3);
    EXPECT_EQ(dialog->summaryLabel()->text().toStdString(),
              "The backup (Saved by hand (program's image), 2023-12-03 13:00:00 (12:00:00 UTC)) "
              "holds the same memory as the program.");
    // The other unit's row gives its model code, sub code and serial in the detail label.
    select(*dialog, 4);
    EXPECT_NE(dialog->detailLabel()->text().toStdString().find(
                  "Transceiver model code 2601, sub code 0100, serial 99999999."),
              std::string::npos)
        << dialog->detailLabel()->text().toStdString();
    dialog->close();
}

// Two radios whose serials differ only in punctuation: only the one connected is marked, though
// both show the same serial.
TEST_F(BackupsDesktop, TheConnectedMarkIsTheConnectedRadiosAlone) {
    // The connected radio has serial "2041-773" and the other backup "2041/773". Both are shown as
    // "2041_773", so only the identity, not the text shown, can tell the rows apart.
    d.radio.serial("2041-773");
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::string other =
        put(record(utc.now - kDay, keptRecord().image, IdentityAnswer("2041/773")));
    BackupsDialog* dialog = open(d.window.compareAction());
    ASSERT_NE(dialog, nullptr);
    const Rows rows = listed(*dialog);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "2041_773 (connected)");
    EXPECT_EQ(rows[0][3], kept);
    EXPECT_EQ(rows[1][2], "2041_773");
    EXPECT_EQ(rows[1][3], other);
    dialog->close();
}

// A folder that cannot be listed is told, never shown as a part of its files.
TEST_F(BackupsDesktop, AFolderThatCannotBeListedIsToldNotShownInPart) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Every listing of the store now fails with this text.
    store.failList = "Permission denied";
    BackupsDialog* dialog = open(d.window.compareAction());
    ASSERT_NE(dialog, nullptr);
    // The list stays empty instead of showing whatever part could be read. The summary and the
    // problem box give the folder and the reason.
    EXPECT_EQ(dialog->backupList()->topLevelItemCount(), 0);
    const std::string told =
        "Cannot list the backups folder.\n\n/data/calvexadj/backups: Permission denied";
    EXPECT_EQ(dialog->summaryLabel()->text().toStdString(), told);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->problemBox() != nullptr; }, 5000));
    EXPECT_EQ(dialog->problemBox()->text().toStdString(), told);
    dialog->problemBox()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->problemBox() == nullptr; }, 5000));

    // With the failure cleared, Refresh lists the folder again: kept is back at row 0, and no box
    // is opened.
    store.failList.clear();
    dialog->Refresh();
    EXPECT_EQ(rowOf(*dialog, kept), 0);
    EXPECT_EQ(dialog->problemBox(), nullptr);
    dialog->close();
}

TEST_F(BackupsDesktop, ComparisonListsTheTwoItemsChangedWithBothValues) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Values read before the raise. The comparison below expects each to be 5 higher in the
    // program.
    const int16_t power = value(" Power(Hi)");
    const int16_t sql = value("       SQL");
    ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)", "       SQL"}));

    BackupsDialog* dialog = open(d.window.compareAction());
    ASSERT_NE(dialog, nullptr);
    // In compare mode the restore button is not shown at all.
    EXPECT_FALSE(dialog->restoreButton()->isVisible());
    // Row 0 is the Connect backup, compared with the program's image by default: backup on the
    // left, program on the right.
    select(*dialog, 0);
    EXPECT_EQ(group(*dialog, "Adjustment items"),
              (Rows{{"Power(Hi)", std::to_string(power), std::to_string(power + 5)},
                    {"SQL", std::to_string(sql), std::to_string(sql + 5)}}));
    // Only the two raised items changed, so the group of other memory has no rows.
    EXPECT_EQ(group(*dialog, "Other parts"), Rows{});
    dialog->close();
}

TEST_F(BackupsDesktop, RestoreAsksFirstAndOnYesTheRadioHoldsTheBackup) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const int16_t power = value(" Power(Hi)");
    const int16_t sql = value("       SQL");
    // Texts captured before the raise, to check that the display comes back to them after the
    // restore.
    const std::vector<std::string> shown = {text(" Power(Hi)"), text("       SQL")};
    ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)", "       SQL"}));
    ASSERT_NE((std::vector<std::string>{text(" Power(Hi)"), text("       SQL")}), shown);
    const std::string changed = d.radio.image();
    // The raise must have reached the radio, otherwise restoring would change nothing and the test
    // would prove nothing.
    ASSERT_NE(changed, keptRecord().image);

    BackupsDialog* dialog = open(d.window.restoreAction());
    ASSERT_NE(dialog, nullptr);
    select(*dialog, 0);
    ASSERT_TRUE(dialog->restoreButton()->isEnabled());

    QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmBox() != nullptr; }, 5000));
    // The question counts what differs between the radio and the backup: the two raised items and
    // no other bytes.
    EXPECT_EQ(dialog->confirmBox()->text().toStdString(),
              "Write 2 changed items and 0 other bytes to the radio?");
    // No must leave everything as it was: no restore, the dialog still open, the radio still
    // holding the raised values.
    QTest::mouseClick(dialog->confirmBox()->button(QMessageBox::No), Qt::LeftButton);
    EXPECT_FALSE(d.core.RestoreRunning());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(d.radio.image(), changed);

    QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmBox() != nullptr; }, 5000));
    // Yes starts the restore at once and closes the dialog.
    QTest::mouseClick(dialog->confirmBox()->button(QMessageBox::Yes), Qt::LeftButton);
    EXPECT_TRUE(d.core.RestoreRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.backupsDialog() == nullptr; }, 5000));
    d.window.task();
    // While the restore runs, Compare and Restore cannot be opened.
    EXPECT_FALSE(d.window.compareAction()->isEnabled());
    EXPECT_FALSE(d.window.restoreAction()->isEnabled());

    // The restored box appears at the end of the restore, allowing up to 60 s. The radio then
    // holds the Connect backup's image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.restoredBox() != nullptr; }, 60000));
    EXPECT_EQ(d.radio.image(), keptRecord().image);
    // After the restore the program reads the radio again. Once it is idle, both values and their
    // texts are back to what they were before the raise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.idleAfterConnect(); }, 30000));
    EXPECT_EQ(value(" Power(Hi)"), power);
    EXPECT_EQ(value("       SQL"), sql);
    EXPECT_EQ((std::vector<std::string>{text(" Power(Hi)"), text("       SQL")}), shown);
    d.window.restoredBox()->close();
}

// What the radio must hold after a case. Uncertain checks nothing of the image.
enum class Held { AsBefore, TheBackup, Uncertain };

struct CloseCase {
    const char* name;
    bool writing;        // closed once the restore writes, else during its read before the write
    const char* answer;  // the button pressed; none when nothing is asked
    bool answerAfterTheEnd;  // the restore runs to its end behind the open question first
    bool lineLost;           // the line goes after the answer
    bool closes;
    // Which image the radio must hold at the end, compared against the image taken after the raise
    // or against the backup.
    Held held;
    const char* journaled;  // the journal's restore line, after its time and file
};

// gtest prints a parameter with PrintTo, so failure messages show the case's name instead of its
// raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDuringRestore : public BackupsDesktop, public ::testing::WithParamInterface<CloseCase> {
  protected:
    // The restore line the journal holds on the disk.
    std::string journaledRestore() {
        // Loads the current visit's journal. It gives "(none)" when the journal cannot be loaded
        // or holds no restore.
        const auto load = d.core.journal.Load(d.core.CurrentVisit()->journal);
        if (!load.record || load.record->restores.empty()) return "(none)";
        const std::string& line = load.record->restores.back();
        // Keeps the text after "<kept>: ", for example "... <kept>: written and verified" gives
        // "written and verified". If the name is not found, the whole line is returned.
        const std::size_t file = line.find(kept + ": ");
        return file == std::string::npos ? line : line.substr(file + kept.size() + 2);
    }
};

// The window is closed while a restore runs. Before the write the restore stops, nothing
// written; from the write on the window asks, the restore going on behind the question, and
// closes after the restore's end, at once with the restore stopped, or not at all. The journal
// keeps how the restore ended, and what the radio may hold.
TEST_P(CloseDuringRestore, AsksOnceItWritesAndTheJournalKeepsTheEnd) {
    const CloseCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connect());
    // Power(Hi) is raised so the backup differs from the radio and the restore has something to
    // write.
    ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)"}));
    const std::string before = d.radio.image();
    // With d.timSolid stopped, the loop below moves the desktop only through d.tick(), so it can
    // stop in the exact phase the case needs. It is started again once the question is up.
    d.timSolid.stop();
    ASSERT_TRUE(d.core.StartRestore(kept));
    const auto inPhase = [&] {
        return c.writing ? d.core.rig.RigVelkaProp_RestoreWriting()
                         : RigVelkaTestAccess::restoreState(d.core.rig) ==
                               RestoreOperation::State::ReadBefore;
    };
    // At most 1000 ticks. Either the restore is writing, or it is still in its read before the
    // write.
    for (int i = 0; i < 1000 && !inPhase(); ++i)
        d.tick();
    ASSERT_TRUE(inPhase());
    QSignalSpy unloaded(&d.window, &frmMain::unloaded);

    // close() is accepted only when nothing is asked. That is the read-before case, where the
    // restore stops and nothing has been written. While writing, the window asks and refuses the
    // close.
    EXPECT_EQ(d.window.close(), c.answer == nullptr);
    if (c.answer != nullptr) {
        QMessageBox* question = d.window.closeBox();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(d.window.isVisible());
        EXPECT_EQ(question->text().toStdString(),
                  "A restore is writing the transceiver. Closed now, the transceiver may hold only "
                  "part of the backup.");
        // The default button is the one that lets the write finish.
        EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("&Close when it ends"));
        d.timSolid.start();
        if (c.answerAfterTheEnd) {
            // For KeepOpen the restore runs to its end first. The question must still be open when
            // that happens.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d.core.RestoreRunning(); }, 60000));
            ASSERT_EQ(d.window.closeBox(), question) << "the question stays until answered";
        }
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* b : question->buttons()) {
            // Buttons are matched on their text without the mnemonic, so "&Close when it ends"
            // matches "Close when it ends".
            if (b->text().remove(QLatin1Char('&')) == QLatin1String(c.answer)) answer = b;
        }
        ASSERT_NE(answer, nullptr) << c.answer;
        QTest::mouseClick(answer, Qt::LeftButton);
        // The device is lost just after the answer, while the restore is still writing.
        if (c.lineLost) d.port.loseDevice("Input/output error");
        if (std::string(c.answer) == "Close when it ends") {
            // A second close while waiting is refused, and no second question is asked.
            EXPECT_FALSE(d.window.close());
            EXPECT_EQ(d.window.closeBox(), nullptr) << "asked once";
        }
    }
    if (c.lineLost) {
        // What went wrong is read before the window goes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !d.core.RestoreRunning() && d.box.openBox() != nullptr; }, 10000));
        const int ticks = d.ticks;
        // Fifty more ticks with the box still open: the window stays until the box is answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ticks > ticks + 50; }, 10000));
        EXPECT_TRUE(d.window.isVisible());
        QTest::mouseClick(d.box.openBox()->button(QMessageBox::Ok), Qt::LeftButton);
    }
    if (c.closes) {
        // The window goes away once its close is carried out. unloaded must be emitted exactly
        // once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window.isVisible(); }, 60000));
        EXPECT_EQ(unloaded.count(), 1);
    } else {
        const int ticks = d.ticks;
        // The window is checked again after fifty ticks, to show it stays open and unloaded is
        // never emitted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ticks > ticks + 50; }, 10000));
        EXPECT_TRUE(d.window.isVisible());
        EXPECT_EQ(unloaded.count(), 0);
        ASSERT_NE(d.window.restoredBox(), nullptr) << "the end is told as every end is";
        d.window.restoredBox()->close();
    }
    EXPECT_FALSE(d.core.RestoreRunning());
    if (c.answer != nullptr && std::string(c.answer) == "Close when it ends") {
        EXPECT_EQ(d.window.statusLine()->text().toStdString(),
                  "The window closes when the restore has ended.");
    }
    // AsBefore also requires that no clone write reached the radio, not only that the image is
    // unchanged.
    if (c.held == Held::AsBefore) {
        EXPECT_EQ(d.radio.image(), before);
        EXPECT_EQ(d.radio.cloneWrites(), 0);
    } else if (c.held == Held::TheBackup) {
        EXPECT_EQ(d.radio.image(), keptRecord().image);
    }
    // rfind at position 0 is a prefix test. kNotComplete ends before the name of the read-before
    // backup, which changes from run to run.
    EXPECT_EQ(journaledRestore().rfind(c.journaled, 0), 0u) << journaledRestore();
}

constexpr const char* kVerified = "written and verified";
// A prefix only: the name of the backup holding the memory from before the restore follows it in
// the journal.
constexpr const char* kNotComplete =
    "ended by a fault or a reset: The restore did not complete: the transceiver may hold part of "
    "the backup. Its memory from before the restore is kept in the backup ";

INSTANTIATE_TEST_SUITE_P(
    Qt, CloseDuringRestore,
    ::testing::Values(
        CloseCase{"BeforeTheWrite", false, nullptr, false, false, true, Held::AsBefore,
                  "ended by a fault or a reset: The restore was stopped before anything was "
                  "written. The transceiver's memory is unchanged."},
        CloseCase{"KeepOpen", true, "Keep open", true, false, false, Held::TheBackup, kVerified},
        CloseCase{"CloseWhenItEnds", true, "Close when it ends", false, false, true,
                  Held::TheBackup, kVerified},
        CloseCase{"CloseWhenItEndsButTheLineGoes", true, "Close when it ends", false, true, true,
                  Held::Uncertain, kNotComplete},
        CloseCase{"StopAndClose", true, "Stop and close", false, false, true, Held::Uncertain,
                  kNotComplete}),
    [](const auto& p) { return std::string(p.param.name); });

// A termination signal while the restore writes (a logout: nobody to answer): the restore ends
// verified, and then the window closes, the question asked before withdrawn.
TEST_F(CloseDuringRestore, ASignalLetsTheWriteEndAndThenCloses) {
    // Not parameterised: it uses only the fixture's journal helper. The desktop's timer keeps
    // running here, so the wait is by time and not by ticks.
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)"}));
    ASSERT_TRUE(d.core.StartRestore(kept));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.core.rig.RigVelkaProp_RestoreWriting(); }, 60000));
    QSignalSpy unloaded(&d.window, &frmMain::unloaded);
    // While writing, the first close asks and is refused, as in the cases above.
    EXPECT_FALSE(d.window.close());
    ASSERT_NE(d.window.closeBox(), nullptr);
    // CloseOnSignal withdraws the open question. The window stays visible until the restore has
    // ended verified, and then it closes.
    d.window.CloseOnSignal();
    EXPECT_EQ(d.window.closeBox(), nullptr);
    EXPECT_TRUE(d.window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window.isVisible(); }, 60000));
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_EQ(d.radio.image(), keptRecord().image);
    EXPECT_EQ(journaledRestore(), "written and verified");
}

// An open dialog follows the connection: Connect offers the program's image to compare with,
// and a line lost while the restore question is open withdraws it.
TEST_F(BackupsDesktop, FollowsTheConnectionWhileOpen) {
    // Opened before Connect, so there is no program's image to offer and the heading says nothing
    // of a connected radio.
    BackupsDialog* compare = open(d.window.compareAction());
    ASSERT_NE(compare, nullptr);
    const auto offersProgram = [compare] {
        return compare->compareWith()->count() > 0 &&
               compare->compareWith()->itemText(0) == QStringLiteral("The program's image");
    };
    EXPECT_FALSE(offersProgram());
    EXPECT_FALSE(compare->headingLabel()->text().contains(QStringLiteral("connected")));
    ASSERT_NO_FATAL_FAILURE(connect());
    // The open dialog picks up the connection within 5 s. The program's image becomes the first
    // entry, and the connected radio's backups are listed first.
    ASSERT_TRUE(QTest::qWaitFor(offersProgram, 5000));
    EXPECT_EQ(compare->headingLabel()->text().toStdString(),
              "Backups in /data/calvexadj/backups, the connected transceiver's first, newest "
              "first:");
    EXPECT_EQ(rowOf(*compare, kept), 0);
    ASSERT_NO_FATAL_FAILURE(close(compare));

    // The main window must be active again, otherwise raise's key clicks do not reach its list.
    d.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.window));
    ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)"}));
    BackupsDialog* restore = open(d.window.restoreAction());
    ASSERT_NE(restore, nullptr);
    select(*restore, rowOf(*restore, kept));
    QTest::mouseClick(restore->restoreButton(), Qt::LeftButton);
    // The question is already open straight after the click. No wait is needed here.
    ASSERT_NE(restore->confirmBox(), nullptr);
    // Losing the line while the question is open must withdraw it, disable Restore and start
    // nothing.
    d.port.loseDevice("Input/output error");
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore->confirmBox() == nullptr; }, 10000));
    EXPECT_FALSE(restore->restoreButton()->isEnabled());
    EXPECT_EQ(restore->summaryLabel()->text().toStdString(),
              "Connect the transceiver to restore a backup.");
    EXPECT_FALSE(d.core.RestoreRunning());
}

TEST_F(BackupsDesktop, SaveImageAsWritesTheProgramsImageAsAUsableBackup) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // SQL is raised so the program's image differs from the Connect backup. That shows the file
    // holds the current memory, not the last backup.
    ASSERT_NO_FATAL_FAILURE(raise({"       SQL"}));
    const std::string path = d.folder.dir.file("bench 3.vbk");
    QString suggested;
    // The chooser records the name it is offered and answers the test's path, so no file dialog is
    // shown.
    d.window.saveFileChooser([&](const QString& s) {
        suggested = s;
        return QString::fromStdString(path);
    });
    d.window.saveImageAction()->trigger();

    // The written file must parse as a usable backup for model "2601".
    const BackupLoad load = ParseBackupFile(TempDir::read(path), "2601");
    ASSERT_TRUE(load.usable()) << load.reason;
    EXPECT_EQ(load.record->image, d.radio.image());
    EXPECT_NE(load.record->image, keptRecord().image);
    EXPECT_EQ(load.record->identity.key(), d.core.ConnectedIdentity().key());
    // Saved by hand, because the image was not confirmed by reading it from the radio.
    EXPECT_EQ(load.record->origin, BackupOrigin::ByHand) << "no read confirmed it";
    EXPECT_TRUE(suggested.endsWith(".vbk"));
}

TEST_F(BackupsDesktop, SaveImageAsThatCannotWriteSaysWhereAndWhy) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The folder "missing" is not there, so the write must fail.
    const std::string path = d.folder.dir.file("missing/bench 3.vbk");
    d.window.saveFileChooser([&](const QString&) { return QString::fromStdString(path); });
    d.window.saveImageAction()->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return d.box.openBox() != nullptr; }, 5000));
    EXPECT_EQ(d.box.openBox()->text().toStdString(), "Cannot save the image.");
    const std::string detail = d.box.openBox()->informativeText().toStdString();
    // The detail starts with "<path>: ". Being longer than that prefix means some reason follows
    // it.
    EXPECT_EQ(detail.rfind(path + ": ", 0), 0u) << detail;
    EXPECT_GT(detail.size(), path.size() + 2) << "no reason given";
}

// Another unit's backup of the same model may be written, and the question says whose it is.
TEST_F(BackupsDesktop, TheQuestionNamesAnotherUnitsSerial) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Same image as the Connect backup but another serial. That is why the question counts 0
    // changed items and adds whose memory it is.
    BackupRecord otherUnit = keptRecord();
    otherUnit.identity = BackupIdentity::FromAnswer(IdentityAnswer("99999999"));
    const std::string other = put(otherUnit);
    BackupsDialog* dialog = open(d.window.restoreAction());
    ASSERT_NE(dialog, nullptr);
    select(*dialog, rowOf(*dialog, other));
    ASSERT_TRUE(dialog->restoreButton()->isEnabled());
    QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmBox() != nullptr; }, 5000));
    EXPECT_EQ(dialog->confirmBox()->text().toStdString(),
              "Write 0 changed items and 0 other bytes to the radio?\n\nThe backup is of another "
              "unit, serial 99999999: the transceiver connected, serial 20417735, would hold that "
              "unit's adjustments.");
    QTest::mouseClick(dialog->confirmBox()->button(QMessageBox::No), Qt::LeftButton);
    EXPECT_FALSE(d.core.RestoreRunning());
    dialog->close();
}

// Two backups of one radio a day apart: the newer one with Power(Hi) 3 higher, another receive
// frequency on channel 1 and a byte after the channel records.
class TwoBackups : public BackupsDesktop {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BackupsDesktop::SetUp());
        // The older backup is the simulated radio's memory as it starts. No Connect happens in
        // this fixture.
        const std::string older = d.radio.image();
        std::string newer = older;
        // Flips the given bits of the byte at adr in the newer image.
        const auto flip = [&newer](int32_t adr, int bits) {
            newer[static_cast<std::size_t>(adr)] =
                static_cast<char>(newer[static_cast<std::size_t>(adr)] ^ bits);
        };
        // The comparisons below show this item as 210 in the older and 213 in the newer.
        newer[VelkaMemory::kPowerHi] = static_cast<char>(older[VelkaMemory::kPowerHi] + 3);
        flip(VelkaMemory::kChannelBase + 1, 0x10);
        // All eight bits flipped; the comparisons show this byte as FF then 00.
        flip(VelkaMemory::kChannelRecordsEnd, 0xFF);
        // first is a day before now and second is now, both of the simulated radio.
        first = put(record(utc.now - kDay, older));
        second = put(record(utc.now, newer));
    }
    // Opened on its own, as the File menu opens it.
    void open(BackupsDialog::Mode mode) {
        // Each call replaces the previous dialog. The unique_ptr deletes the old one before the
        // new one is kept.
        dialog = std::make_unique<BackupsDialog>(d.core, mode, &d.window);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // A moment as the dialog shows it.
    static std::string when(int64_t t) {
        // The UTC offset comes from Qt's local time at t, under the zone set by the fixture. For
        // now that gives "2024-05-01 14:00:00 (12:00:00 UTC)".
        return LocalAndUtcTime(t, QDateTime::fromSecsSinceEpoch(t).offsetFromUtc());
    }
    // The newer backup against the older one.
    void compareBoth() {
        ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Compare));
        // The newer is selected and the older chosen to compare with it.
        select(*dialog, rowOf(*dialog, second));
        ASSERT_NO_FATAL_FAILURE(compareWith(*dialog, first));
    }

    std::string first;
    std::string second;
    std::unique_ptr<BackupsDialog> dialog;
};

// The whole table, every row under its header line, whichever way it is copied.
TEST_F(TwoBackups, CopyGivesTheWholeComparisonWithItsHeader) {
    ASSERT_NO_FATAL_FAILURE(compareBoth());
    // On screen each value column is headed by its side and time only.
    const std::string older = "older: " + when(utc.now - kDay);
    const std::string newer = "newer: " + when(utc.now);
    // Adjustment items have no address, so their row ends in an empty field after the tab. Both
    // rows of other memory give an address.
    const std::string body =
        "Adjustment items\tPower(Hi)\t210\t213\t\n"
        "Other parts of the memory\tMemory channel 1\tRX 146.520000 MHz, TX 146.520000 MHz, High, "
        "Wide\tRX 145.471424 MHz, TX 146.520000 MHz, High, Wide\t607\n"
        "Other parts of the memory\tBytes after the channel records\tFF\t00\t1662\n";
    // Copied, the headings say which backups: when, what made it and the file.
    const std::string expected = "Group\tItem\t" + older + ", Read at Connect, " + first + "\t" +
                                 newer + ", Read at Connect, " + second + "\tAddresses\n" + body;
    std::string shown;
    // Each row is joined with tabs and ended with a newline, the same way the copy is.
    for (const auto& row : shownTable(*dialog)) {
        for (std::size_t i = 0; i < row.size(); ++i)
            shown += (i == 0 ? "" : "\t") + row[i];
        shown += "\n";
    }
    EXPECT_EQ(shown, "Group\tItem\t" + older + "\t" + newer + "\tAddresses\n" + body)
        << "the table as shown";

    struct Way {
        const char* name;
        std::function<void()> copy;
    };
    QTreeWidget* table = dialog->differences();
    const std::vector<Way> ways = {
        {"Ctrl+C in the comparison",
         [&] {
             // Ctrl+C only reaches the comparison once it has focus.
             table->setFocus();
             ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000));
             QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
         }},
        {"the Copy button", [&] { QTest::mouseClick(dialog->copyButton(), Qt::LeftButton); }},
    };
    for (const Way& way : ways) {
        // The clipboard is set to "before" first, so a copy that writes nothing fails instead of
        // passing on an earlier copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        way.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected) << way.name;
    }
}

// Two backups of one radio compared, whichever is selected: the older on the left and the
// newer on the right, each headed by its time, on the screen and copied.
TEST_F(TwoBackups, TheOlderIsOnTheLeftWhicheverIsSelected) {
    ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Compare));
    const std::string older = "older: " + when(utc.now - kDay);
    const std::string newer = "newer: " + when(utc.now);
    struct Case {
        const char* name;
        std::string selected;
        std::string with;
    };
    const std::vector<Case> cases = {
        {"the newer selected", second, first},
        {"the older selected", first, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header and the Power(Hi) row must come out the same whichever of the two is
        // selected: older on the left, 210 then 213.
        select(*dialog, rowOf(*dialog, c.selected));
        ASSERT_NO_FATAL_FAILURE(compareWith(*dialog, c.with));
        EXPECT_EQ(shownTable(*dialog).front(),
                  (std::vector<std::string>{"Group", "Item", older, newer, "Addresses"}));
        EXPECT_EQ(group(*dialog, "Adjustment items"), (Rows{{"Power(Hi)", "210", "213"}}));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
        // Only the header line and the first row are checked. The split gives at least those two
        // when anything was copied.
        const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        ASSERT_GE(copied.size(), 2);
        EXPECT_EQ(copied[0].toStdString(), "Group\tItem\t" + older + ", Read at Connect, " + first +
                                               "\t" + newer + ", Read at Connect, " + second +
                                               "\tAddresses");
        EXPECT_EQ(copied[1].toStdString(), "Adjustment items\tPower(Hi)\t210\t213\t");
    }
}

// With no transceiver connected nothing in the dialog speaks of one connected, in either mode.
TEST_F(TwoBackups, WithNoRadioConnectedNothingSaysConnected) {
    for (const BackupsDialog::Mode mode :
         {BackupsDialog::Mode::Compare, BackupsDialog::Mode::Restore}) {
        // Each open replaces the previous dialog, so the second pass starts from a fresh
        // restore-mode dialog.
        SCOPED_TRACE(mode == BackupsDialog::Mode::Compare ? "compare" : "restore");
        ASSERT_NO_FATAL_FAILURE(open(mode));
        EXPECT_EQ(dialog->headingLabel()->text().toStdString(),
                  "Backups in /data/calvexadj/backups, each transceiver's newest first:");
        select(*dialog, rowOf(*dialog, second));
        // Gathers every text a technician can see: the filter placeholder, all labels, all button
        // texts and tooltips, both tree headers, every list cell with its tooltip, and each entry
        // to compare with.
        QStringList texts{dialog->filterBox()->placeholderText()};
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            texts << button->text() << button->toolTip();
        for (const QTreeWidget* tree : {dialog->backupList(), dialog->differences()}) {
            for (int col = 0; col < tree->columnCount(); ++col)
                texts << tree->headerItem()->text(col);
        }
        QTreeWidget* list = dialog->backupList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            for (int col = 0; col < list->columnCount(); ++col)
                texts << list->topLevelItem(i)->text(col) << list->topLevelItem(i)->toolTip(col);
        }
        for (int i = 0; i < dialog->compareWith()->count(); ++i)
            texts << dialog->compareWith()->itemText(i);
        // "connected" is matched without regard to case, so "Connected" and "CONNECTED" also fail.
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains(QStringLiteral("connected"), Qt::CaseInsensitive))
                << text.toStdString();
    }
}

// The filter keeps the lines whose serial, model code or time holds the text typed, in any
// case; a selected line it hides gives way to the first line shown, and no hidden backup is
// offered to compare with.
TEST_F(TwoBackups, TheFilterShowsTheLinesThatHoldTheText) {
    const std::string otherUnit =
        put(record(utc.now - 2 * kDay, d.radio.image(), IdentityAnswer("31337")));
    // An unusable file. It only shows when the filter is empty, since it has no serial, model or
    // time to match.
    store.files["bench.vbk"] = "not a backup";
    ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Compare));
    QLineEdit* filter = dialog->filterBox();
    EXPECT_EQ(filter->placeholderText().toStdString(), "Filter by serial, model or date");
    struct Case {
        const char* typed;
        std::set<std::string> shown;
        std::string selected;  // the newer backup was, before the text was typed
        bool compared;
    };
    const std::vector<Case> cases = {
        {"20417735", {second, first}, second, true},
        {"31337", {otherUnit}, otherUnit, false},
        {"2601", {second, first, otherUnit}, second, true},
        {"2024-04-30", {first}, first, false},
        {"2024-05-01 14:00", {second}, second, false},
        {"utc", {second, first, otherUnit}, second, true},
        {"nowhere", {}, "", false},
        {"", {second, first, otherUnit, "bench.vbk"}, second, true},
    };
    QTreeWidget* list = dialog->backupList();
    QComboBox* with = dialog->compareWith();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared and the newer selected again for each case, because the case before may have
        // moved the selection.
        filter->clear();
        select(*dialog, rowOf(*dialog, second));
        ASSERT_EQ(dialog->selectedName(), second);
        QTest::keyClicks(filter, QString::fromUtf8(c.typed));
        std::set<std::string> shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (!list->topLevelItem(i)->isHidden())
                shown.insert(list->topLevelItem(i)->text(BackupsDialog::kFileColumn).toStdString());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dialog->selectedName(), c.selected);
        for (int i = 0; i < with->count(); ++i) {
            // Every entry offered to compare with must be a line left shown.
            EXPECT_EQ(c.shown.count(with->itemData(i).toString().toStdString()), 1u)
                << with->itemText(i).toStdString();
        }
        EXPECT_EQ(dialog->differences()->topLevelItemCount() > 0, c.compared);
    }

    // A file opened from elsewhere is shown and selected, whatever the filter held.
    QTest::keyClicks(filter, QStringLiteral("31337"));
    const std::string elsewhere = d.folder.dir.file("velka.vbk");
    TempDir::write(elsewhere, store.files[first]);
    dialog->OpenFile(QString::fromStdString(elsewhere));
    // The file from elsewhere is selected by its full path, and the filter is emptied so that it
    // shows.
    EXPECT_EQ(dialog->selectedName(), elsewhere);
    EXPECT_EQ(filter->text().toStdString(), "");
}

// RFC 4180 to a file the technician names; a backup's name or a folder that is not there gets
// a message and no file.
TEST_F(TwoBackups, SaveAsCsvWritesTheWholeComparisonQuoted) {
    ASSERT_NO_FATAL_FAILURE(compareBoth());
    // RFC 4180: fields holding a comma are quoted and lines end in CRLF. The Power(Hi) row ends in
    // an empty Addresses field.
    const std::string csv =
        "Group,Item,\"older: " + when(utc.now - kDay) + ", Read at Connect, " + first +
        "\",\"newer: " + when(utc.now) + ", Read at Connect, " + second +
        "\",Addresses\r\n"
        "Adjustment items,Power(Hi),210,213,\r\n"
        "Other parts of the memory,Memory channel 1,\"RX 146.520000 MHz, TX 146.520000 MHz, "
        "High, Wide\",\"RX 145.471424 MHz, TX 146.520000 MHz, High, Wide\",607\r\n"
        "Other parts of the memory,Bytes after the channel records,FF,00,1662\r\n";
    struct Case {
        std::string path;
        std::string message;  // empty: saved
    };
    const std::string folder = d.folder.dir.path();
    const std::vector<Case> cases = {
        {folder + "/bench 3.csv", ""},
        {folder + "/" + first,
         "Cannot save the comparison.\n\n" + folder + "/" + first +
             ": a backup file is never written over; choose a name ending in .csv."},
        {folder + "/missing/bench 3.csv",
         "Cannot save the comparison.\n\n" + folder + "/missing/bench 3.csv: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QString suggested;
        // The chooser records the name it suggests and answers the case's path.
        dialog->saveFileChooser([&](const QString& s) {
            suggested = s;
            return QString::fromStdString(c.path);
        });
        QTest::mouseClick(dialog->saveCsvButton(), Qt::LeftButton);
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".csv"))) << suggested.toStdString();
        if (c.message.empty()) {
            EXPECT_EQ(TempDir::read(c.path), csv);
            EXPECT_EQ(dialog->problemBox(), nullptr);
            continue;
        }
        ASSERT_NE(dialog->problemBox(), nullptr);
        const std::string shown = dialog->problemBox()->text().toStdString();
        EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
        // For the missing folder, the fixed part is "Cannot save the comparison." plus two
        // newlines (29 characters), the path, and ": ", which makes path+31. More than path+32
        // means at least two characters of reason.
        EXPECT_GT(shown.size(), c.path.size() + 32) << "no reason given";
        // A failed save leaves no .csv file behind.
        EXPECT_FALSE(std::filesystem::exists(c.path) && c.path.ends_with(".csv"));
        dialog->problemBox()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->problemBox() == nullptr; }, 5000));
    }
    // The backup's name on the disk reads back empty: the refused save wrote nothing there.
    EXPECT_EQ(TempDir::read(folder + "/" + first), "") << "nothing written beside the bench";
}

// With no radio connected: two backups compare item by item, the program's image is not
// offered, backups of another sub code are refused with the reason, nothing can be restored.
TEST_F(TwoBackups, CompareWithNoRadioConnected) {
    // Same serial, but the identity answer carries sub code 0200. It is a usable backup that
    // cannot be compared with the others.
    BackupRecord otherSub = record(utc.now - 2 * kDay, d.radio.image(),
                                   IdentityAnswer("20417735", std::string("\x02\x00", 2)));
    const std::string refused = put(otherSub);
    std::string otherModel = FormatBackupFile(record(utc.now - 3 * kDay, d.radio.image()));
    // 11 is the length of "model: 2601". 26 is the length of "identification: EFEEE12601": 16
    // characters of field name plus 10 of value.
    otherModel.replace(otherModel.find("model: 2601"), 11, "model: 2701");
    otherModel.replace(otherModel.find("identification: EFEEE12601"), 26,
                       "identification: EFEEE12701");
    store.files["27010100-20417735-20240428T120000Z.vbk"] = otherModel;

    ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Compare));
    EXPECT_FALSE(d.core.rig.RigVelkaProp_EditEnabled());
    QComboBox* with = dialog->compareWith();
    // first, second and the other sub code's backup are offered. The other model's file is
    // unusable and is not. With no radio there is no program's image, and nothing is chosen yet.
    ASSERT_EQ(with->count(), 3) << "the three usable backups, no program's image";
    EXPECT_EQ(with->currentIndex(), -1);
    for (int i = 0; i < with->count(); ++i)
        EXPECT_FALSE(with->itemData(i).toString().isEmpty()) << i;
    EXPECT_EQ(listed(*dialog).back()[1], "Unusable: a backup of another transceiver model (2701)");

    // The oldest has nothing before it; the newer is compared with the one before it at once.
    select(*dialog, rowOf(*dialog, first));
    EXPECT_EQ(dialog->summaryLabel()->text().toStdString(), "Choose what to compare it with.");
    select(*dialog, rowOf(*dialog, second));
    // Selecting the newer picks the backup before it of the same radio at once.
    EXPECT_EQ(with->currentData().toString().toStdString(), first);
    const std::string summary = dialog->summaryLabel()->text().toStdString();
    // One adjustment item (Power(Hi)) and two other bytes (the channel byte and the byte after the
    // channel records) differ.
    EXPECT_EQ(
        summary.rfind("1 adjustment item and 2 other bytes differ between the backup (Read at "
                      "Connect, ",
                      0),
        0u)
        << summary;
    EXPECT_EQ(group(*dialog, "Adjustment items"), (Rows{{"Power(Hi)", "210", "213"}}));
    EXPECT_EQ(group(*dialog, "Other parts"),
              (Rows{{"Memory channel 1", "RX 146.520000 MHz, TX 146.520000 MHz, High, Wide",
                     "RX 145.471424 MHz, TX 146.520000 MHz, High, Wide"},
                    {"Bytes after the channel records", "FF", "00"}}));
    EXPECT_FALSE(dialog->restoreButton()->isVisible());

    // Different sub codes mean different layouts, so the comparison is refused and there is
    // nothing to copy or save.
    ASSERT_NO_FATAL_FAILURE(compareWith(*dialog, refused));
    EXPECT_EQ(dialog->summaryLabel()->text().toStdString(),
              "The two backups are of different transceiver models (model code 2601 and sub code "
              "0100; model code 2601 and sub code 0200): their memories are not laid out alike.");
    EXPECT_EQ(dialog->differences()->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->copyButton()->isEnabled());
    EXPECT_FALSE(dialog->saveCsvButton()->isEnabled());

    // The same backups in restore mode: the button is shown but cannot be used without a radio.
    ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Restore));
    select(*dialog, rowOf(*dialog, second));
    EXPECT_TRUE(dialog->restoreButton()->isVisible());
    EXPECT_FALSE(dialog->restoreButton()->isEnabled());
    EXPECT_EQ(dialog->summaryLabel()->text().toStdString(),
              "Connect the transceiver to restore a backup.");
}

// With no radio connected, File > Service report leads to the backups: two of one radio make
// the report of that visit, the older as found; two radios' backups make none.
TEST_F(TwoBackups, ReportOfAnEarlierVisitFromTwoBackups) {
    const std::string otherUnit =
        put(record(utc.now - 2 * kDay, d.radio.image(), IdentityAnswer("31337")));
    // The technician's name, expected in the report as ", by A. Tech".
    d.core.Technician("A. Tech");
    // With no radio connected, the report action opens the backups dialog in compare mode, with
    // its report button.
    d.window.reportAction()->trigger();
    BackupsDialog* shown = d.window.backupsDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mode(), BackupsDialog::Mode::Compare);
    EXPECT_TRUE(shown->reportButton()->isVisible());

    select(*shown, rowOf(*shown, second));
    ASSERT_NO_FATAL_FAILURE(compareWith(*shown, otherUnit));
    // A report needs two backups of the same radio. Comparing with another unit's disables the
    // button.
    EXPECT_FALSE(shown->reportButton()->isEnabled()) << "two radios are no visit";
    ASSERT_NO_FATAL_FAILURE(compareWith(*shown, first));
    ASSERT_TRUE(shown->reportButton()->isEnabled());
    QTest::mouseClick(shown->reportButton(), Qt::LeftButton);
    ReportWindow* report = d.window.reportWindow();
    ASSERT_NE(report, nullptr);
    const std::string text = report->preview()->toPlainText().toStdString();
    // The older backup is reported as found and the newer as left, each with its time and file.
    for (const std::string& part : {
             std::string("Service report: Velka 2601/0100, serial 20417735"),
             "Found: Read at Connect, " + when(utc.now - kDay) + ", " + first,
             "Left: Read at Connect, " + when(utc.now) + ", " + second,
             std::string(", by A. Tech"),
             std::string("Adjustment items (1 changed)"),
             std::string("Backups the report is made from"),
             std::string("not kept in backups"),
         }) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    const std::string csv = ServiceReportCsv(report->report());
    // The report's CSV row gives the item with both values and a last field of "yes".
    EXPECT_NE(csv.find("Power(Hi),210,213,yes\r\n"), std::string::npos) << csv;
}

// What Qt shows of a label's or a tooltip's text: HTML rendered when it takes the text for HTML.
QString Shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    // Text Qt would take as plain is returned as it is. Anything else is rendered through
    // QTextDocument, the way a label or tooltip in AutoText would show it.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    // A <br> renders as a Unicode line separator, so it is turned into '\n' to compare with
    // expected texts.
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// Where the markup is put: the file name, the program field, the name of a header field, or the
// folder of a file opened from elsewhere.
enum class MarkedField { FileName, Program, HeaderName, PathElsewhere };

struct MarkupCase {
    const char* name;
    MarkedField field;
    const char* markup;
};

class MarkupInABackup : public TwoBackups, public ::testing::WithParamInterface<MarkupCase> {};

// Markup in any field of a backup file reaches the technician as the characters it is made of:
// it neither changes what the dialog, its tooltips and the report show, nor makes a link or an
// image of them.
TEST_P(MarkupInABackup, IsShownAsWritten) {
    const MarkupCase& c = GetParam();
    const QString markup = QString::fromUtf8(c.markup);
    // The newer backup is the one that is marked. Its name and contents are the start of every
    // case.
    BackupRecord r = *d.core.backups.Load(second).record;
    std::string name = second;
    std::string contents = FormatBackupFile(r);
    switch (c.field) {
        case MarkedField::FileName:
            // The file name alone carries the markup; the contents are unchanged.
            name = std::string(c.markup) + ".vbk";
            break;
        case MarkedField::Program:
            r.program = c.markup;
            contents = FormatBackupFile(r);
            break;
        case MarkedField::HeaderName: {
            // A field named twice: unusable, and the reason quotes the name.
            const std::string line = std::string(c.markup) + ": 1\n";
            // The duplicated line goes just before the model line, so the header names the field
            // twice.
            contents.insert(contents.find("model: "), line + line);
            break;
        }
        case MarkedField::PathElsewhere:
            break;
    }
    // The unmarked newer backup is removed, so only the marked copy stands in the list.
    store.files.erase(second);
    ASSERT_NO_FATAL_FAILURE(open(BackupsDialog::Mode::Compare));
    if (c.field == MarkedField::PathElsewhere) {
        // The markup becomes part of the folder's path on disk. create_directories also makes any
        // folders that the "/" in a closing tag adds.
        const std::string folder = d.folder.dir.file(c.markup);
        std::filesystem::create_directories(folder);
        name = folder + "/velka.vbk";
        TempDir::write(name, contents);
        dialog->OpenFile(QString::fromStdString(name));
    } else {
        store.files[name] = contents;
        // Refresh reads the store again, so the marked file is listed.
        dialog->Refresh();
    }
    const int row = rowOf(*dialog, name);
    ASSERT_GE(row, 0) << name;
    select(*dialog, row);

    // Every tooltip of the line shows its text as it is: the file, the radio, or why the file
    // cannot be used.
    std::vector<QString> tips(4);
    if (c.field == MarkedField::HeaderName) {
        // An unusable file gives its reason as the tooltip of every column, with the field's name
        // quoted as written.
        tips.assign(4, QStringLiteral("the header names \"%1\" twice").arg(markup));
    } else {
        // A usable file gives its name (and, from elsewhere, that it is outside the folder) and
        // the radio's identity. The other columns have no tooltip.
        tips[BackupsDialog::kFileColumn] = QString::fromStdString(name);
        if (c.field == MarkedField::PathElsewhere)
            tips[BackupsDialog::kFileColumn] += QStringLiteral("\nOutside the backups folder");
        tips[BackupsDialog::kRadioColumn] =
            QStringLiteral("model code 2601, sub code 0100, serial 20417735");
    }
    const QTreeWidgetItem* item = dialog->backupList()->topLevelItem(row);
    for (int col = 0; col < dialog->backupList()->columnCount(); ++col) {
        // Compared after Shown, so a tooltip Qt would render as HTML fails. For example
        // "&lt;b&gt;" would show as "<b>", and "<b>bold" as "bold".
        EXPECT_EQ(Shown(item->toolTip(col)).toStdString(), tips[col].toStdString())
            << "column " << col;
    }

    for (QLabel* label : {dialog->detailLabel(), dialog->summaryLabel()}) {
        // Both labels must be plain text, so what they show is exactly their text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(Shown(label->text(), label->textFormat()), label->text());
    }
    EXPECT_TRUE(dialog->detailLabel()->text().contains(markup))
        << dialog->detailLabel()->text().toStdString();

    // An unusable file is not offered to compare with, so there is no report of it.
    if (c.field == MarkedField::HeaderName) return;  // unusable: no comparison, no report
    // The report of this visit names the backup (and its path) as written.
    ASSERT_NO_FATAL_FAILURE(compareWith(*dialog, first));
    // The report of the marked newer against the older. It is shown in a window made directly from
    // it.
    const auto report = dialog->ReportOfComparison();
    ASSERT_TRUE(report.has_value());
    ReportWindow window(*report, {});
    const QString preview = window.preview()->toPlainText();
    EXPECT_TRUE(preview.contains(QString::fromStdString(name))) << preview.toStdString();
    // The preview must hold the markup as characters wherever it is the file's name or path. For
    // the program field, the test expects the preview not to hold it.
    EXPECT_EQ(preview.contains(markup), c.field != MarkedField::Program) << preview.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Qt, MarkupInABackup,
    ::testing::Values(
        MarkupCase{"BoldFileName", MarkedField::FileName, "<b>bold"},
        MarkupCase{"LinkFileName", MarkedField::FileName, "<a href=\"https:x\">link"},
        MarkupCase{"ImageFileName", MarkedField::FileName, "<img src=\"x.png\">"},
        MarkupCase{"EntityFileName", MarkedField::FileName, "&lt;b&gt;"},
        MarkupCase{"BoldProgram", MarkedField::Program, "<b>bold</b>"},
        MarkupCase{"LinkProgram", MarkedField::Program, "<a href=\"https://x/\">link</a>"},
        MarkupCase{"ImageProgram", MarkedField::Program, "<img src=\"/x.png\">"},
        MarkupCase{"BoldHeaderName", MarkedField::HeaderName, "<b>bold</b>"},
        MarkupCase{"LinkHeaderName", MarkedField::HeaderName, "<a href=\"https://x/\">link</a>"},
        MarkupCase{"ImageHeaderName", MarkedField::HeaderName, "<img src=\"/x.png\">"},
        MarkupCase{"BoldPath", MarkedField::PathElsewhere, "<b>bold</b>"},
        MarkupCase{"LinkPath", MarkedField::PathElsewhere, "<a href=\"https:x\">link</a>"},
        MarkupCase{"ImagePath", MarkedField::PathElsewhere, "<img src=\"/x.png\">"}),
    [](const auto& p) { return std::string(p.param.name); });

// A backup file elsewhere on the disk, connected to a radio whose Power(Hi) and SQL were raised
// since Connect.
class FileElsewhere : public BackupsDesktop {
  protected:
    void SetUp() override {
        // Connected, with Power(Hi) and SQL raised, so the radio's memory differs from the backup
        // by two items.
        ASSERT_NO_FATAL_FAILURE(BackupsDesktop::SetUp());
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_NO_FATAL_FAILURE(raise({" Power(Hi)", "       SQL"}));
        changed = d.radio.image();
        // The radio's memory as found, kept on another computer an hour earlier.
        BackupRecord r = keptRecord();
        // An hour earlier than the Connect backup, with the same image, so it is the memory as
        // found.
        r.utcSeconds -= 3600;
        good = FormatBackupFile(r);
        std::filesystem::create_directory(d.folder.dir.file("elsewhere"));
        path = d.folder.dir.file("elsewhere/velka 1.vbk");
    }
    // File > Restore from file…, the file chooser answering path.
    BackupsDialog* openFile(const std::string& contents) {
        // The file is written before the action runs, and the chooser answers its path without
        // showing a dialog.
        TempDir::write(path, contents);
        d.window.openFileChooser([this](const QString&) { return QString::fromStdString(path); });
        return open(d.window.restoreFileAction());
    }

    std::string changed;
    std::string good;
    std::string path;
};

// The same checks as a file of the folder, and the same words, before any question is asked;
// nothing is written anywhere.
TEST_F(FileElsewhere, IsRefusedAsAFileOfTheFolderIs) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> spoil;
        std::string why;
    };
    const auto header = [](const std::string& from, const std::string& to) {
        // Returns a function that replaces the first occurrence of from with to. from must be in
        // the text.
        return
            [from, to](std::string text) { return text.replace(text.find(from), from.size(), to); };
    };
    const std::vector<Case> cases = {
        {"another model",
         [&](std::string text) {
             // Both the model line and the identification are changed, so the file claims another
             // model throughout.
             return header("identification: EFEEE12601", "identification: EFEEE12701")(
                 header("model: 2601", "model: 2701")(std::move(text)));
         },
         "a backup of another transceiver model (2701)"},
        {"damaged",
         [](std::string text) {
             // Flips one bit in the image a hundred bytes before the end, so the checksum no
             // longer matches.
             text[text.size() - 100] = static_cast<char>(text[text.size() - 100] ^ 0x01);
             return text;
         },
         "the checksum does not match the image"},
        {"cut short", [](const std::string& text) { return text.substr(0, text.size() - 832); },
         "truncated: 832 of 1664 image bytes"},
        {"one byte more", [](const std::string& text) { return text + '\0'; },
         "oversized: 1665 bytes after the header, 1664 expected"},
        {"far too large",
         [](const std::string& text) {
             return text + std::string(BackupKeeper::kMaxFileBytes, 'x');
         },
         "oversized: more than 65536 bytes"},
    };
    // The folder is saved before the cases and restored after each one, so every case starts from
    // the same store.
    const auto folderBefore = store.files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string spoiled = c.spoil(good);
        store.files["26010100-20417735-20240501T100000Z.vbk"] = spoiled;
        // The same spoiled file in the folder must give the same reason. That shows the file from
        // elsewhere goes through the same checks.
        EXPECT_EQ(d.core.backups.Load("26010100-20417735-20240501T100000Z.vbk").reason, c.why)
            << "in the folder";
        BackupsDialog* dialog = openFile(spoiled);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedName(), path);
        // The file is selected by its path. The problem box gives the reason before any question
        // is asked.
        EXPECT_EQ(dialog->detailLabel()->text().toStdString(), path + " cannot be used: " + c.why);
        ASSERT_NE(dialog->problemBox(), nullptr);
        EXPECT_EQ(dialog->problemBox()->text().toStdString(),
                  "Cannot restore this backup.\n\n" + path + ": " + c.why);
        EXPECT_EQ(dialog->confirmBox(), nullptr);
        ASSERT_NO_FATAL_FAILURE(close(dialog));
        store.files = folderBefore;

        // The restore the window starts on a confirmation refuses it in the same words.
        EXPECT_FALSE(d.core.StartRestore(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.box.openBox() != nullptr; }, 5000));
        EXPECT_EQ(d.box.openBox()->text().toStdString(),
                  "Cannot restore this backup.\n\n" + path + ": " + c.why);
        d.box.openBox()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.box.openBox() == nullptr; }, 5000));
        EXPECT_FALSE(d.core.RestoreRunning());
    }

    SCOPED_TRACE("another sub code");
    BackupRecord otherSub = keptRecord();
    otherSub.identity =
        BackupIdentity::FromAnswer(IdentityAnswer("20417735", std::string("\x02\x00", 2)));
    // A well-formed backup of another sub code. It can be read, but it is refused against the
    // radio connected.
    BackupsDialog* dialog = openFile(FormatBackupFile(otherSub));
    ASSERT_NE(dialog, nullptr);
    const std::string why =
        "Cannot restore this backup.\n\nIt was made of a transceiver with model code 2601 and sub "
        "code 0200; the transceiver connected has model code 2601 and sub code 0100.";
    ASSERT_NE(dialog->problemBox(), nullptr);
    EXPECT_EQ(dialog->problemBox()->text().toStdString(), why);
    // Restore stays disabled, and the question is never asked.
    EXPECT_FALSE(dialog->restoreButton()->isEnabled());
    EXPECT_EQ(dialog->confirmBox(), nullptr);
    ASSERT_NO_FATAL_FAILURE(close(dialog));
    EXPECT_FALSE(d.core.StartRestore(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.box.openBox() != nullptr; }, 5000));
    EXPECT_EQ(d.box.openBox()->text().toStdString(), why);
    d.box.openBox()->close();

    // None of the refusals added or changed a file in the folder, and the radio still holds the
    // raised values.
    EXPECT_EQ(store.files, folderBefore) << "the folder is as it was";
    EXPECT_EQ(d.radio.image(), changed) << "nothing reached the radio";
}

// A good file goes through the question a backup of the folder gets, and the verified restore;
// the folder gains only the restore's own reads.
TEST_F(FileElsewhere, RestoresAfterTheSameQuestion) {
    const auto before = store.files;
    BackupsDialog* dialog = openFile(good);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->problemBox(), nullptr);
    EXPECT_EQ(dialog->backupList()->topLevelItem(0)->text(BackupsDialog::kFileColumn).toStdString(),
              path);
    // A usable file opened from elsewhere goes straight to the question, without a click on
    // Restore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmBox() != nullptr; }, 5000));
    // The question counts the two raised items, as a folder backup's would, and adds that the file
    // is outside the folder.
    EXPECT_EQ(dialog->confirmBox()->text().toStdString(),
              "Write 2 changed items and 0 other bytes to the radio?\n\nThe file " + path +
                  " is outside the backups folder.");
    QTest::mouseClick(dialog->confirmBox()->button(QMessageBox::Yes), Qt::LeftButton);
    EXPECT_TRUE(d.core.RestoreRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.restoredBox() != nullptr; }, 60000));
    EXPECT_EQ(d.radio.image(), keptRecord().image);
    d.window.restoredBox()->close();

    // The file is only read; its bytes on disk are unchanged.
    EXPECT_EQ(TempDir::read(path), good) << "the file is only read";
    // Files that were already in the folder are unchanged. Each new file must be one of the
    // restore's own reads, before or after the write, never a copy of the file from elsewhere.
    for (const auto& [name, contents] : store.files) {
        if (before.count(name) != 0) {
            EXPECT_EQ(contents, before.at(name)) << name;
            continue;
        }
        const BackupLoad load = d.core.backups.Load(name);
        ASSERT_TRUE(load.usable()) << name;
        EXPECT_TRUE(load.record->origin == BackupOrigin::BeforeRestore ||
                    load.record->origin == BackupOrigin::RestoreCheck)
            << name << " is no copy of the file";
    }
}

// What is written is what the technician saw compared: a file changed behind the question is
// not written.
TEST_F(FileElsewhere, AFileChangedAfterItWasComparedIsNotWritten) {
    BackupsDialog* dialog = openFile(good);
    ASSERT_NE(dialog, nullptr);
    // The file is rewritten while the question is open, after the comparison was shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->confirmBox() != nullptr; }, 5000));
    BackupRecord other = keptRecord();
    // SQL 40 higher in the file than in the image that was compared.
    other.image[VelkaMemory::kSql] = static_cast<char>(other.image[VelkaMemory::kSql] + 40);
    TempDir::write(path, FormatBackupFile(other));
    QTest::mouseClick(dialog->confirmBox()->button(QMessageBox::Yes), Qt::LeftButton);
    // Yes writes nothing. The file no longer holds what was compared, so the dialog stays open
    // with the reason and the radio keeps the raised values.
    EXPECT_FALSE(d.core.RestoreRunning());
    ASSERT_NE(dialog->problemBox(), nullptr);
    EXPECT_EQ(dialog->problemBox()->text().toStdString(),
              "The backup file has changed since it was compared; nothing was written.\n\nLook at "
              "the comparison again.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(d.radio.image(), changed);
    dialog->close();
}

}  // namespace
}  // namespace calvex

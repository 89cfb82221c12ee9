// The Help menu as the technician uses it: the guide in a window of the program, the keys, the
// About window with its folders, and the diagnostics file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <filesystem>
#include <string>
#include <vector>

#include "DesktopBench.h"
#include "memory/FileBackupStore.h"
#include "shell/Diagnostics.h"
#include "shell/qt/HelpWindows.h"

namespace calvex {
namespace {

// Opens the guide from the Help menu and checks its text, its list of headings with jumps to a
// section, its search with wrap-around, and its layout when narrowed and widened.
TEST(HelpMenu, TheGuideOpensInAWindowOfTheProgram) {
    testing::Desktop d;
    d.start();
    // Without the guide file the checks below would only see the not-found text.
    ASSERT_FALSE(FindUserGuide().isEmpty()) << "the guide of the source tree is found";
    d.window.guideAction()->trigger();
    ASSERT_NE(d.window.guideWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window.guideWindow()));
    const QString text = d.window.guideWindow()->browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Const.ini"))) << text.left(300).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("was not found")));

    // Its headings listed beside it; choosing one brings its section to view.
    UserGuideWindow& guide = *d.window.guideWindow();
    QStringList headings;
    for (int i = 0; i < guide.contents()->count(); ++i)
        headings << guide.contents()->item(i)->text().trimmed();
    EXPECT_TRUE(headings.contains(QStringLiteral("First start: Const.ini")));
    EXPECT_TRUE(headings.contains(QStringLiteral("The TXF procedure (reference oscillator)")));
    // A known heading returns true and leaves the cursor in that heading's block; an unknown one
    // returns false.
    ASSERT_TRUE(guide.showSection(QStringLiteral("The band-pass filter sweep")));
    EXPECT_EQ(guide.browser()->textCursor().block().text(),
              QStringLiteral("The band-pass filter sweep"));
    EXPECT_FALSE(guide.showSection(QStringLiteral("No such heading")));

    // Ctrl+F goes to the search field; each search finds the next place, round the end.
    guide.activateWindow();
    // The window must be active for Ctrl+F to reach its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&guide));
    QTest::keyClick(&guide, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(guide.findText()->hasFocus());
    QTest::keyClicks(guide.findText(), QStringLiteral("Reload(F5)"));
    QTest::keyClick(guide.findText(), Qt::Key_Return);
    // After a find, the cursor sits at the found text with it selected; this position is the
    // reference for the later steps.
    const int first = guide.browser()->textCursor().position();
    EXPECT_EQ(guide.browser()->textCursor().selectedText(), QStringLiteral("Reload(F5)"));
    EXPECT_TRUE(guide.findNext());
    EXPECT_NE(guide.browser()->textCursor().position(), first);
    // With true, the search goes the other way and comes back to the first place found.
    EXPECT_TRUE(guide.findNext(true));
    EXPECT_EQ(guide.browser()->textCursor().position(), first);
    EXPECT_TRUE(guide.isVisible()) << "Enter in the search field keeps the window";
    guide.findText()->setText(QStringLiteral("no such words in the guide"));
    // A failed search returns false.
    EXPECT_FALSE(guide.findNext());

    // Narrowed beside the main window of a small screen, the text has the room; widened, the
    // contents list is back.
    guide.resize(guide.minimumWidth() + 40, guide.height());
    // The short wait lets the layout apply the new size before the widths are read.
    QTest::qWait(20);
    EXPECT_EQ(guide.contents()->width(), 0);
    EXPECT_GE(guide.browser()->width(), guide.width() * 3 / 4);
    guide.resize(900, guide.height());
    QTest::qWait(20);
    EXPECT_GE(guide.contents()->width(), 100);
    EXPECT_GE(guide.browser()->width(), 500);
}

// Every menu of the bar and every shortcut of its entries is in Help > Keys.
TEST(HelpMenu, KeysNameEveryMenuAndEveryShortcut) {
    testing::Desktop d;
    // Every Alt key is built from the letter after '&' in a menu or button title, upper-cased:
    // "&Help" gives Alt+H.
    const QString keys = KeysText();
    std::vector<QMenu*> menus;
    for (QAction* bar : d.window.menuBar()->actions()) {
        const QString text = bar->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // Every menu title must have an '&', or it has no Alt key to list.
        ASSERT_GE(amp, 0) << text.toStdString();
        const QString alt = QStringLiteral("Alt+") + text.at(amp + 1).toUpper();
        EXPECT_TRUE(keys.contains(alt)) << alt.toStdString();
        menus.push_back(bar->menu());
    }
    // The three buttons of the main window are checked the same way.
    for (int i = 0; i < 3; ++i) {
        const QString text = d.window.button(i)->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << text.toStdString();
        const QString alt = QStringLiteral("Alt+") + text.at(amp + 1).toUpper();
        EXPECT_TRUE(keys.contains(alt)) << alt.toStdString();
    }
    // The menus are walked depth-first through a stack, submenus included; entries without a
    // shortcut are skipped.
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* a : menu->actions()) {
            if (a->menu() != nullptr) menus.push_back(a->menu());
            if (a->shortcut().isEmpty()) continue;
            const QString key = a->shortcut().toString();
            EXPECT_TRUE(keys.contains(key))
                << key.toStdString() << " of " << a->text().toStdString();
        }
    }
}

TEST(HelpMenu, AboutNamesTheLicenceAndEachFolderAndSaysWhereOneThatDoesNotOpenIs) {
    testing::Desktop d;
    std::vector<QString> opened;
    // The stub opener records each path and fails for any path containing "traces", so one folder
    // does not open.
    d.window.folderOpener([&](const QString& path) {
        opened.push_back(path);
        return !path.contains(QStringLiteral("traces"));
    });
    d.start();
    d.window.aboutAction()->trigger();
    AboutDialog* about = d.window.aboutDialog();
    ASSERT_NE(about, nullptr);
    QString all;
    for (QLabel* label : about->findChildren<QLabel*>())
        all += label->text() + "\n";
    EXPECT_TRUE(all.contains(QStringLiteral("GPL-3.0-or-later"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Qt ")));
    EXPECT_TRUE(all.contains(QString::fromStdString(d.core.backups.store().folder())));
    // The buttons are found by their object names; each of these three must open with no problem
    // recorded.
    for (const char* label : {"Settings", "Const.ini", "Backups"}) {
        auto* button = about->findChild<QPushButton*>(QStringLiteral("open ") + label);
        ASSERT_NE(button, nullptr) << label;
        button->click();
        EXPECT_TRUE(about->lastProblem().isEmpty()) << label;
    }
    auto* traces = about->findChild<QPushButton*>(QStringLiteral("open Traces"));
    ASSERT_NE(traces, nullptr);
    traces->click();
    // Four calls: the three folders that opened and the traces folder, whose failure leaves its
    // path at the end of lastProblem.
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_TRUE(
        about->lastProblem().endsWith(QString::fromStdString(d.core.trace.store().folder())))
        << about->lastProblem().toStdString();
}

// A folder made to be shown is made as the program makes its folders: the user's alone.
TEST(HelpMenu, AFolderMadeToBeShownIsTheUsersAlone) {
    namespace fs = std::filesystem;
    testing::Desktop d;
    const std::string data = d.folder.dir.file("data");
    // None of these folders exist yet; opening the backups folder has to make all three levels.
    FileBackupStore store(data + "/calvexadj/backups");
    d.core.backups.UseStore(store);
    std::vector<QString> opened;
    d.window.folderOpener([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    d.start();
    d.window.backupsFolderAction()->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), store.folder());
    // Masking with perms::all drops the special bits, so each level must be exactly rwx for the
    // owner and nothing for anyone else.
    for (const std::string& folder : {data, data + "/calvexadj", store.folder()}) {
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }

    // Removed and opened again from the About window, the folder is made anew with the same
    // permissions.
    fs::remove_all(data);
    d.window.aboutAction()->trigger();
    auto* button = d.window.aboutDialog()->findChild<QPushButton*>(QStringLiteral("open Backups"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(fs::status(store.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(HelpMenu, TheDiagnosticsTellTheSettingsTheMessagesAndTheLastTrace) {
    testing::Desktop d;
    // Wraps d.box so the window's log records each message it shows, for the diagnostics text.
    RecordingMessageBox log(d.box);
    d.window.messageLog(&log);
    d.start();
    log.critical("Cannot access COM 1.", "Calvex ADJ Rev.1.0", "/dev/ttyUSB0: No such file");
    // The box the message opened is closed first, so no open box is left over when the diagnostics
    // are built.
    if (d.box.openBox() != nullptr) d.box.openBox()->close();
    const std::string text = d.window.DiagnosticsText();
    // Each section heading must be present; the Messages part also checks that a message's detail
    // follows its text, indented.
    for (const char* part :
         {"== Program ==\nCalvex ADJ ", "== Settings ==\n", "== Serial devices ==\n",
          "== Port ==\nCOM 1 = ", "== Messages shown ==\nCannot access COM 1.\n  /dev/ttyUSB0",
          "== Const.ini ==\n", "SHA-256 ", "== Last wire trace =="}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

}  // namespace
}  // namespace calvex

namespace calvex {
namespace {

// Saved, the diagnostics say where they are, and the folder opens from there; the file is the
// user's alone (it holds a customer's settings and traces).
TEST(HelpMenu, SavedDiagnosticsSayWhereAndOpenTheirFolder) {
    testing::Desktop d;
    const std::string path = d.folder.dir.file("diagnostics.txt");
    // The chooser always returns this path, so no file dialog opens.
    d.window.saveFileChooser([&](const QString&) { return QString::fromStdString(path); });
    std::vector<QString> opened;
    d.window.folderOpener([&](const QString& folder) {
        opened.push_back(folder);
        return true;
    });
    d.start();
    d.window.diagnosticsAction()->trigger();
    QMessageBox* told = d.window.diagnosticsSaved();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(),
              QStringLiteral("The diagnostics were saved to %1").arg(QString::fromStdString(path)));
    EXPECT_EQ(told->icon(), QMessageBox::Information);
    // A successful save shows only the information box, never an error box.
    EXPECT_EQ(d.box.openBox(), nullptr) << "no error box";
    // Exactly read and write for the owner, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    QPushButton* open = nullptr;
    // The button is found by its text.
    for (QAbstractButton* b : told->buttons())
        if (b->text() == QStringLiteral("Open folder")) open = qobject_cast<QPushButton*>(b);
    ASSERT_NE(open, nullptr);
    open->click();
    ASSERT_EQ(opened.size(), 1u);
    // Open folder opens the folder that holds the saved file, the test's own folder here.
    EXPECT_EQ(opened[0], QString::fromStdString(d.folder.dir.path()));
    // The box stays for its OK.
    EXPECT_TRUE(told->isVisible());
}

}  // namespace
}  // namespace calvex

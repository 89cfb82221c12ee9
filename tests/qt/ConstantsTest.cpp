// Const.ini at the start, as the technician meets it: a missing file says where it belongs and
// what its format is, a line that is not wholly a number is asked about, and View > Constants
// shows the values in use.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DesktopBench.h"
#include "shell/qt/HelpWindows.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;

// The user's config folder set to the test's own for its lifetime.
class ConfigHome {
  public:
    explicit ConfigHome(const std::string& folder) {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_ = v;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) {
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

  private:
    std::optional<std::string> old_;
};

QAbstractButton* ButtonNamed(const QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text) return b;
    return nullptr;
}

// What each start-up window showed, answered by a button of the test's choice.
struct StartupWindows {
    std::vector<QString> texts;        // each box's text and its detail
    std::vector<QString> guideAt;      // the guide's heading chosen, for each guide opened
    std::vector<QString> opened;       // folders opened
    std::vector<QString> answers;      // the button to press in each box, in turn
    std::vector<bool> openFolderKept;  // the box stayed open after Open folder
};

void Answer(testing::Desktop& d, StartupWindows& seen) {
    d.window.folderOpener([&seen](const QString& folder) {
        seen.opened.push_back(folder);
        return true;
    });
    d.window.startupDialogRunner([&seen](QDialog& dialog) {
        if (auto* guide = qobject_cast<UserGuideWindow*>(&dialog)) {
            const QListWidgetItem* at = guide->contents()->currentItem();
            seen.guideAt.push_back(at == nullptr ? QString() : at->text().trimmed());
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(box, nullptr);
        box->show();
        seen.texts.push_back(box->text() + QStringLiteral("\n") + box->informativeText());
        if (QAbstractButton* open = ButtonNamed(*box, QStringLiteral("Open &folder"))) {
            open->click();
            seen.openFolderKept.push_back(box->isVisible());
        }
        const std::size_t n = seen.texts.size() - 1;
        ASSERT_LT(n, seen.answers.size());
        QAbstractButton* answer = ButtonNamed(*box, seen.answers[n]);
        ASSERT_NE(answer, nullptr) << seen.answers[n].toStdString();
        answer->click();
    });
}

TEST(ConstantsAtStart, AMissingFileSaysWhereItBelongsAndOpensItsFolderAndTheGuide) {
    testing::Desktop d;
    fs::remove(d.folder.dir.file("Const.ini"));
    ConfigHome config(d.folder.dir.file("cfg"));
    const QString folder = QString::fromStdString(d.folder.dir.file("cfg/calvexadj"));
    const QString sample = FindSampleConstants();
    ASSERT_FALSE(sample.isEmpty()) << "the sample of the source tree is found";

    for (const QString& answer : {QStringLiteral("OK"), QStringLiteral("Open &guide")}) {
        SCOPED_TRACE(answer.toStdString());
        StartupWindows seen;
        seen.answers = {answer};
        Answer(d, seen);
        EXPECT_FALSE(d.window.Form_Load());
        ASSERT_EQ(seen.texts.size(), 1u);
        const QString& text = seen.texts[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot read 'Const.ini'.\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Put this unit's Const.ini in ") + folder))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("sample ") + sample)) << text.toStdString();
        // Open folder makes the folder, opens it and leaves the box for its answer.
        EXPECT_EQ(seen.opened, std::vector<QString>{folder});
        EXPECT_TRUE(fs::is_directory(folder.toStdString()));
        EXPECT_EQ(seen.openFolderKept, std::vector<bool>{true});
        // The guide opens at the file's section only when asked for.
        EXPECT_EQ(seen.guideAt,
                  answer == QStringLiteral("OK")
                      ? std::vector<QString>{}
                      : std::vector<QString>{QStringLiteral("First start: Const.ini")});
        fs::remove_all(folder.toStdString());
    }
}

TEST(ConstantsAtStart, LinesNotWhollyANumberGoOnOnlyWhenTheTechnicianSaysSo) {
    testing::Desktop d;
    std::string file = "Calvex ADJ Rev.1.0\n-17.11\n12,5\n-2.47\nca. 0.43\n";
    for (int k = 4; k < 21; ++k)
        file += "1.5\n";
    testing::TempDir::write(d.folder.dir.file("Const.ini"), file);
    const std::string path = (fs::current_path() / "Const.ini").string();

    StartupWindows quit;
    quit.answers = {QStringLiteral("&Quit")};
    Answer(d, quit);
    EXPECT_FALSE(d.window.Form_Load());
    ASSERT_EQ(quit.texts.size(), 1u);
    EXPECT_TRUE(quit.texts[0].contains(QString::fromStdString(path)));
    EXPECT_TRUE(
        quit.texts[0].contains(QStringLiteral("line 3: \"12,5\" is read as 12\n"
                                              "line 5: \"ca. 0.43\" is read as 0\n")))
        << quit.texts[0].toStdString();
    EXPECT_EQ(quit.opened,
              std::vector<QString>{QString::fromStdString(fs::current_path().string())});

    StartupWindows goOn;
    goOn.answers = {QStringLiteral("&Go on with these values")};
    Answer(d, goOn);
    ASSERT_TRUE(d.window.Form_Load());
    EXPECT_EQ(goOn.texts.size(), 1u);

    // The values in use, and the lines read otherwise than they may mean, in View > Constants.
    d.window.constantsAction()->trigger();
    ConstantsWindow* shown = d.window.constantsWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->fileLabel()->text().contains(QString::fromStdString(path)));
    QTableWidget* table = shown->table();
    ASSERT_EQ(table->rowCount(), 21);
    const auto cell = [table](int row, int column) { return table->item(row, column)->text(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("0"));  // the coldest area begins at the scale's end
    EXPECT_EQ(cell(0, 2), QStringLiteral("-17.11"));
    EXPECT_EQ(cell(0, 3), QString());
    EXPECT_EQ(cell(1, 2), QStringLiteral("12"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("12,5"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("0"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("ca. 0.43"));
    EXPECT_TRUE(cell(1, 1).startsWith(QStringLiteral("16 (-36.1 \u00B0C)")))
        << cell(1, 1).toStdString();
}

TEST(ConstantsAtStart, AFileOfNumbersAsksNothing) {
    testing::Desktop d;
    StartupWindows seen;
    Answer(d, seen);
    EXPECT_TRUE(d.window.Form_Load());
    EXPECT_TRUE(seen.texts.empty());
}

}  // namespace
}  // namespace calvex

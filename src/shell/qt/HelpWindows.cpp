/*
 * Finds the documentation files and provides three windows: the user guide, the key list and
 * About. The guide dialog loads its markdown into a browser, builds a contents list from its
 * headings, jumps to a heading when one is chosen and searches the text with wrap-around. A resize
 * hides the contents pane when the dialog is narrow and brings it back once there is room. The
 * About dialog shows the program's identity and one row per folder, with a button that creates the
 * folder and asks the caller's opener to show it.
 */
#include "shell/qt/HelpWindows.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ProgramPlaces.h"
#include "shell/ProgramInfo.h"
#include "shell/qt/PlainText.h"

namespace calvex {

namespace {

// A file of the documentation folder: installed beside the program's share folder, else in the
// system's, else at sourcePath in the source tree the program was built from.
QString FindDocument(const QString& name, [[maybe_unused]] const char* sourcePath,
                     QStringList* looked) {
    // Looked for in this order: the share folder next to the program's folder, the system's share
    // folder, and the source tree when the build defines CALVEX_SOURCE_DIR.
    const QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../share/doc/calvexadj/") + name),
        QStringLiteral("/usr/share/doc/calvexadj/") + name,
#ifdef CALVEX_SOURCE_DIR
        QStringLiteral(CALVEX_SOURCE_DIR "/") + QString::fromLatin1(sourcePath),
#endif
    };
    for (const QString& c : candidates) {
        QString path = QDir::cleanPath(c);
        // Each path tried is recorded in the order tried, so a failure can list them all.
        if (looked != nullptr) looked->append(path);
        if (QFileInfo(path).isFile()) return path;
    }
    // An empty path means no candidate was an existing file.
    return {};
}

// The item role that holds a heading's position in the document.
constexpr int kBlockRole = Qt::UserRole;

}  // namespace

QString FindUserGuide(QStringList* looked) {
    return FindDocument(QStringLiteral("GUIDE.md"), "docs/GUIDE.md", looked);
}

QString FindSampleConstants() {
    return FindDocument(QStringLiteral("Const.ini"), "Const.ini", nullptr);
}

UserGuideWindow::UserGuideWindow(QWidget* parent)
    : QDialog(parent),
      browser_(new QTextBrowser),
      contents_(new QListWidget),
      find_(new QLineEdit),
      findStatus_(new QLabel),
      split_(new QSplitter) {
    setWindowTitle(QStringLiteral("Calvex ADJ user guide"));
    // Links the guide points to outside itself open in the system's browser.
    browser_->setOpenExternalLinks(true);
    find_->setPlaceholderText(QStringLiteral("Find in the guide (Ctrl+F)"));
    find_->setClearButtonEnabled(true);
    // Arrows, not words: the guide may have to stand in a narrow room beside the main window.
    const auto arrow = [this](Qt::ArrowType type, const QString& name, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setArrowType(type);
        button->setAccessibleName(name);
        button->setToolTip(tip);
        return button;
    };
    QToolButton* previous = arrow(Qt::UpArrow, QStringLiteral("Previous"),
                                  QStringLiteral("The place before (Shift+F3)"));
    QToolButton* next =
        arrow(Qt::DownArrow, QStringLiteral("Next"), QStringLiteral("The next place (F3)"));
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(find_, 1);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(findStatus_);
    QSplitter* split = split_;
    split->addWidget(contents_);
    split->addWidget(browser_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The contents list keeps its width when the dialog grows; only the text takes the extra room.
    split->setSizes({260, 640});
    contents_->setAccessibleName(QStringLiteral("Contents"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(findRow);
    layout->addWidget(split, 1);

    QStringList looked;
    const QString path = FindUserGuide(&looked);
    QFile file(path);
    // An empty path is checked first, so a guide that was not found is never opened.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // Pictures and links of the guide are relative to its folder.
        browser_->setSearchPaths({QFileInfo(path).absolutePath()});
        browser_->setMarkdown(QString::fromUtf8(file.readAll()));
    } else {
        // A missing guide leaves a plain message listing the paths tried, which also gives the
        // contents list nothing to hold.
        browser_->setPlainText(
            QStringLiteral("The user guide was not found. It was looked for at:\n") +
            looked.join(QLatin1Char('\n')));
    }
    // Headings of levels 1 to 3 become contents entries, indented two spaces for each level below
    // the first, so a level 3 heading gets four spaces.
    for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level < 1 || level > 3) continue;
        auto* entry = new QListWidgetItem(QString(2 * (level - 1), QLatin1Char(' ')) + b.text());
        entry->setToolTip(b.text());
        // The block's character position is stored so that choosing the entry can put the cursor
        // there.
        entry->setData(kBlockRole, b.position());
        contents_->addItem(entry);
    }
    connect(contents_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* entry) {
        if (entry == nullptr) return;
        QTextCursor at(browser_->document());
        at.setPosition(entry->data(kBlockRole).toInt());
        // The heading at the top of the view, not merely somewhere in it.
        browser_->moveCursor(QTextCursor::End);
        browser_->setTextCursor(at);
        browser_->ensureCursorVisible();
    });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    // Enter finds forward, and Shift+Enter finds backward.
    connect(find_, &QLineEdit::returnPressed, this,
            [this] { findNext(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
    // Editing the search text clears an earlier "Not found".
    connect(find_, &QLineEdit::textChanged, this, [this] { findStatus_->clear(); });
    // The platform's standard Find, Find Next and Find Previous keys are used, Ctrl+F, F3 and
    // Shift+F3 where those are the standard.
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        find_->setFocus();
        find_->selectAll();
    });
    auto* again = new QShortcut(QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, [this] { findNext(false); });
    auto* back = new QShortcut(QKeySequence::FindPrevious, this);
    connect(back, &QShortcut::activated, this, [this] { findNext(true); });
    resize(900, 640);
}

void UserGuideWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Beside the main window on a small screen the guide may get little room: the text has it
    // all then, the contents list coming back (or dragged out) when there is room for both.
    const int narrow = 60 * fontMetrics().averageCharWidth();
    // contentsFolded_ makes the pane sizes change only when the width crosses the threshold, so a
    // pane dragged open by hand is not closed again by the next resize.
    if (width() < narrow && !contentsFolded_) {
        split_->setSizes({0, split_->width()});
        contentsFolded_ = true;
    } else if (width() >= narrow && contentsFolded_) {
        // The restored list takes 260 px, or a third of the splitter if that is less.
        const int list = std::min(260, split_->width() / 3);
        split_->setSizes({list, split_->width() - list});
        contentsFolded_ = false;
    }
}

bool UserGuideWindow::showSection(const QString& heading) {
    for (int i = 0; i < contents_->count(); ++i) {
        // Entries are compared after trimming, so the indent added for lower heading levels does
        // not matter; the first match is chosen, and choosing it scrolls the guide there.
        if (contents_->item(i)->text().trimmed() == heading) {
            contents_->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

bool UserGuideWindow::findNext(bool backward) {
    const QString text = find_->text();
    // An empty search does nothing and leaves the status as it was.
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // The search starts from the browser's cursor, so each call moves on from the last match.
    bool found = browser_->find(text, flags);
    if (!found) {
        // Round the end, once.
        browser_->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
        found = browser_->find(text, flags);
    }
    // The status is cleared on a match and says "Not found" only when the second search also
    // fails.
    findStatus_->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

QString KeysText() {
    // Fixed text, laid out in columns with spaces, so it needs a fixed-width font to line up.
    return QStringLiteral(
        "The console (the list of adjustment items)\n"
        "  Up, Down, Page Up, Page Down, Home, End   choose an item\n"
        "  Right / Left          raise / lower the item by 1; it is sent to the radio at once\n"
        "  Shift+Right / Left    raise / lower the item by 5\n"
        "  Enter, keypad Enter   start the item's procedure (TXF, BPF) or confirm its step\n"
        "  Esc                   stop a running procedure; the values it tried go back first\n"
        "  keypad separator      as Enter, on layouts whose keypad has one\n"
        "\n"
        "The window\n"
        "  F5                    Reload(F5): read the twelve readings again (stops a running\n"
        "                        procedure, whose trial values go back first)\n"
        "  Alt+C, Alt+R, Alt+D   press Connect, Reload(F5), Disp para (the underlined letter)\n"
        "  Ctrl+Z                Edit > Undo: the selected item back to its value before its\n"
        "                        last change, sent at once\n"
        "  Tab, Shift+Tab        move between the console and the buttons\n"
        "  Space                 press the button that has the focus\n"
        "  Enter, Esc            close the parameter dump (Disp para) while it is shown\n"
        "  Ctrl+P                File > Service report\n"
        "  Ctrl+Q                File > Exit\n"
        "  Ctrl++ or Ctrl+=      View > Zoom in: the console's text larger, kept for the next\n"
        "                        start (as large as the screen lets every line be seen)\n"
        "  Ctrl+-                View > Zoom out\n"
        "  Ctrl+0                View > Normal size\n"
        "  F1                    Help > User guide; in it, Ctrl+F finds, Enter or F3 finds\n"
        "                        the next place, Shift+Enter or Shift+F3 the one before\n"
        "  Alt+F, Alt+E, Alt+O, Alt+V, Alt+H   open the File, Edit, Option, View and Help menus\n");
}

AboutDialog::AboutDialog(const std::vector<NamedFolder>& folders, const FolderOpener& opener,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Calvex ADJ"));
    auto* layout = new QVBoxLayout(this);
    // The six placeholders are filled in order: name, version, build, the running Qt version,
    // licence name and licence.
    auto* text = new QLabel(
        QStringLiteral("<b>%1</b><br>Service adjustment of the Velka FM transceiver<br><br>"
                       "Version %2, build %3<br>Qt %4<br><br>"
                       "Free software under the %5 (%6): you may redistribute it and change it "
                       "under its terms. There is no warranty.")
            .arg(
                QString::fromUtf8(kProgramName.data(), static_cast<qsizetype>(kProgramName.size())),
                QString::fromUtf8(ProgramVersion().data(),
                                  static_cast<qsizetype>(ProgramVersion().size())),
                QString::fromUtf8(ProgramBuild().data(),
                                  static_cast<qsizetype>(ProgramBuild().size())),
                QString::fromLatin1(qVersion()),
                QString::fromUtf8(kProgramLicenceName.data(),
                                  static_cast<qsizetype>(kProgramLicenceName.size())),
                QString::fromUtf8(kProgramLicence.data(),
                                  static_cast<qsizetype>(kProgramLicence.size()))));
    text->setWordWrap(true);
    // The text can be selected with the mouse so that the version and build can be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);

    auto* grid = new QGridLayout;
    int row = 0;
    // Each folder gets a row of three columns: its label, its path as selectable plain text, and
    // an Open button.
    for (const NamedFolder& folder : folders) {
        grid->addWidget(new QLabel(folder.label), row, 0);
        auto* path = new QLabel(folder.path);
        ShowPlainText(*path);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(path, row, 1);
        auto* open = new QPushButton(QStringLiteral("Open"));
        // The button's object name carries the folder's label, so each button can be found by
        // name.
        open->setObjectName(QStringLiteral("open ") + folder.label);
        grid->addWidget(open, row, 2);
        // The path is copied by value into the click handler, so the handler does not depend on
        // the folder list passed to the constructor.
        const QString where = folder.path;
        connect(open, &QPushButton::clicked, this, [this, where, opener] {
            // A folder the program has not needed yet does not exist; it is made to be shown, as
            // the program makes its folders (the user's alone).
            (void)MakeFolder(where.toStdString());
            // An empty opener, or one that reports failure, falls through to the message below.
            if (opener && opener(where)) return;
            // The message text is kept in lastProblem_ as well as shown.
            lastProblem_ = QStringLiteral("The folder could not be opened. It is:\n") + where;
            auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), lastProblem_,
                                        QMessageBox::Ok, this);
            ShowPlainText(*box);
            // The box is shown without blocking the dialog's caller and deletes itself when
            // closed.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setTextInteractionFlags(Qt::TextSelectableByMouse);
            box->open();
        });
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close rejects the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace calvex

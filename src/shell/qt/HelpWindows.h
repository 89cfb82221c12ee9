#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTextBrowser;

namespace calvex {

// The user guide's file: installed beside the program's share folder, else in the system's
// documentation folder, else in the source tree the program was built from. Empty when none
// is there; looked lists every place tried.
QString FindUserGuide(QStringList* looked = nullptr);

// The sample Const.ini shipped with the program (its format and a typical crystal, not a
// calibration), found as the guide is; empty when none is there.
QString FindSampleConstants();

// Help > User guide: the guide shown in a window of the program, so that it reads with no
// network and no browser. Its headings are listed beside it; Ctrl+F searches it (Enter or F3
// the next place, Shift with either the one before).
class UserGuideWindow final : public QDialog {
    Q_OBJECT
  public:
    explicit UserGuideWindow(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return browser_; }
    QListWidget* contents() const { return contents_; }
    QLineEdit* findText() const { return find_; }
    // Scrolls to the heading whose text is heading; false when the guide has none.
    bool showSection(const QString& heading);
    // Selects the next (or previous) place of the search text, round the end; false when the
    // guide holds it nowhere.
    bool findNext(bool backward = false);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QTextBrowser* browser_;
    QListWidget* contents_;
    QLineEdit* find_;
    QLabel* findStatus_;
    QSplitter* split_;
    // The contents list was folded away for a narrow window (and comes back when it widens).
    bool contentsFolded_ = false;
};

// Help > Keys: every key of the console and the window.
QString KeysText();

// A folder the About window names, with a button that opens it.
struct NamedFolder {
    QString label;
    QString path;
};

// Help > About Calvex ADJ.
class AboutDialog final : public QDialog {
    Q_OBJECT
  public:
    // opener opens a folder (the desktop's file manager unless a test says) and tells whether
    // it could.
    using FolderOpener = std::function<bool(const QString& path)>;
    AboutDialog(const std::vector<NamedFolder>& folders, const FolderOpener& opener,
                QWidget* parent = nullptr);
    // What the last failed open said, for tests.
    QString lastProblem() const { return lastProblem_; }

  private:
    QString lastProblem_;
};

}  // namespace calvex

/*
 * Shows the backups in two modes, Compare and Restore: the files of the keeper's folder plus any
 * opened from outside it, the selected one's details, and its comparison with either the program's
 * image of the connected transceiver or another backup. Refresh rebuilds shown_ and the list,
 * whose rows match shown_ index for index; ApplyFilter hides rows; FillCompareWith offers only
 * visible usable rows; ShowSelected clears all comparison state and computes it again. Copy, CSV,
 * the service report and the restore all work from that state (comparison_, againstProgram_,
 * comparedImage_, table_, visit_), so their controls are enabled only once ShowSelected has filled
 * it. The confirmation and problem boxes are opened, not run, so the ticks go on behind them.
 */
#include "shell/qt/BackupsDialog.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "base/Common.h"
#include "memory/clsCmcEeprom.h"
#include "shell/CalvexCore.h"
#include "shell/ChosenFile.h"
#include "shell/qt/PlainText.h"

namespace calvex {

namespace {

// Converts a std::string to a QString through fromStdString, which reads it as UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Sums the addresses of every non-item difference: two MapDifference entries of 3 and 1 addresses
// give 4. Adjustment items are not counted here.
std::size_t DifferingBytes(const ImageComparison& c) {
    return std::accumulate(
        c.others.begin(), c.others.end(), std::size_t{0},
        [](std::size_t n, const MapDifference& d) { return n + d.addresses.size(); });
}

// "1 other byte", "2 other bytes".
QString Counted(std::size_t n, const char* one, const char* many) {
    // Only n == 1 takes the singular, so zero reads "0 other bytes".
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// "2 adjustment items and 1 other byte".
QString ItemsAndBytes(const ImageComparison& c, const char* item, const char* items) {
    // Items come from c.items and bytes from DifferingBytes: 2 items and 1 byte give "2 adjustment
    // items and 1 other byte".
    return QStringLiteral("%1 and %2")
        .arg(Counted(c.items.size(), item, items),
             Counted(DifferingBytes(c), "other byte", "other bytes"));
}

// The technician's clock, with UTC beside it: the file names and headers hold UTC alone.
QString When(int64_t utcSeconds) {
    // The offset is taken at the backup's own moment, not now, so a backup made under another
    // daylight-saving offset shows the clock of its day.
    const int offset = QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc();
    return q(LocalAndUtcTime(utcSeconds, offset));
}

// "Read at Connect, 2024-05-01 14:00:00 (12:00:00 UTC)".
QString Described(const BackupRecord& r) {
    return QStringLiteral("%1, %2").arg(q(BackupOriginLabel(r.origin)), When(r.utcSeconds));
}

// What a line of the list is found by: the time as shown, the serial and the model code.
constexpr int kFilterRole = Qt::UserRole;

// The full identity for tooltips and the detail text; the list's column shows the serial alone.
QString Radio(const BackupIdentity& id) {
    return QStringLiteral("model code %1, sub code %2, serial %3")
        .arg(q(id.model), q(id.sub), q(id.serial));
}

}  // namespace

// Builds and lays out every widget, connects them, then fills everything with Refresh; the mode
// picks the titles, the third column's heading and which of Report and Restore is shown.
BackupsDialog::BackupsDialog(CalvexCore& core, Mode mode, QWidget* parent)
    : QDialog(parent), core_(core), mode_(mode) {
    setWindowTitle(mode == Mode::Restore ? QStringLiteral("Restore backup to radio")
                                         : QStringLiteral("Compare with backup"));

    heading_ = new QLabel(this);
    ShowPlainText(*heading_);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("Filter by serial, model or date"));
    filter_->setClearButtonEnabled(true);

    // Four columns, indexed by the kTimeColumn, kMadeColumn, kRadioColumn and kFileColumn
    // constants used below.
    list_ = new QTreeWidget(this);
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("Time (local, UTC)"), QStringLiteral("Made by"),
                            QStringLiteral("Transceiver"), QStringLiteral("File")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long reason is cut here; the tooltip and the detail below give it whole.
    list_->header()->setSectionResizeMode(kMadeColumn, QHeaderView::Interactive);
    // Wide enough for an origin label such as the one measured, plus four wide letters of margin.
    list_->setColumnWidth(kMadeColumn, fontMetrics().horizontalAdvance(
                                           QStringLiteral("Saved by hand (program's image)MMMM")));
    list_->setMinimumWidth(760);

    // Names, header fields and reasons come from files: shown as written, never as HTML.
    detail_ = new QLabel(this);
    ShowPlainText(*detail_);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    compareWith_ = new QComboBox(this);
    compareWith_->setPlaceholderText(QStringLiteral("Choose a backup"));
    // Its lines name files: as wide as the dialog is, not as its longest line, so that the dialog
    // still fits a small screen; the open list shows each line whole.
    compareWith_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    compareWith_->setMinimumContentsLength(40);
    auto* compareRow = new QHBoxLayout;
    compareRow->addWidget(new QLabel(QStringLiteral("Compare with:"), this));
    compareRow->addWidget(compareWith_, 1);
    // A restore is always weighed against what the program holds of the connected radio.
    compareWith_->setVisible(mode == Mode::Compare);
    // The row's first item is its label; it hides with the combo, so Restore mode shows no empty
    // row.
    compareRow->itemAt(0)->widget()->setVisible(mode == Mode::Compare);

    summary_ = new QLabel(this);
    ShowPlainText(*summary_);
    summary_->setWordWrap(true);
    differences_ = new QTreeWidget(this);
    differences_->setColumnCount(4);
    // Headed before anything is compared, as after.
    differences_->setHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Backup"),
         mode == Mode::Restore ? QStringLiteral("Now") : QStringLiteral("Compared with"),
         QStringLiteral("Addresses")});
    differences_->setSelectionMode(QAbstractItemView::NoSelection);
    differences_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    differences_->header()->setMinimumSectionSize(140);
    differences_->setMinimumHeight(240);
    // Bound to the differences tree with WidgetWithChildrenShortcut: Ctrl+C copies the comparison
    // only while focus is in that tree, and the action also fills its context menu.
    copyAction_ = new QAction(QStringLiteral("&Copy"), differences_);
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    differences_->addAction(copyAction_);
    differences_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    openFile_ =
        buttons->addButton(mode == Mode::Restore ? QStringLiteral("Restore from &file\u2026")
                                                 : QStringLiteral("&Open file\u2026"),
                           QDialogButtonBox::ActionRole);
    copy_ = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    saveCsv_ =
        buttons->addButton(QStringLiteral("Save as CS&V\u2026"), QDialogButtonBox::ActionRole);
    report_ =
        buttons->addButton(QStringLiteral("Service re&port\u2026"), QDialogButtonBox::ActionRole);
    report_->setVisible(mode == Mode::Compare);
    // Enabled only by ShowSelected, once two backups of one transceiver are compared (visit_ set).
    report_->setEnabled(false);
    report_->setToolTip(
        QStringLiteral("A report of an earlier visit: two backups of one "
                       "transceiver compared, the older as found"));
    restore_ = buttons->addButton(QStringLiteral("&Restore\u2026"), QDialogButtonBox::ActionRole);
    restore_->setVisible(mode == Mode::Restore);
    // Enabled only by ShowSelected, once a comparison with the program's image exists and the core
    // finds no reason to refuse the file.
    restore_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    layout->addWidget(detail_);
    layout->addLayout(compareRow);
    layout->addWidget(summary_);
    layout->addWidget(differences_, 2);
    layout->addWidget(buttons);

    // The Close button emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, [this] { AskRestore(); });
    connect(openFile_, &QPushButton::clicked, this, [this] { OpenFile(); });
    connect(copy_, &QPushButton::clicked, this, [this] { CopyComparison(); });
    connect(copyAction_, &QAction::triggered, this, [this] { CopyComparison(); });
    connect(saveCsv_, &QPushButton::clicked, this, [this] { SaveComparisonAsCsv(); });
    connect(report_, &QPushButton::clicked, this, [this] {
        if (auto report = ReportOfComparison()) emit reportMade(*report);
    });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    // The list's signals stay blocked while ApplyFilter may move the selection, so ShowSelected
    // runs once, after FillCompareWith has dropped the rows now hidden.
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        {
            const QSignalBlocker block(list_);
            ApplyFilter();
        }
        FillCompareWith();
        ShowSelected();
    });
    // Choosing another entry to compare with recomputes the whole comparison.
    connect(compareWith_, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });

    // Runs last, when every widget it fills exists.
    Refresh();
}

// While a restore runs the program's image is in flux, so the dialog treats the transceiver as not
// connected: no image offered, none compared.
bool BackupsDialog::Connected() const {
    return core_.rig.RigVelkaProp_EditEnabled() && !core_.RestoreRunning();
}

void BackupsDialog::Refresh() {
    // The selection is kept by file name, since the rows are rebuilt and their order may change.
    const std::string selected = selectedName();
    // Empty when nothing is connected; ours() then matches no entry.
    const std::string key = Connected() ? core_.ConnectedIdentity().key() : std::string();

    std::vector<BackupKeeper::Entry> all;
    // Files opened from outside come first, in outside_ order, loaded again on every refresh and
    // never reordered by the partitions below.
    for (const std::string& path : outside_)
        all.push_back({path, core_.backups.Load(path)});
    // A folder that cannot be listed is told as such: a part of it would pass for all of it.
    auto listed = core_.backups.List();
    std::vector<BackupKeeper::Entry> folder;
    QString problem;
    if (listed) {
        folder = std::move(*listed);
    } else {
        problem = QStringLiteral("Cannot list the backups folder.\n\n%1: %2")
                      .arg(q(core_.backups.store().folder()), q(listed.reason()));
    }
    // A problem is shown in a box only when it differs from the last one, so refreshing while the
    // folder stays unlistable does not reopen it; the summary keeps showing it.
    const bool newProblem = !problem.isEmpty() && problem != listProblem_;
    listProblem_ = problem;
    // With none connected, no backup is the connected transceiver's to come first.
    heading_->setText(
        (Connected() ? QStringLiteral("Backups in %1, the connected transceiver's first, newest "
                                      "first:")
                     : QStringLiteral("Backups in %1, each transceiver's newest first:"))
            .arg(q(core_.backups.store().folder())));
    // The connected radio's backups, then the other usable ones, then the rest; List gives each
    // radio's newest first. The contents decide whose a file is, not its name.
    const auto ours = [&key](const BackupKeeper::Entry& e) {
        return !key.empty() && e.load.usable() && e.load.record->identity.key() == key;
    };
    const auto usable = [](const BackupKeeper::Entry& e) { return e.load.usable(); };
    // Two stable partitions keep List's order within each group: [A other, B ours, C unusable, D
    // ours] becomes [B, D, A, C].
    const auto others = std::stable_partition(folder.begin(), folder.end(), ours);
    std::stable_partition(others, folder.end(), usable);
    // From here shown_[i] is row i of the list; selectedName, FillCompareWith and OpenFile rely on
    // it.
    std::move(folder.begin(), folder.end(), std::back_inserter(all));
    shown_ = std::move(all);

    // Blocked so that clearing and reselecting call no ShowSelected midway; it is called once at
    // the end.
    const QSignalBlocker block(list_);
    list_->clear();
    QTreeWidgetItem* reselect = nullptr;
    for (const BackupKeeper::Entry& e : shown_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kFileColumn, q(e.name));
        item->setToolTip(kFileColumn, PlainToolTip(q(e.name)));
        // Reselected by name; when the file has gone, nothing is selected.
        if (e.name == selected) reselect = item;
        if (!e.load.usable()) {
            // Readable at a glance as any other line: only the reason marks it.
            item->setText(kMadeColumn, QStringLiteral("Unusable: %1").arg(q(e.load.reason)));
            item->setIcon(kMadeColumn, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            for (int col = 0; col < list_->columnCount(); ++col)
                item->setToolTip(col, PlainToolTip(q(e.load.reason)));
            // An unusable row gets no filter data, so any non-empty filter hides it.
            continue;
        }
        const BackupRecord& r = *e.load.record;
        item->setText(kTimeColumn, When(r.utcSeconds));
        item->setText(kMadeColumn, q(BackupOriginLabel(r.origin)));
        item->setText(kRadioColumn, ours(e)
                                        ? QStringLiteral("%1 (connected)").arg(q(r.identity.serial))
                                        : q(r.identity.serial));
        item->setToolTip(kRadioColumn, PlainToolTip(Radio(r.identity)));
        // The time as shown, serial and model code, joined by newlines into the one string the
        // filter searches.
        item->setData(
            kTimeColumn, kFilterRole,
            QStringList{item->text(kTimeColumn), q(r.identity.serial), q(r.identity.model)}.join(
                QLatin1Char('\n')));
        // Only a file opened from outside has a path for a name; the folder's files have bare
        // names.
        if (BackupKeeper::IsPath(e.name)) {
            item->setToolTip(kFileColumn, PlainToolTip(QStringLiteral("%1\nOutside the backups "
                                                                      "folder")
                                                           .arg(q(e.name))));
        }
    }
    // The order matters: the filter hides rows first, so FillCompareWith can skip them, and
    // ShowSelected then sees the refreshed combo.
    if (reselect != nullptr) reselect->setSelected(true);
    ApplyFilter();
    FillCompareWith();
    ShowSelected();
    if (newProblem) ShowProblem(listProblem_);
}

// chosen tells "the program's image" (empty data) from nothing chosen, whose data reads as empty
// too.
void BackupsDialog::FillCompareWith() {
    const bool chosen = compareWith_->currentIndex() >= 0;
    const QString keep = compareWith_->currentData().toString();
    // Blocked so clearing and refilling do not call ShowSelected.
    const QSignalBlocker block(compareWith_);
    compareWith_->clear();
    // An empty name stands for the program's image.
    if (Connected()) compareWith_->addItem(QStringLiteral("The program's image"), QString());
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const BackupKeeper::Entry& e = shown_[i];
        // A line the filter hides is not compared with either.
        if (!e.load.usable() || list_->topLevelItem(static_cast<int>(i))->isHidden()) continue;
        const BackupRecord& r = *e.load.record;
        compareWith_->addItem(
            QStringLiteral("%1, serial %2, %3").arg(Described(r), q(r.identity.serial), q(e.name)),
            q(e.name));
    }
    // The open list is widened to its longest line while the closed combo keeps its minimum width.
    compareWith_->view()->setMinimumWidth(std::max(0, compareWith_->view()->sizeHintForColumn(0)));
    // The previous choice if still offered, else the program's image when connected, else none
    // (-1): a chosen backup the filter now hides falls back to index 0, the image.
    int index = chosen ? compareWith_->findData(keep) : -1;
    if (index < 0 && Connected()) index = 0;
    compareWith_->setCurrentIndex(index);
}

// A case-insensitive substring test on each row's filter data; an empty or blank filter shows
// every row.
void BackupsDialog::ApplyFilter() {
    const QString text = filter_->text().trimmed();
    QTreeWidgetItem* firstShown = nullptr;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const bool hide =
            !text.isEmpty() &&
            !item->data(kTimeColumn, kFilterRole).toString().contains(text, Qt::CaseInsensitive);
        item->setHidden(hide);
        if (!hide && firstShown == nullptr) firstShown = item;
    }
    // selectedItems() leaves hidden lines out: the selection model still holds them.
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    // When the selected row is now hidden, the selection moves to the first visible row, or to
    // none when every row is hidden.
    if (selected.isEmpty() || !list_->isRowHidden(selected.front().row(), QModelIndex())) return;
    list_->clearSelection();
    list_->setCurrentItem(firstShown);
}

// A restore question asked about the previous connection must not be answered for the new one, so
// it is closed before the list is rebuilt.
void BackupsDialog::ConnectionChanged() {
    if (confirm_ != nullptr) confirm_->close();
    Refresh();
}

// The selected row's index into shown_; empty when nothing is selected or the row falls outside
// shown_.
std::string BackupsDialog::selectedName() const {
    const QList<QTreeWidgetItem*> s = list_->selectedItems();
    if (s.isEmpty()) return {};
    const int row = list_->indexOfTopLevelItem(s.front());
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return {};
    return shown_[static_cast<std::size_t>(row)].name;
}

// Everything the previous selection enabled is reset first, so copy, CSV, report and restore never
// act on a comparison no longer shown.
void BackupsDialog::ShowSelected() {
    differences_->clear();
    comparison_.reset();
    againstProgram_ = false;
    comparedImage_.clear();
    comparedSerial_.clear();
    visit_.reset();
    table_.clear();
    restore_->setEnabled(false);
    report_->setEnabled(false);
    copy_->setEnabled(false);
    saveCsv_->setEnabled(false);
    copyAction_->setEnabled(false);
    detail_->clear();

    const std::string name = selectedName();
    // A listing problem outranks an empty folder, which outranks a mere lack of selection.
    if (name.empty()) {
        summary_->setText(!listProblem_.isEmpty() ? listProblem_
                          : shown_.empty()        ? QStringLiteral("No backup has been kept yet.")
                                                  : QStringLiteral("Select a backup to compare."));
        return;
    }
    // Loaded again: the file may have changed since the list was read.
    const BackupLoad load = core_.backups.Load(name);
    if (!load.usable()) {
        detail_->setText(QStringLiteral("%1 cannot be used: %2").arg(q(name), q(load.reason)));
        summary_->setText(QStringLiteral("This file can be neither compared nor restored."));
        return;
    }
    const BackupRecord& r = *load.record;
    QString detail = QStringLiteral("%1\n%2\nTransceiver %3. Written by %4.")
                         .arg(q(name), Described(r), Radio(r.identity), q(r.program));
    if (BackupKeeper::IsPath(name)) detail += QStringLiteral(" Outside the backups folder.");
    detail_->setText(detail);

    // Restore always compares with the program; Compare does so only when the chosen entry is the
    // image, whose data is empty, and index >= 0 tells that from nothing chosen.
    const bool withProgram =
        mode_ == Mode::Restore ||
        (compareWith_->currentIndex() >= 0 && compareWith_->currentData().toString().isEmpty());
    if (withProgram) {
        if (!Connected()) {
            summary_->setText(mode_ == Mode::Restore
                                  ? QStringLiteral("Connect the transceiver to restore a backup.")
                                  : QStringLiteral("Choose a backup to compare with; the "
                                                   "program's image is offered while connected."));
            return;
        }
        // A backup of another model or sub code is not compared at all; the reason stands as the
        // summary.
        if (const auto why = WhyNotComparable(r.identity, core_.ConnectedIdentity())) {
            summary_->setText(q(*why));
            return;
        }
        comparison_ = core_.CompareWithBackup(r);
        againstProgram_ = true;
        // The compared image and serial are kept: AskRestore checks the file still holds that
        // image, RestoreQuestion warns when the serial is another unit's.
        comparedImage_ = r.image;
        comparedSerial_ = r.identity.serial;
        ShowComparison(*comparison_, QStringLiteral("Backup"), QStringLiteral("Now"),
                       QStringLiteral("Backup: %1, %2").arg(q(name), Described(r)),
                       QStringLiteral("Now: the program's image of serial %1")
                           .arg(q(core_.ConnectedIdentity().serial)));
        const ImageComparison& c = *comparison_;
        QString text =
            c.identical()
                ? QStringLiteral("The backup (%1) holds the same memory as the program.")
                      .arg(Described(r))
                : QStringLiteral("Backup (%1): %2 differ from the program's image.")
                      .arg(Described(r), ItemsAndBytes(c, "adjustment item", "adjustment items"));
        if (mode_ == Mode::Restore) {
            // Restore is enabled only when the core would accept the file; its reason joins the
            // summary.
            const auto why = WhyNotRestorable(name, load);
            if (why) text += QStringLiteral("\n") + *why;
            restore_->setEnabled(!why);
        }
        summary_->setText(text);
        return;
    }

    // With each transceiver's newest first, the first later entry of the same identity with an
    // earlier time is the backup just before it: of 12:00, 11:00 and 10:00, selecting 12:00 picks
    // 11:00. It is not used when the filter hides it.
    if (compareWith_->currentIndex() < 0) {
        // Nothing chosen yet: the same radio's backup before this one, what it was changed from.
        const auto selected = std::find_if(shown_.begin(), shown_.end(),
                                           [&name](const auto& e) { return e.name == name; });
        const auto before =
            selected == shown_.end()
                ? shown_.end()
                : std::find_if(std::next(selected), shown_.end(), [&r](const auto& e) {
                      return e.load.usable() && e.load.record->identity.key() == r.identity.key() &&
                             e.load.record->utcSeconds < r.utcSeconds;
                  });
        const int index = before == shown_.end() ? -1 : compareWith_->findData(q(before->name));
        if (index < 0) {
            summary_->setText(QStringLiteral("Choose what to compare it with."));
            return;
        }
        // Blocked so setting the index does not re-enter ShowSelected.
        const QSignalBlocker block(compareWith_);
        compareWith_->setCurrentIndex(index);
    }
    const std::string otherName = compareWith_->currentData().toString().toStdString();
    // The chosen entry and the selected one are the same file; comparing it with itself would say
    // nothing.
    if (otherName == name) {
        summary_->setText(
            QStringLiteral("Choose another backup to compare with: this is the "
                           "backup selected."));
        return;
    }
    const BackupLoad other = core_.backups.Load(otherName);
    if (!other.usable()) {
        summary_->setText(
            QStringLiteral("%1 cannot be used: %2").arg(q(otherName), q(other.reason)));
        return;
    }
    if (const auto why = WhyNotComparable(r.identity, other.record->identity)) {
        summary_->setText(q(*why));
        return;
    }
    // The older on the left, as a visit's report reads: found, then left.
    Compared older{name, r};
    Compared newer{otherName, *other.record};
    // The older goes on the left; at equal times the selected backup stays there.
    if (newer.record.utcSeconds < older.record.utcSeconds) std::swap(older, newer);
    // Each image is written whole into its own clsCmcEeprom from address 0 and compared over the
    // items the rig names.
    clsCmcEeprom first;
    clsCmcEeprom second;
    first.WriteBlock(0, older.record.image);
    second.WriteBlock(0, newer.record.image);
    comparison_ = CompareImages(first, second, core_.rig.RigVelkaOp_ComparedItems());
    if (older.record.utcSeconds == newer.record.utcSeconds) {
        // Made at the same second: neither is the older.
        ShowComparison(
            *comparison_, QStringLiteral("Backup"), QStringLiteral("Other backup"),
            QStringLiteral("Backup: %1, %2").arg(q(name), Described(r)),
            QStringLiteral("Other backup: %1, %2").arg(q(otherName), Described(*other.record)));
    } else {
        // Headings by age, such as "older: " and the time; the copied titles add the origin and
        // file, so a pasted table names its sources.
        const auto heading = [](const QString& age, const Compared& c) {
            return QStringLiteral("%1: %2").arg(age, When(c.record.utcSeconds));
        };
        const auto copied = [](const QString& title, const Compared& c) {
            return QStringLiteral("%1, %2, %3")
                .arg(title, q(BackupOriginLabel(c.record.origin)), q(c.name));
        };
        const QString left = heading(QStringLiteral("older"), older);
        const QString right = heading(QStringLiteral("newer"), newer);
        ShowComparison(*comparison_, left, right, copied(left, older), copied(right, newer));
    }
    // A report needs both backups of one transceiver (same identity key); another unit of the same
    // model is compared but not reported.
    if (r.identity.key() == other.record->identity.key()) {
        // The older is what was found, the newer what was left; at the same second the selected
        // backup counts as found.
        visit_.emplace(std::move(older), std::move(newer));
        report_->setEnabled(true);
    }
    const ImageComparison& c = *comparison_;
    summary_->setText(
        c.identical()
            ? QStringLiteral("The backup (%1) and the other backup (%2) hold the same memory.")
                  .arg(Described(r), Described(*other.record))
            : QStringLiteral("%1 differ between the backup (%2) and the other backup (%3).")
                  .arg(ItemsAndBytes(c, "adjustment item", "adjustment items"), Described(r),
                       Described(*other.record)));
}

// The headings are replaced on each comparison, and table_ is built from the same comparison, so
// what is copied or saved matches what is shown.
void BackupsDialog::ShowComparison(const ImageComparison& c, const QString& first,
                                   const QString& second, const QString& firstCopied,
                                   const QString& secondCopied) {
    differences_->setHeaderLabels(
        {QStringLiteral("Item"), first, second, QStringLiteral("Addresses")});
    // Copied or saved, the table names what it compares.
    table_ = ComparisonTable(c, firstCopied.toStdString(), secondCopied.toStdString());
    const std::size_t bytes = DifferingBytes(c);
    // Each group appears only when it has entries; an identical comparison leaves the tree empty,
    // yet copy and CSV are still enabled for its table.
    if (!c.items.empty()) {
        auto* group = new QTreeWidgetItem(
            differences_, {QStringLiteral("Adjustment items (%1)").arg(c.items.size())});
        for (const ItemDifference& d : c.items) {
            // Values are trimmed for display only; table_ keeps them as ComparisonTable gives
            // them.
            new QTreeWidgetItem(group, {q(d.title).trimmed(), q(d.backupValue).trimmed(),
                                        q(d.currentValue).trimmed()});
        }
    }
    if (!c.others.empty()) {
        auto* group =
            new QTreeWidgetItem(differences_, {QStringLiteral("Other parts of the memory (%1)")
                                                   .arg(Counted(bytes, "byte", "bytes"))});
        // Its heading counts bytes, not entries: "Other parts of the memory (3 bytes)".
        for (const MapDifference& d : c.others) {
            new QTreeWidgetItem(
                group, {q(d.name), q(d.backupText), q(d.currentText), q(AddressList(d.addresses))});
        }
    }
    differences_->expandAll();
    QFont bold = differences_->font();
    bold.setBold(true);
    // Group rows are bold and span every column.
    for (int i = 0; i < differences_->topLevelItemCount(); ++i) {
        differences_->topLevelItem(i)->setFont(0, bold);
        differences_->topLevelItem(i)->setFirstColumnSpanned(true);
    }
    copy_->setEnabled(true);
    saveCsv_->setEnabled(true);
    copyAction_->setEnabled(true);
}

// The core's reason with CRLF turned to LF for a Qt label.
std::optional<QString> BackupsDialog::WhyNotRestorable(const std::string& name,
                                                       const BackupLoad& load) const {
    // The core's own words: the technician reads one story whichever refuses.
    const auto why = core_.WhyNotRestorable(name, load);
    if (!why) return std::nullopt;
    return q(*why).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Empty unless the comparison is with the program's image; adds a warning for another unit's
// backup and for a file outside the folder.
QString BackupsDialog::RestoreQuestion() const {
    if (!comparison_ || !againstProgram_) return {};
    QString text = QStringLiteral("Write %1 to the radio?")
                       .arg(ItemsAndBytes(*comparison_, "changed item", "changed items"));
    const std::string connected = core_.ConnectedIdentity().serial;
    if (comparedSerial_ != connected) {
        text += QStringLiteral(
                    "\n\nThe backup is of another unit, serial %1: the transceiver "
                    "connected, serial %2, would hold that unit's adjustments.")
                    .arg(q(comparedSerial_), q(connected));
    }
    const std::string name = selectedName();
    if (BackupKeeper::IsPath(name)) {
        text += QStringLiteral("\n\nThe file %1 is outside the backups folder.").arg(q(name));
    }
    return text;
}

void BackupsDialog::AskRestore() {
    const std::string name = selectedName();
    // Does nothing without a selection, without a comparison against the program, or while a
    // question is already open: one question at a time.
    if (name.empty() || !comparison_ || !againstProgram_ || confirm_ != nullptr) return;
    // Opened, not run: the ticks go on while the technician reads it.
    confirm_ = new QMessageBox(QMessageBox::Question, windowTitle(), RestoreQuestion(),
                               QMessageBox::Yes | QMessageBox::No, this);
    ShowPlainText(*confirm_);
    confirm_->setDefaultButton(QMessageBox::No);
    confirm_->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* yes = confirm_->button(QMessageBox::Yes);
    // The file name is captured when asked, so changing the selection later does not change which
    // file is written.
    connect(confirm_, &QMessageBox::buttonClicked, this, [this, yes, name](QAbstractButton* b) {
        if (b != yes) return;
        // Only what the technician saw compared may go to the radio.
        const BackupLoad now = core_.backups.Load(name);
        // Any change to the file's image since the comparison, or a file no longer usable, writes
        // nothing and shows the comparison afresh.
        if (!now.usable() || now.record->image != comparedImage_) {
            ShowSelected();
            ShowProblem(
                QStringLiteral("The backup file has changed since it was compared; "
                               "nothing was written.\n\nLook at the comparison again."));
            return;
        }
        // The dialog writes nothing itself: it hands the name on through restoreConfirmed and
        // closes.
        emit restoreConfirmed(q(name));
        close();
    });
    // Window-modal and returns at once, unlike exec.
    confirm_->open();
}

void BackupsDialog::OpenFile() {
    // Suggests the folder of the most recently opened outside file, else the home folder.
    const QString suggested =
        outside_.empty() ? QDir::homePath() : QFileInfo(q(outside_.front())).absolutePath();
    // openFileChooser_, when set, takes the place of the file dialog; the button's text without
    // its & titles the dialog.
    const QString path = openFileChooser_
                             ? openFileChooser_(suggested)
                             : QFileDialog::getOpenFileName(
                                   this, openFile_->text().remove(QLatin1Char('&')), suggested,
                                   QStringLiteral("Calvex ADJ backups (*.vbk);;All files (*)"));
    if (!path.isEmpty()) OpenFile(path);
}

void BackupsDialog::OpenFile(const QString& path) {
    const QFileInfo file(path);
    std::string name = file.absoluteFilePath().toStdString();
    // A file of the folder itself is the one listed already.
    const QFileInfo folder(q(core_.backups.store().folder()));
    // Canonical paths let a link or a ".." path to a folder file map to its bare name, but only
    // when that name is already listed.
    if (folder.exists() && file.exists() && file.canonicalPath() == folder.canonicalFilePath()) {
        const std::string own = file.fileName().toStdString();
        const auto listed = std::find_if(shown_.begin(), shown_.end(),
                                         [&own](const auto& e) { return e.name == own; });
        if (listed != shown_.end()) name = own;
    }
    if (BackupKeeper::IsPath(name)) {
        // Moved to the front without duplicates: reopening an outside file lists it first again.
        outside_.erase(std::remove(outside_.begin(), outside_.end(), name), outside_.end());
        outside_.insert(outside_.begin(), name);
    }
    Refresh();
    const auto at = std::find_if(shown_.begin(), shown_.end(),
                                 [&name](const auto& e) { return e.name == name; });
    // When the file is not in shown_ after the refresh, nothing is selected.
    if (at == shown_.end()) return;
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(at - shown_.begin()));
    // The file asked for is shown, whatever the filter holds.
    if (item->isHidden()) filter_->clear();
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
    // Compare mode stops at showing the file; Restore goes on to ask.
    if (mode_ != Mode::Restore) return;

    // Refused as the core refuses a file of the folder, before any question is asked.
    if (const auto why = WhyNotRestorable(name, core_.backups.Load(name))) {
        ShowProblem(*why);
        return;
    }
    AskRestore();
}

// table_ as tab-separated text, used for the clipboard.
QString BackupsDialog::ComparisonText() const {
    return q(TabSeparated(table_));
}

void BackupsDialog::CopyComparison() {
    if (table_.empty()) return;
    QGuiApplication::clipboard()->setText(ComparisonText());
}

void BackupsDialog::SaveComparisonAsCsv() {
    if (table_.empty()) return;
    // completeBaseName drops only the last suffix: "radio.vbk" suggests "comparison-radio.csv" in
    // the home folder.
    const QString base = QFileInfo(q(selectedName())).completeBaseName();
    const QString suggested = QDir::home().filePath(QStringLiteral("comparison-%1.csv").arg(base));
    const QString path = saveFileChooser_ ? saveFileChooser_(suggested)
                                          : QFileDialog::getSaveFileName(
                                                this, QStringLiteral("Save as CSV"), suggested,
                                                QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) return;
    // A comparison never takes the place of a backup.
    if (const auto saved =
            WriteChosenFile(path.toStdString(), CsvText(table_), ChosenKind::Other, ".csv");
        !saved) {
        ShowProblem(
            QStringLiteral("Cannot save the comparison.\n\n%1: %2").arg(path, q(saved.reason())));
    }
}

// Only when visit_ is set; the report's time is now, local with UTC, found from the older backup
// and left from the newer.
std::optional<ServiceReport> BackupsDialog::ReportOfComparison() const {
    if (!visit_) return std::nullopt;
    const auto from = [](const Compared& c) {
        return QStringLiteral("%1, %2").arg(Described(c.record), q(c.name)).toStdString();
    };
    ServiceVisit facts;
    facts.time = When(QDateTime::currentSecsSinceEpoch()).toStdString();
    facts.technician = core_.Technician();
    facts.foundFrom = from(visit_->first);
    facts.leftFrom = from(visit_->second);
    facts.backups = {visit_->first.name, visit_->second.name};
    return core_.ReportOfBackups(facts, visit_->first.record, visit_->second.record);
}

void BackupsDialog::ShowProblem(const QString& text) {
    // One problem box at a time: the one open is closed before the next opens.
    if (problem_ != nullptr) problem_->close();
    problem_ = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(kProgramTitle), text,
                               QMessageBox::Ok, this);
    ShowPlainText(*problem_);
    problem_->setAttribute(Qt::WA_DeleteOnClose);
    problem_->open();
}

}  // namespace calvex

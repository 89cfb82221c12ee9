/*
 * Lists a radio's service visits for choosing one to report: an optional row for the visit under
 * way, then one row per journal record, in the order given. Each row stores in kVisitRole either
 * kUnderWay or its index into visits_, so filtering and reporting never depend on row positions.
 * Filter hides rows whose text lacks the typed words but always keeps the under-way row, and moves
 * the current row to a visible one. ReportSelected closes the dialog and hands the chosen visit to
 * the matching callback in Actions.
 */
#include "shell/qt/VisitsDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <set>

#include "rig/ServiceReport.h"

namespace calvex {

namespace {

// The row's index into the visits; the visit under way has none.
constexpr int kVisitRole = Qt::UserRole;
constexpr int kUnderWay = -1;

// Singular only for exactly one: 1 gives "1 sweep", 0 or 2 give "0 sweeps", "2 sweeps".
QString Count(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

}  // namespace

QString VisitsDialog::RowText(const VisitRecord& v) {
    // The start time is shown in local time, which is what a date typed in the filter is matched
    // against.
    const QString began =
        QDateTime::fromSecsSinceEpoch(v.begun).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // A set, so several changes to the same item count once: three changes to two items read "2
    // items changed".
    std::set<std::string> items;
    for (const auto& c : v.changes)
        items.insert(c.item);
    std::size_t sweeps = 0;
    // One sweep per filter whose last curve has a nonzero serial, so the count never exceeds
    // kFilters.
    for (int16_t f = 0; f < SweepCurves::kFilters; ++f)
        sweeps += v.sweeps.Last(f).serial != 0 ? 1 : 0;
    QString text =
        began + QStringLiteral("  ") +
        QString::fromStdString(RadioName(v.identity.model, v.identity.sub, v.identity.serial)) +
        QStringLiteral(": ") + Count(items.size(), "item changed", "items changed") +
        QStringLiteral(", ") + Count(v.procedures.size(), "procedure step", "procedure steps") +
        QStringLiteral(", ") + Count(sweeps, "sweep", "sweeps");
    if (!v.cutShort.empty()) text += QStringLiteral(" (its record ends early)");
    return text;
}

VisitsDialog::VisitsDialog(const QString& radio, bool underWay, std::vector<VisitRecord> visits,
                           Actions actions, QWidget* parent)
    : QDialog(parent),
      visits_(std::move(visits)),
      actions_(std::move(actions)),
      underWay_(underWay) {
    setWindowTitle(QStringLiteral("Service report"));
    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(radio.isEmpty() ? QStringLiteral("The visits of every radio, newest first.")
                                   : QStringLiteral("The visits of %1, newest first.").arg(radio),
                   this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("Filter by serial, model or date"));
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    layout->addWidget(filter_);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Visits"));
    if (underWay_) {
        auto* row = new QListWidgetItem(QStringLiteral("This visit, under way"), list_);
        row->setData(kVisitRole, kUnderWay);
    }
    for (std::size_t i = 0; i < visits_.size(); ++i) {
        // Text from a file is shown as plain text: a list item never interprets it.
        auto* row = new QListWidgetItem(RowText(visits_[i]), list_);
        row->setData(kVisitRole, static_cast<int>(i));
    }
    // Row 0 is the under-way row when there is one, else the first journal row.
    list_->setCurrentRow(0);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    report_ = buttons->addButton(QStringLiteral("&Show report"), QDialogButtonBox::AcceptRole);
    backups_ =
        buttons->addButton(QStringLiteral("From two &backups…"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    report_->setDefault(true);
    layout->addWidget(buttons);

    connect(filter_, &QLineEdit::textChanged, this, &VisitsDialog::Filter);
    connect(report_, &QPushButton::clicked, this, &VisitsDialog::ReportSelected);
    connect(list_, &QListWidget::itemActivated, this, [this] { ReportSelected(); });
    connect(backups_, &QPushButton::clicked, this, [this] {
        close();
        // Closed before the callback so the backups window opens after this dialog is gone.
        if (actions_.fromBackups) actions_.fromBackups();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    resize(720, 380);
}

void VisitsDialog::Filter(const QString& text) {
    const QString wanted = text.trimmed();
    for (int r = 0; r < list_->count(); ++r) {
        QListWidgetItem* row = list_->item(r);
        // Matched case-insensitively anywhere in the row text, so "2601" finds a model and
        // "2024-05" a month.
        const bool show = row->data(kVisitRole).toInt() == kUnderWay || wanted.isEmpty() ||
                          row->text().contains(wanted, Qt::CaseInsensitive);
        row->setHidden(!show);
    }
    QListWidgetItem* current = list_->currentItem();
    // A hidden current row would still be reported on Enter, so the first visible row is made
    // current instead.
    if (current == nullptr || current->isHidden()) {
        for (int r = 0; r < list_->count(); ++r) {
            if (!list_->item(r)->isHidden()) {
                list_->setCurrentRow(r);
                break;
            }
        }
    }
    // With every row filtered out, the current row stays hidden and the button is disabled.
    report_->setEnabled(list_->currentItem() != nullptr && !list_->currentItem()->isHidden());
}

void VisitsDialog::ReportSelected() {
    QListWidgetItem* row = list_->currentItem();
    if (row == nullptr || row->isHidden()) return;
    // Read before close(), which may tear the list down.
    const int i = row->data(kVisitRole).toInt();
    close();
    if (i == kUnderWay) {
        if (actions_.reportUnderWay) actions_.reportUnderWay();
    } else if (actions_.reportOf) {
        // at() throws rather than reading past visits_ if a stored index were out of range.
        actions_.reportOf(visits_.at(static_cast<std::size_t>(i)));
    }
}

}  // namespace calvex

/*
 * Shows the constants in use as a dialog: a label naming the file they were read from, then a
 * read-only table with one row per constant. Rows whose written form is set are tinted, and the
 * table is given a minimum height that fits every row, up to a cap.
 */
#include "shell/qt/ConstantsWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace calvex {

ConstantsWindow::ConstantsWindow(const QString& file, const std::vector<ConstantShown>& constants,
                                 QWidget* parent)
    : QDialog(parent), file_(new QLabel), table_(new QTableWidget) {
    setWindowTitle(QStringLiteral("Constants"));
    // A path is shown as written, whatever it holds.
    file_->setTextFormat(Qt::PlainText);
    // The file path is put in with arg() and shown as plain text, so any markup characters it
    // holds appear as they are.
    file_->setText(QStringLiteral("The TXF constants in use, read from %1 when the program "
                                  "started.")
                       .arg(file));
    file_->setWordWrap(true);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("TEMPS from"),
                                       QStringLiteral("ppm"), QStringLiteral("Written as")});
    table_->setRowCount(static_cast<int>(constants.size()));
    table_->verticalHeader()->hide();
    // Cells cannot be edited, and a click selects the whole row.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table takes ownership of each item; numeric columns are right-aligned and the written
    // text is left-aligned.
    const auto cell = [this](int row, int column, const QString& text, bool right) {
        auto* item = new QTableWidgetItem(text);
        if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, column, item);
    };
    for (std::size_t k = 0; k < constants.size(); ++k) {
        const ConstantShown& c = constants[k];
        const int row = static_cast<int>(k);
        cell(row, 0, QString::number(c.line), true);
        QString from = QString::number(c.border);
        // The degrees are added only where celsius is set, with one decimal, for example "812
        // (25.0 °C)".
        if (c.celsius) from += QStringLiteral(" (%1 \u00B0C)").arg(*c.celsius, 0, 'f', 1);
        cell(row, 1, from, true);
        // Up to seven significant digits, with no forced decimals.
        cell(row, 2, QString::number(c.ppm, 'g', 7), true);
        cell(row, 3, c.written, false);
        if (!c.written.isEmpty()) {
            // Read otherwise than it may have been meant: marked as the start-up question was.
            for (int column = 0; column < 4; ++column) {
                table_->item(row, column)->setBackground(QColor(255, 240, 200));
                // Black text is set along with the fixed light background, so the row stays
                // readable under a dark palette.
                table_->item(row, column)->setForeground(QColor(Qt::black));
            }
        }
    }
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    // All 21 rows at once where the screen has room for them.
    int rows = table_->horizontalHeader()->height() + 2 * table_->frameWidth();
    // Adds the header, both frame edges and every row's height.
    for (int row = 0; row < table_->rowCount(); ++row)
        rows += table_->rowHeight(row);
    // Capped at 420 px; beyond that the table scrolls.
    table_->setMinimumHeight(std::min(rows, 420));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());
}

}  // namespace calvex

/*
 * Builds the report's document once from the ServiceReport and renders it as HTML, each block
 * through HtmlRenderer. Fill draws each curve block as an image resource named by its block index,
 * the same name its img tag asks for, then sets the HTML. The preview, the print and the PDF are
 * all filled this way. PrintPages lays the document out on pages with a header and a footer band,
 * after KeepCaptionsWithCurves has moved any split curve paragraph. Pdf renders into memory;
 * SavePdf and SaveCsv write through WriteChosenFile; Save asks for a path, from the injected
 * chooser or a file dialog, and reports a failure without blocking.
 */
#include "shell/qt/ReportWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <variant>

#include "shell/ChosenFile.h"
#include "shell/qt/Charts.h"
#include "shell/qt/PlainText.h"

namespace calvex {

namespace {

// Every text from the report passes through here, so any markup in it shows as written instead of
// being read as HTML.
QString q(const std::string& s) {
    return QString::fromStdString(s).toHtmlEscaped();
}

// The image a curve's block shows, block its place in the document.
QString CurveSource(std::size_t block) {
    // Fill registers the image under this name and HtmlRenderer's img tag asks for it, so the two
    // must agree; block 4 gives "sweep:4".
    return QStringLiteral("sweep:%1").arg(block);
}

// Renders each kind of block as HTML onto the end of html; block is the block's place in the
// document, which names a curve's image.
struct HtmlRenderer {
    QString& html;
    std::size_t block;

    void operator()(const ReportHeading& heading) const {
        html += QStringLiteral("<h3>%1</h3>").arg(q(heading.text));
    }

    void operator()(const ReportLines& lines) const {
        switch (lines.style) {
            case ReportLineStyle::Paragraph: {
                QStringList escaped;
                for (const auto& line : lines.lines)
                    escaped << q(line);
                // The lines become one paragraph, broken by <br>: "a" and "b" give <p>a<br>b</p>.
                html += QStringLiteral("<p>%1</p>").arg(escaped.join(QStringLiteral("<br>")));
                break;
            }
            case ReportLineStyle::Bullets:
                html += QStringLiteral("<ul>");
                for (const auto& line : lines.lines)
                    html += QStringLiteral("<li>%1</li>").arg(q(line));
                html += QStringLiteral("</ul>");
                break;
            case ReportLineStyle::Fixed:
                html += QStringLiteral("<pre>");
                for (const auto& line : lines.lines)
                    html += q(line) + QStringLiteral("\n");
                html += QStringLiteral("</pre>");
                break;
        }
    }

    void operator()(const ReportTable& table) const {
        // The heading row in its own part: on paper it heads each page the table goes on to.
        html +=
            QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><thead><tr>");
        for (const auto& column : table.columns) {
            html += (column.numeric ? QStringLiteral("<th>%1</th>")
                                    : QStringLiteral("<th align=\"left\">%1</th>"))
                        .arg(q(column.heading));
        }
        // An extra last column, after all of the table's columns, marks the changed rows.
        html += QStringLiteral("<th>%1</th></tr></thead><tbody>").arg(q(table.changedHeading));
        for (const auto& row : table.rows) {
            html += QStringLiteral("<tr>");
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                // A row with fewer cells than columns gets empty cells, so every row has as many
                // cells as the heading; cells beyond the columns are dropped.
                QString cell = c < row.cells.size() ? q(row.cells[c]) : QString();
                // Bold only where the row changed and the column asks for emphasis.
                if (row.changed && table.columns[c].strong)
                    cell = QStringLiteral("<b>%1</b>").arg(cell);
                html += (table.columns[c].numeric ? QStringLiteral("<td align=\"right\">%1</td>")
                                                  : QStringLiteral("<td>%1</td>"))
                            .arg(cell);
            }
            html += QStringLiteral("<td align=\"center\">%1</td></tr>")
                        .arg(row.changed ? q(table.changedText) : QString());
        }
        html += QStringLiteral("</tbody></table>");
    }

    void operator()(const ReportCurve& curve) const {
        html += QStringLiteral("<p>%1<br><img src=\"%2\"></p>")
                    .arg(q(curve.caption), CurveSource(block));
    }
};

// The page a point of a paged document lies on.
int PageOf(qreal y, qreal pageHeight) {
    // With pages 1000 high, y 1999 lies on page 1 and y 2000 on page 2.
    return static_cast<int>(std::floor(y / pageHeight));
}

QPageSize LocalePageSize() {
    // Letter where paper is measured in inches (the United States and its neighbours).
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                      : QPageSize(QPageSize::A4);
}

}  // namespace

QString ReportWindow::Html(const ReportDocument& document) {
    QString html = QStringLiteral("<h2>%1</h2>").arg(q(document.title));
    for (std::size_t b = 0; b < document.blocks.size(); ++b)
        std::visit(HtmlRenderer{html, b}, document.blocks[b]);
    return html;
}

ReportWindow::ReportWindow(ServiceReport report, FileChooser choose, QWidget* parent)
    : QDialog(parent),
      report_(std::move(report)),
      document_(BuildReportDocument(report_)),
      choose_(std::move(choose)) {
    setWindowTitle(QStringLiteral("Service report"));
    auto* layout = new QVBoxLayout(this);
    preview_ = new QTextBrowser(this);
    // Filled before the cursor is moved; Fill adds the images before it sets the HTML.
    Fill(*preview_->document());
    // The text went in before the cursor, which now stands at its end: the preview opens at the
    // report's title instead.
    preview_->moveCursor(QTextCursor::Start);
    layout->addWidget(preview_);
    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Print\u2026"), this);
    pdf_ = new QPushButton(QStringLiteral("Save as P&DF\u2026"), this);
    csv_ = new QPushButton(QStringLiteral("Save as &CSV\u2026"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {print, pdf_, csv_}) {
        // Not auto-default, so a button does not take Enter just because it has focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        // The page size is set before the dialog, so the dialog opens with the locale's paper;
        // cancelling prints nothing.
        printer.setPageSize(LocalePageSize());
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
        PrintPages(printer);
    });
    connect(pdf_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("PDF files (*.pdf)"), QStringLiteral(".pdf"), true); });
    connect(csv_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("CSV files (*.csv)"), QStringLiteral(".csv"), false); });
    // As tall as the screen allows, with room for the window's frame.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // 60 px is left for the frame, and 820 is used when no screen is known; the height is then
    // held to 300..820, so 1040 px available gives 820, and 700 gives 640.
    const int room = screen != nullptr ? screen->availableGeometry().height() - 60 : 820;
    resize(760, std::clamp(room, 300, 820));
}

void ReportWindow::Fill(QTextDocument& document) const {
    for (std::size_t b = 0; b < document_.blocks.size(); ++b) {
        const auto* curve = std::get_if<ReportCurve>(&document_.blocks[b]);
        if (curve == nullptr) continue;
        // The chart is drawn off screen at a fixed 460 by 240 and taken as a still image.
        SweepChart chart(QString::fromStdString(curve->name));
        chart.curve(curve->curve);
        chart.resize(460, 240);
        document.addResource(QTextDocument::ImageResource, QUrl(CurveSource(b)),
                             chart.grab().toImage());
    }
    document.setHtml(Html(document_));
}

void ReportWindow::KeepCaptionsWithCurves(QTextDocument& document) {
    const qreal height = document.pageSize().height();
    // A document with no page height is not paged, so there is nothing to move.
    if (height <= 0) return;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool image = false;
        // The scan stops at the first image fragment found in the block.
        for (auto it = block.begin(); !it.atEnd() && !image; ++it)
            image = it.fragment().charFormat().isImageFormat();
        if (!image) continue;
        // A caption and its curve are one paragraph: one that starts on a page and ends on the
        // next starts on the next, when it fits a page at all.
        const QRectF at = layout->blockBoundingRect(block);
        // Pages 1000 high, a block from 1900 to 2100: its top is on page 1 and its last pixel on
        // page 2, so it gets a break. A block as tall as a page or taller is left alone, since a
        // break would not keep it whole. Using bottom - 1 keeps a block that ends exactly on a
        // page edge on that page.
        if (at.height() >= height || PageOf(at.top(), height) == PageOf(at.bottom() - 1, height))
            continue;
        QTextBlockFormat format = block.blockFormat();
        // Or'ed in, so any break policy the block already had is kept.
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
}

void ReportWindow::PrintPages(QPagedPaintDevice& device) const {
    QTextDocument document;
    // Laid out in the device's own units, so that text and curves keep their size on paper.
    document.documentLayout()->setPaintDevice(&device);
    Fill(document);
    const QRectF page(QPointF(0, 0),
                      device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    QFont small = document.defaultFont();
    small.setPointSizeF(8);
    const QFontMetricsF metrics(small, &device);
    const qreal line = metrics.height();
    // A line of header and one of footer, each with a line's gap to the text.
    const qreal band = 2 * line;
    document.setPageSize(QSizeF(page.width(), page.height() - 2 * band));
    // This needs the page height set just above, and it must come before pageCount so that moved
    // paragraphs are counted.
    KeepCaptionsWithCurves(document);
    const qreal body = document.pageSize().height();
    const int pages = document.pageCount();
    const QString header = QString::fromStdString(document_.pageHeader);
    QPainter painter(&device);
    for (int p = 0; p < pages; ++p) {
        // Stops if the device cannot start another page.
        if (p > 0 && !device.newPage()) break;
        painter.setFont(small);
        painter.drawText(QRectF(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(header, Qt::ElideRight, page.width()));
        painter.drawText(QRectF(0, page.height() - line, page.width(), line),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages));
        painter.save();
        // Page p's slice starts at p * body in the document; shifting up by that and down by the
        // header band puts it under the header. With body 5000 and band 200, page 2 shifts by
        // -9800.
        painter.translate(0, band - p * body);
        // The clip keeps the next page's text out of this page.
        document.drawContents(&painter, QRectF(0, p * body, page.width(), body));
        painter.restore();
    }
}

QByteArray ReportWindow::Pdf() const {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer finishes the PDF when it goes.
        QPdfWriter writer(&buffer);
        // At 1200 dpi the device units are fine, so text and curves keep their detail.
        writer.setResolution(1200);
        writer.setPageSize(LocalePageSize());
        writer.setCreator(QStringLiteral("Calvex ADJ"));
        writer.setTitle(QString::fromStdString(document_.title));
        // 20 mm at the sides and 15 mm at top and bottom; PrintPages draws only inside them.
        writer.setPageMargins(QMarginsF(20, 15, 20, 15), QPageLayout::Millimeter);
        PrintPages(writer);
    }
    return pdf;
}

bool ReportWindow::SavePdf(const QString& path, QString* why) const {
    // Made whole in memory first, then written in one step as every file the program writes.
    const QByteArray pdf = Pdf();
    // An empty buffer means the writer produced nothing.
    if (pdf.isEmpty()) {
        if (why != nullptr) *why = QStringLiteral("the PDF could not be made");
        return false;
    }
    return Write(path, std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())),
                 QStringLiteral(".pdf"), why);
}

bool ReportWindow::SaveCsv(const QString& path, QString* why) const {
    return Write(path, ReportDocumentCsv(document_), QStringLiteral(".csv"), why);
}

bool ReportWindow::Write(const QString& path, const std::string& contents, const QString& suffix,
                         QString* why) {
    const auto saved =
        WriteChosenFile(path.toStdString(), contents, ChosenKind::Other, suffix.toStdString());
    // The reason is copied only on failure, and only when the caller asked for it.
    if (!saved && why != nullptr) *why = QString::fromStdString(saved.reason());
    return saved.ok();
}

void ReportWindow::Save(const QString& filter, const QString& suffix, bool pdf) {
    // The name says whose report it is and when it was saved.
    const QString suggested = QDir::home().filePath(QStringLiteral("%1-%2%3").arg(
        QString::fromStdString(report_.fileStem),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")), suffix));
    // An injected chooser takes the place of the file dialog, as tests need.
    const QString path = choose_
                             ? choose_(suggested, filter)
                             : QFileDialog::getSaveFileName(this, windowTitle(), suggested, filter);
    // An empty path means the choice was cancelled: nothing is written and nothing is said.
    if (path.isEmpty()) return;
    QString why;
    if (!(pdf ? SavePdf(path, &why) : SaveCsv(path, &why))) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, windowTitle(),
                            QStringLiteral("Cannot save the report.\n%1: %2").arg(path, why),
                            QMessageBox::Ok, this);
        ShowPlainText(*box);
        // The box deletes itself when closed, and open() shows it without waiting, so Save returns
        // at once.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

}  // namespace calvex

// The service report as the technician gets it: the preview, the PDF (its text read back with
// pdftotext) and the CSV.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QInputDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "DesktopBench.h"
#include "rig/ReportSamples.h"
#include "shell/qt/BackupsDialog.h"
#include "shell/qt/ReportWindow.h"
#include "shell/qt/VisitsDialog.h"

namespace calvex {
namespace {

// How many images the document shows whose picture it holds (a sweep's curve, drawn in).
int ImagesShown(QTextDocument& document) {
    // Walks every fragment of every block. A fragment counts only if it is an image and the
    // document holds a resource under its name that converts to a non-null QImage, so an <img>
    // with nothing registered behind it is not counted.
    int images = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QVariant image = document.resource(QTextDocument::ImageResource,
                                                     QUrl(format.toImageFormat().name()));
            images += !image.value<QImage>().isNull() ? 1 : 0;
        }
    }
    return images;
}

// The preview, and so the print and the PDF made of the same HTML, carries every block of the
// report's document in order, each text as written whatever markup it holds; each sweep's curve
// is drawn in, and a changed row's item stands out.
TEST(ServiceReportWindow, ThePreviewCarriesEveryBlockOfTheDocument) {
    // For each sample, an empty result from MissingText means the preview text holds every text of
    // the built document. The image count must equal the number of ReportCurve blocks.
    for (const auto& sample : testing::ReportSamples()) {
        SCOPED_TRACE(sample.name);
        const ReportDocument document = BuildReportDocument(sample.report);
        ReportWindow window(sample.report, {});
        QTextDocument& preview = *window.preview()->document();
        EXPECT_EQ(testing::MissingText(preview.toPlainText().toStdString(),
                                       testing::ReportTexts(document)),
                  "");
        const auto curves = std::count_if(
            document.blocks.begin(), document.blocks.end(),
            [](const ReportBlock& block) { return std::holds_alternative<ReportCurve>(block); });
        EXPECT_EQ(ImagesShown(preview), curves);
    }
    ReportWindow window(testing::FullReport(), {});
    QTextDocument& preview = *window.preview()->document();
    // find returns the first match. "Power(Hi)" and "213" must be bold and "210" must not. "Mod
    // <W>" is found as literal text, so its angle brackets are shown, not taken as markup, and it
    // is not bold.
    for (const auto& [item, changed] : {std::pair{"Power(Hi)", true}, std::pair{"213", true},
                                        std::pair{"210", false}, std::pair{"Mod <W>", false}}) {
        QTextCursor at = preview.find(QString::fromUtf8(item));
        ASSERT_FALSE(at.isNull()) << item;
        EXPECT_EQ(at.charFormat().fontWeight() == QFont::Bold, changed) << item;
    }
}

TEST(ServiceReportWindow, ThePreviewThePdfAndTheCsvNameWhatChanged) {
    testing::Desktop d;
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QString next;
    QString suggested;
    // Stands in for the save dialog: it records the suggested name and returns whatever `next`
    // holds. `next` is set just before each click, so the PDF and the CSV land in the temporary
    // directory.
    d.window.saveFileChooser([&](const QString& s) {
        suggested = s;
        return next;
    });
    d.start();
    // Before Connect no visit is under way: the report is of an earlier one, from its backups.
    d.window.reportAction()->trigger();
    EXPECT_EQ(d.window.reportWindow(), nullptr);
    ASSERT_NE(d.window.backupsDialog(), nullptr);
    EXPECT_EQ(d.window.backupsDialog()->mode(), BackupsDialog::Mode::Compare);
    d.window.backupsDialog()->close();
    d.connect();
    d.core.Technician("A. Tech");
    const int power = d.line(" Power(Hi)");
    ASSERT_GE(power, 0);
    const int16_t found = d.core.console.Value(static_cast<int16_t>(power));
    // Raises Power(Hi) by 2 from its found value. If found is 5, the CSV row must read
    // "Power(Hi),5,7,yes", and the preview must count 1 changed item.
    d.core.console.UpDown(static_cast<int16_t>(power), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.idleAfterConnect(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.reportAction()->isEnabled(); }, 5000));

    d.window.reportAction()->trigger();
    ReportWindow* report = d.window.reportWindow();
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    // Lets the event loop run 50 ms after the window is exposed, then reads the scroll position.
    QTest::qWait(50);
    EXPECT_EQ(report->preview()->verticalScrollBar()->value(), 0) << "the preview opens at its top";
    const QString preview = report->preview()->toPlainText();
    const QString row = QStringLiteral("Power(Hi)");
    EXPECT_TRUE(preview.contains(QStringLiteral("Adjustment items (1 changed)")))
        << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("Technician: A. Tech")));
    EXPECT_EQ(testing::MissingText(preview.toStdString(), testing::ReportTexts(report->document())),
              "");

    const QString pdfPath = out.filePath(QStringLiteral("report.pdf"));
    next = pdfPath;
    report->pdfButton()->click();
    ASSERT_TRUE(QFileInfo::exists(pdfPath));
    EXPECT_TRUE(
        QFileInfo(suggested).fileName().startsWith(QStringLiteral("service-report-20417735-")))
        << suggested.toStdString() << ": the name says whose report it is";
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is installed by scripts/setup";
    QProcess text;
    // With "-" as the output file, pdftotext writes the PDF's text to standard output. -layout
    // keeps the columns side by side on each line.
    text.start(pdftotext, {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& part :
         {QStringLiteral("Service report: Velka 2601/0100"), QStringLiteral("Technician: A. Tech"),
          QStringLiteral("Adjustment items (1 changed)"), row, QStringLiteral("changed"),
          QStringLiteral("Backups made in this visit")}) {
        EXPECT_TRUE(pdf.contains(part)) << part.toStdString() << "\n" << pdf.toStdString();
    }

    const QString csvPath = out.filePath(QStringLiteral("report.csv"));
    next = csvPath;
    report->csvButton()->click();
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString rows = QString::fromUtf8(csv.readAll());
    // The header is fixed and each row ends in CRLF.
    EXPECT_TRUE(rows.startsWith(QStringLiteral("item,found,left,changed\r\n")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Power(Hi),%1,%2,yes\r\n").arg(found).arg(found + 2)))
        << rows.toStdString();
}

}  // namespace
}  // namespace calvex

namespace calvex {
namespace {

// A report over several pages: every page says whose report it is, when, and which page of how
// many it is.
TEST(ServiceReportWindow, EveryPrintedPageNamesTheRadioTheDateAndItsNumber) {
    ServiceReport long_ = testing::FullReport();
    long_.pageHeader = "Velka 2601/0100, serial 12345678, 2026-12-10 23:40 (22:40 UTC)";
    // 90 more items push the item table past one page, so page headers and the repeated table head
    // can be checked.
    for (int i = 0; i < 90; ++i)
        long_.items.push_back({"Item " + std::to_string(i), "1", "1", false});
    const ReportWindow window(long_, {});
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString path = out.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(window.SavePdf(path));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is installed by scripts/setup";
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // pdftotext ends each page with a form feed, so "a\fb\f" splits into three pieces. Dropping
    // the trailing blank piece leaves two, one per page.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GE(pages.size(), 2);
    int tablePages = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_TRUE(pages[p].contains(QString::fromStdString(long_.pageHeader)))
            << pages[p].toStdString();
        // n in "Page p of n" is checked against the page count read back from the text.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())))
            << pages[p].toStdString();
        // A page that goes on with the item table heads it again.
        if (pages[p].contains(QRegularExpression(QStringLiteral("Item \\d+ ")))) {
            // A page counts as a table page when an "Item <digits> " row appears on it. " +" in
            // the pattern allows any padding -layout puts between the column heads.
            ++tablePages;
            EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("Item +Found +Left"))))
                << pages[p].toStdString();
        }
    }
    // At least two table pages means the table head was printed again at least once.
    EXPECT_GE(tablePages, 2);
    EXPECT_TRUE(pages.join(QString()).contains(QStringLiteral("Backups made in this visit")));
    // The last backup entry on the last page shows the report was not cut short.
    EXPECT_TRUE(pages.back().contains(QString::fromStdString(long_.backups.back())))
        << "the report runs to its end";
}

// On paper a sweep's caption never stands at a page's foot with its curve on the next page.
TEST(ServiceReportWindow, ACaptionStaysOnThePageOfItsCurve) {
    const auto straddles = [](QTextDocument& document, const QTextBlock& block) {
        // Compares the page index of the block's top with that of its bottom minus 1, so a block
        // ending exactly on a page line is not counted twice. With a page height of 300, a block
        // from 250 to 300 gives 0 and 0 (one page); 250 to 320 gives 0 and 1 (straddles).
        const QRectF at = document.documentLayout()->blockBoundingRect(block);
        const qreal page = document.pageSize().height();
        return std::floor(at.top() / page) != std::floor((at.bottom() - 1) / page);
    };
    bool tried = false;
    // More and more lines before the curve, until its caption would end a page.
    for (int filler = 0; filler < 40 && !tried; ++filler) {
        QTextDocument document;
        QImage curve(200, 120, QImage::Format_RGB32);
        curve.fill(Qt::white);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("sweep:0")), curve);
        // The 120-pixel curve fits on a 300-high page, so caption and curve can always share a
        // page, but depending on the filler they may also cross a page line.
        document.setPageSize(QSizeF(400, 300));
        document.setHtml(QStringLiteral("<p>line</p>").repeated(filler) +
                         QStringLiteral("<p>BPF T1: set to 44<br><img src=\"sweep:0\"></p>"));
        QTextBlock captioned = document.lastBlock();
        // Layouts that already fit are skipped. Only the first straddling one is tested, since
        // `tried` ends the loop.
        if (!straddles(document, captioned)) continue;
        tried = true;
        // After the call, the last block must fit on one page and still begin with the caption
        // text.
        ReportWindow::KeepCaptionsWithCurves(document);
        EXPECT_FALSE(straddles(document, document.lastBlock())) << filler << " lines before";
        EXPECT_TRUE(document.lastBlock().text().startsWith(QStringLiteral("BPF T1: set to 44")));
    }
    // Fails if no filler count from 0 to 39 made the block straddle, so the check above cannot
    // pass without running.
    EXPECT_TRUE(tried) << "no layout put the caption at a page's foot";
}

// The first report of a run asks the technician's name when none is set, once; the report shown
// is made again with it.
TEST(ServiceReportWindow, TheFirstReportAsksTheTechniciansNameOnce) {
    testing::Desktop d;
    d.start();
    d.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.reportAction()->isEnabled(); }, 5000));
    d.window.reportAction()->trigger();
    ASSERT_NE(d.window.reportWindow(), nullptr) << "the report is there at once";
    QInputDialog* ask = d.window.technicianDialog();
    ASSERT_NE(ask, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
    // The padded answer must come back trimmed as "B. Smith", both in the remade preview and in
    // the core.
    ask->setTextValue(QStringLiteral(" B. Smith "));
    ask->accept();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return d.window.reportWindow() != nullptr &&
                   d.window.reportWindow()->preview()->toPlainText().contains(
                       QStringLiteral("Technician: B. Smith"));
        },
        5000));
    EXPECT_EQ(d.core.Technician(), "B. Smith");

    // Named now, and asked once a run in any case.
    d.core.Technician("");
    d.window.reportAction()->trigger();
    // Gives a dialog 20 ms to appear if one were going to. Either no dialog or a hidden one
    // passes.
    QTest::qWait(20);
    EXPECT_TRUE(d.window.technicianDialog() == nullptr ||
                !d.window.technicianDialog()->isVisible());
}

// An earlier visit's journal of the radio that answered so, begun at utc, its memory as read.
void EarlierJournal(IVisitStore& store, const std::string& answer, int64_t utc,
                    const std::string& image) {
    // A clock fixed at `utc`, so the journal's entries are stamped at the given time.
    struct At final : IUtcClock {
        int64_t now;
        int64_t utcSeconds() const override { return now; }
    } at;
    at.now = utc;
    VisitJournal journal;
    journal.UseStore(store);
    journal.UseClock(at);
    // Begin returns the journal's name; an empty name means it could not be begun.
    const std::string name = journal.Begin(answer);
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(journal.Add(name, ImageRead(utc, "Read at Connect", image)));
    // One image read, then one procedure step 60 seconds later. The listing later counts "1
    // procedure step", and the preview shows "TXF finished: setting 126".
    ASSERT_TRUE(journal.Add(name, ProcedureStep(utc + 60, "TXF", "finished", "setting 126")));
}

// File > Service report offers the visit under way and the journals of the connected radio;
// with none connected, every radio's, with a filter.
TEST(ServiceReportWindow, EarlierVisitsAreOfferedFromTheirJournals) {
    testing::Desktop d;
    d.start();
    d.connect();
    const std::string answer = d.core.rig.RigVelkaProp_ConnectedIdentity();
    const std::string image = d.core.radio.eepImage.ReadBlock(0, kBackupImageSize);
    std::string otherAnswer = answer;
    otherAnswer[9] = 'Z';  // another serial
    // Two earlier journals an hour apart: one for the connected radio, one for the radio with the
    // changed answer.
    EarlierJournal(d.visits, answer, 1700000000, image);
    EarlierJournal(d.visits, otherAnswer, 1700003600, image);

    d.window.reportAction()->trigger();
    VisitsDialog* visits = d.window.visitsDialog();
    ASSERT_NE(visits, nullptr);
    // While connected, the other radio's journal is left out.
    ASSERT_EQ(visits->list()->count(), 2) << "the visit under way and this radio's earlier one";
    EXPECT_EQ(visits->list()->item(0)->text(), QStringLiteral("This visit, under way"));
    EXPECT_TRUE(visits->list()->item(1)->text().contains(QStringLiteral("1 procedure step")));
    visits->list()->setCurrentRow(1);
    visits->reportButton()->click();
    ReportWindow* report = d.window.reportWindow();
    ASSERT_NE(report, nullptr);
    const QString text = report->preview()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Journal: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TXF finished: setting 126"))) << text.toStdString();
    report->close();

    // Not connected: every radio's visits, the one just under way among them.
    d.core.rig.RigOpFunc_ResetAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.core.rig.RigVelkaProp_EditEnabled(); }, 5000));
    d.window.reportAction()->trigger();
    visits = d.window.visitsDialog();
    ASSERT_NE(visits, nullptr);
    // Not connected: the visit under way plus both earlier journals.
    ASSERT_EQ(visits->list()->count(), 3);
    const std::string serial = BackupIdentity::FromAnswer(otherAnswer).serial;
    // The serial is typed in lower case, so exactly one visible row means the filter ignores case.
    visits->filter()->setText(QString::fromStdString(serial).toLower());
    int shown = 0;
    for (int r = 0; r < visits->list()->count(); ++r)
        shown += visits->list()->item(r)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1) << serial;
    visits->filter()->setText(QStringLiteral("no such radio"));
    // When the filter hides every row, Report is disabled, but Backups still opens the backups
    // dialog.
    EXPECT_FALSE(visits->reportButton()->isEnabled());
    visits->backupsButton()->click();
    EXPECT_NE(d.window.backupsDialog(), nullptr) << "a visit of which there is no journal";
}

}  // namespace
}  // namespace calvex

// What the technician sees of the readings: how old they are, the sweep as a picture, the chart
// over time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QTest>

#include "DesktopBench.h"
#include "shell/qt/Charts.h"

namespace calvex {
namespace {

TEST(ReadingsView, TheListsTellTheirAgeAndGreyOutWhenOldUnlessLive) {
    testing::Desktop d;
    d.start();
    d.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.ageLabel(0)->isVisible(); }, 5000));
    EXPECT_TRUE(d.window.ageLabel(0)->text().startsWith(QStringLiteral("Read ")))
        << d.window.ageLabel(0)->text().toStdString();
    EXPECT_FALSE(d.window.monitorStale(0));
    // Nothing reads them again: after a few seconds they are doubted, and F5 is named.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.monitorStale(1); }, 20000));
    EXPECT_TRUE(d.window.ageLabel(1)->text().contains(QStringLiteral("F5")));
    // Each value greys as it passes the limit: the round read them a tick apart.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < 8; ++row)
                if (!d.window.monitorRowGreyed(1, row)) return false;
            return true;
        },
        5000));

    // Live readings: the values are fresh again and stay so.
    d.window.liveAction()->trigger();
    EXPECT_TRUE(d.core.LiveReadings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window.monitorStale(1); }, 20000));
    const int ticks = d.ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.ticks > ticks + 200; }, 20000));
    EXPECT_FALSE(d.window.monitorStale(0));
    EXPECT_FALSE(d.window.monitorStale(1));
    for (int row = 0; row < 8; ++row)
        EXPECT_FALSE(d.window.monitorRowGreyed(1, row)) << row;
    d.window.readingsChartAction()->trigger();
    ASSERT_NE(d.window.readingsChart(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d.window.readingsChart()->series(Reading::Temps).size() > 3; }, 10000));
    EXPECT_FALSE(d.window.readingsChart()->series(Reading::Sd).empty());
}

// The chart as the technician reads it: clock time along the bottom, a gap where nothing was
// read, the scale beside the values and never over them.
TEST(ReadingsView, TheChartShowsClockTimeGapsAndItsScaleOutsideTheValues) {
    ReadingsHistory history;
    const int64_t now = 1000000;
    // A minute and a half of readings, two minutes of nothing, then a minute more.
    for (int64_t t = now - 290000; t <= now - 200000; t += 1000)
        history.Add({t, Reading::Vin, 170, 13.3 + static_cast<double>(t % 7000) / 10000});
    for (int64_t t = now - 80000; t <= now - 20000; t += 1000)
        history.Add({t, Reading::Vin, 150, 11.7});
    history.Add({now - 5000, Reading::Sd, 40, 0.78});
    ReadingsChart chart;
    chart.resize(640, 420);
    const QDateTime wallNow(QDate(2026, 12, 13), QTime(14, 6, 30));
    chart.refresh(history, now, wallNow);

    const auto runs = chart.runs(Reading::Vin);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].back().first, now - 200000);
    EXPECT_EQ(runs[1].front().first, now - 80000);
    EXPECT_EQ(chart.runs(Reading::Sd).size(), 1u);

    std::vector<QString> labels;
    for (const auto& [ms, text] : chart.timeMarks())
        labels.push_back(text);
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("14:02"), QStringLiteral("14:03"),
                                            QStringLiteral("14:04"), QStringLiteral("14:05"),
                                            QStringLiteral("14:06")}));
    EXPECT_EQ(chart.timeMarks().front().first, now - 270000);

    for (const QSize size : {QSize(640, 420), QSize(420, 300), QSize(1200, 800)}) {
        chart.resize(size);
        for (int k = 0; k < static_cast<int>(std::size(ReadingsChart::kShown)); ++k) {
            const auto [top, low] = chart.scaleLabels(k);
            for (int j = 0; j < static_cast<int>(std::size(ReadingsChart::kShown)); ++j) {
                EXPECT_FALSE(top.intersects(chart.plotArea(j))) << size.width() << " " << k;
                EXPECT_FALSE(low.intersects(chart.plotArea(j))) << size.width() << " " << k;
            }
            EXPECT_GE(top.left(), 0);
        }
    }
    // Painted whole at the smallest size it allows.
    chart.resize(chart.minimumSize());
    QImage image(chart.size(), QImage::Format_ARGB32);
    chart.render(&image);
}

// At a chart's least width and in a font half as large again (a 150 % desktop), each caption is
// read whole, on as many lines as it needs, below what the chart draws.
TEST(ReadingsView, ChartCaptionsWrapInsteadOfBeingCut) {
    SweepChart sweep(QStringLiteral("BPF T1"));
    SweepCurve curve;
    curve.points = {{-100, 20, 0.39}, {14, 154, 3.02}, {127, 26, 0.51}};
    curve.optimum = 14;
    curve.firstBest = 12;
    curve.lastBest = 16;
    curve.settledRaw = 154;
    curve.all = true;
    sweep.curve(curve);
    ReadingsChart readings;
    const auto fits = [](QWidget& chart, const QString& caption, const QRectF& place,
                         const std::vector<QRectF>& above) {
        const QRect needed = chart.fontMetrics().boundingRect(
            place.adjusted(4, 0, -4, 0).toRect(), Qt::AlignHCenter | Qt::TextWordWrap, caption);
        EXPECT_LE(needed.height(), place.height()) << caption.toStdString();
        EXPECT_LE(place.bottom(), chart.height());
        for (const QRectF& area : above) {
            EXPECT_LT(area.bottom(), place.top());
            EXPECT_GT(area.height(), 10);
        }
    };
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        for (QWidget* chart : {static_cast<QWidget*>(&sweep), static_cast<QWidget*>(&readings)}) {
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() * scale);
            chart->setFont(font);
            chart->resize(chart->minimumSize());
        }
        ASSERT_GT(sweep.fontMetrics().horizontalAdvance(sweep.caption()), sweep.width())
            << "a caption longer than the chart is wide";
        fits(sweep, sweep.caption(), sweep.captionRect(), {sweep.plotArea()});
        std::vector<QRectF> strips;
        for (int k = 0; k < static_cast<int>(std::size(ReadingsChart::kShown)); ++k)
            strips.push_back(readings.plotArea(k));
        fits(readings, readings.caption(), readings.captionRect(), strips);
    }
}

TEST(ReadingsView, TheSweepPanelShowsAFinishedSweep) {
    testing::Desktop d;
    d.start();
    d.connect();
    d.window.sweepAction()->trigger();
    ASSERT_NE(d.window.sweepWindow(), nullptr);
    EXPECT_TRUE(d.window.sweepWindow()->chart(0)->curve().points.empty());
    EXPECT_TRUE(d.window.sweepWindow()->chart(0)->caption().startsWith(QStringLiteral("No sweep")));

    d.core.console.EnterPushed(Index(VelkaItem::BpfT1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !d.window.sweepWindow()->chart(0)->curve().points.empty(); }, 60000));
    const SweepCurve& curve = d.window.sweepWindow()->chart(0)->curve();
    EXPECT_EQ(curve.optimum, d.core.console.Value(Index(VelkaItem::BpfT1)));
    EXPECT_LE(curve.firstBest, curve.optimum);
    EXPECT_GE(curve.lastBest, curve.optimum);
    EXPECT_TRUE(curve.settledRaw.has_value());
    EXPECT_TRUE(d.window.sweepWindow()->chart(0)->caption().startsWith(
        QStringLiteral("optimum %1").arg(curve.optimum)));
    EXPECT_TRUE(d.window.sweepWindow()->chart(1)->curve().points.empty()) << "T2 was not swept";
    // It paints without trouble at its size.
    EXPECT_FALSE(d.window.sweepWindow()->grab().isNull());
}

}  // namespace
}  // namespace calvex

// What the technician sees of the readings: how old they are, the sweep as a picture, the chart
// over time.
#include <gtest/gtest.h>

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

// The window on laptop screens at the usual scales: its first place fits the screen, and at that
// size and at the least size allowed no control covers another, each lies inside the window and
// the console shows every line.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <functional>
#include <vector>

#include "DesktopBench.h"
#include "TestScreens.h"

namespace calvex {
namespace {

// The visible controls of the window that must not cover one another, in window coordinates.
std::vector<std::pair<std::string, QRect>> Controls(frmMain& w) {
    std::vector<std::pair<std::string, QRect>> out;
    const auto add = [&](const std::string& name, QWidget* c) {
        if (c->isVisible()) out.emplace_back(name, QRect(c->mapTo(&w, QPoint(0, 0)), c->size()));
    };
    add("port label", w.portLabel());
    for (int i = 0; i < 3; ++i)
        add("button " + std::to_string(i), w.button(i));
    add("monitor 0", w.monitorList(0));
    add("monitor 1", w.monitorList(1));
    add("console", w.consoleList());
    return out;
}

// everyMonitorLine: where the screen has room for them, the monitor lists scroll no line away
// (a zoomed console takes that room first).
void ExpectNothingCovered(frmMain& w, bool everyMonitorLine = false) {
    const auto controls = Controls(w);
    ASSERT_GE(controls.size(), 7u);
    const QRect inside = w.rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(inside.contains(controls[i].second)) << controls[i].first;
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
                << controls[i].first << " and " << controls[j].first;
        }
    }
    // The panel's frame starts below the buttons, its top edge seen whole.
    const int panelTop = w.panel(1)->mapTo(&w, QPoint(0, 0)).y();
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(w.button(i)->mapTo(&w, QPoint(0, w.button(i)->height())).y(), panelTop)
            << "button " << i << " over the panel's frame";
    }
    QListWidget* console = w.consoleList();
    ASSERT_GT(console->count(), 0);
    EXPECT_GE(console->viewport()->height(), console->count() * console->sizeHintForRow(0))
        << "every line of the console is shown";
    for (int i = 0; i < 2; ++i) {
        MonitorListWidget* list = w.monitorList(i);
        ASSERT_GT(list->count(), 1);
        ASSERT_TRUE(list->note()->isVisible()) << "the lists were read";
        EXPECT_FALSE(list->note()->geometry().intersects(list->viewport()->geometry()))
            << "monitor " << i << ": the note covers none of the lines";
        EXPECT_TRUE(list->rect().contains(list->note()->geometry()));
        EXPECT_GE(list->note()->height(), list->note()->fontMetrics().height())
            << "monitor " << i << ": the note is read whole";
        if (everyMonitorLine) {
            EXPECT_GE(list->viewport()->height(), list->count() * list->sizeHintForRow(0))
                << "monitor " << i << ": every line is shown";
        }
    }
}

TEST(WindowFit, TheFirstPlaceFitsSmallScaledScreensAndTheLeastSizeStillShowsEverything) {
    for (const testing::ScaledScreen& s : testing::kSmallScreens) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " +
                     std::to_string(s.dpi) + " dpi");
        testing::Desktop d;
        d.window.move(s.x + 20, 20);
        ASSERT_EQ(d.window.screen()->geometry(), QRect(s.x, 0, s.width, s.height));
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.connect());
        const QRect room = d.window.screen()->availableGeometry();
        EXPECT_TRUE(room.contains(d.window.frameGeometry()))
            << d.window.frameGeometry().width() << "x" << d.window.frameGeometry().height();
        ExpectNothingCovered(d.window, true);

        d.window.resize(d.window.minimumSize());
        QTest::qWait(20);
        EXPECT_TRUE(room.contains(QRect(room.topLeft(), d.window.minimumSize())))
            << "the least size fits the screen too";
        ExpectNothingCovered(d.window, true);
        // Smaller is refused.
        d.window.resize(200, 150);
        EXPECT_EQ(d.window.size(), d.window.minimumSize());
    }
}

// The windows the menus open lie on the screen whole, wherever the main window stands on it,
// and beside it, clear of the console, wherever the screen has room for both.
TEST(WindowFit, TheWindowsTheMenusOpenLieOnTheScreenBesideTheConsole) {
    int withoutRoom = 0, aboveConsole = 0;
    for (const testing::ScaledScreen& s : testing::kSmallScreens) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " +
                     std::to_string(s.dpi) + " dpi");
        testing::Desktop d;
        d.window.move(s.x + 20, 20);
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.connect());
        const QRect room = d.window.screen()->availableGeometry();
        const QPoint firstPlace = d.window.pos();
        struct Opened {
            const char* name;
            QAction* action;
            std::function<QWidget*()> window;
        };
        const std::vector<Opened> opened = {
            {"sweep curves", d.window.sweepAction(), [&] { return d.window.sweepWindow(); }},
            {"readings chart", d.window.readingsChartAction(),
             [&] { return d.window.readingsChart(); }},
            {"constants", d.window.constantsAction(), [&] { return d.window.constantsWindow(); }},
            {"service report", d.window.reportAction(), [&] { return d.window.reportWindow(); }},
            {"backups", d.window.compareAction(), [&] { return d.window.backupsDialog(); }},
            {"user guide", d.window.guideAction(), [&] { return d.window.guideWindow(); }},
        };
        // Where the program first puts it, then in the screen's lower right corner, partly off
        // the screen.
        for (const bool corner : {false, true}) {
            for (const Opened& o : opened) {
                SCOPED_TRACE(std::string(o.name) + (corner ? " (corner)" : ""));
                if (corner) {
                    // Its middle still on the screen, whose neighbour lies close to its right.
                    d.window.move(room.right() - d.window.frameGeometry().width() * 3 / 5,
                                  room.bottom() - d.window.frameGeometry().height() * 3 / 5);
                } else {
                    d.window.move(firstPlace);
                }
                QTest::qWait(20);
                o.action->trigger();
                QWidget* w = o.window();
                ASSERT_NE(w, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
                QTest::qWait(20);
                const QRect at = w->frameGeometry();
                EXPECT_TRUE(room.contains(at))
                    << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
                if (!corner) {
                    EXPECT_TRUE(room.contains(d.window.frameGeometry()))
                        << d.window.frameGeometry().x() << "," << d.window.frameGeometry().y()
                        << " " << d.window.frameGeometry().width() << "x"
                        << d.window.frameGeometry().height() << " room " << room.x() << ","
                        << room.y() << " " << room.width() << "x" << room.height();
                }
                const QRect console(d.window.consoleList()->mapToGlobal(QPoint(0, 0)),
                                    d.window.consoleList()->size());
                if (!corner &&
                    d.window.frameGeometry().width() + w->minimumWidth() <= room.width()) {
                    EXPECT_FALSE(at.intersects(console))
                        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                        << " main " << d.window.frameGeometry().x() << " "
                        << d.window.frameGeometry().width() << " least " << w->minimumWidth();
                } else if (!corner) {
                    // No room beside it: as narrow as it goes against the screen's right edge, the
                    // main window at the left one.
                    ++withoutRoom;
                    EXPECT_EQ(at.right(), room.right());
                    EXPECT_EQ(d.window.frameGeometry().left(), room.left());
                    EXPECT_LE(w->width(), w->minimumWidth() + 2);
                    // Above the console, where it is short enough for that room.
                    const int frame = at.height() - w->height();
                    if (w->minimumHeight() + frame <= console.top() - room.top()) {
                        ++aboveConsole;
                        EXPECT_FALSE(at.intersects(console));
                    }
                }
                w->close();
                QTest::qWait(20);
            }
        }
    }
    EXPECT_GT(withoutRoom, 0) << "a screen too small for both was tried";
    EXPECT_GT(aboveConsole, 0) << "a window short enough to stand above the console was tried";
}

}  // namespace
// Bench reading: the console's text grows a step at a time for as long as the screen lets the
// whole window, every console line in it, be seen; normal size and smaller come back.
TEST(WindowFit, TheConsoleZoomsWhileTheWholeWindowFitsTheScreen) {
    for (const testing::ScaledScreen& s : testing::kSmallScreens) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " +
                     std::to_string(s.dpi) + " dpi");
        testing::Desktop d;
        // The largest zoom, kept from a larger screen: shown as large as this one holds.
        d.core.ConsoleZoom(CalvexCore::kZoomMost);
        d.window.move(s.x + 20, 20);
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.connect());
        const QRect room = d.window.screen()->availableGeometry();
        EXPECT_LT(d.window.zoomShown(), CalvexCore::kZoomMost);
        EXPECT_EQ(d.core.ConsoleZoom(), CalvexCore::kZoomMost) << "kept for a larger screen";
        EXPECT_TRUE(room.contains(d.window.frameGeometry()))
            << d.window.frameGeometry().width() << "x" << d.window.frameGeometry().height();
        ExpectNothingCovered(d.window);

        d.window.zoomNormalAction()->trigger();
        const auto size = [&] { return d.window.consoleList()->font().pointSizeF(); };
        const qreal normal = size();
        d.window.zoomInAction()->trigger();
        EXPECT_GT(size(), normal);
        for (int press = 0; press < 20 && d.window.zoomInAction()->isEnabled(); ++press)
            d.window.zoomInAction()->trigger();
        QTest::qWait(20);
        EXPECT_FALSE(d.window.zoomInAction()->isEnabled());
        // The window widened with the text: each line whole, unless the screen is full.
        const QListWidget* console = d.window.consoleList();
        EXPECT_TRUE(console->sizeHintForColumn(0) <= console->viewport()->width() ||
                    d.window.frameGeometry().width() + 40 >= room.width())
            << console->sizeHintForColumn(0) << " in " << console->viewport()->width();
        EXPECT_TRUE(room.contains(d.window.frameGeometry()))
            << d.window.frameGeometry().width() << "x" << d.window.frameGeometry().height();
        ExpectNothingCovered(d.window);

        d.window.zoomNormalAction()->trigger();
        EXPECT_EQ(size(), normal);
        d.window.zoomOutAction()->trigger();
        EXPECT_LT(size(), normal);
    }
}

// The next start finds the console's zoom and each window where the technician left them; a
// window whose place now lies over the console opens beside it instead.
TEST(WindowFit, TheZoomAndEachWindowsPlaceAreKeptForTheNextStart) {
    const testing::ScaledScreen& s = testing::kSmallScreens[0];
    std::string settings;
    QRect mainAt, constantsAt;
    {
        testing::Desktop d;
        d.window.move(s.x + 20, 20);
        ASSERT_NO_FATAL_FAILURE(d.start());
        d.window.zoomInAction()->trigger();
        d.window.zoomInAction()->trigger();
        d.window.move(s.x + 60, 40);
        d.window.constantsAction()->trigger();
        QWidget* constants = d.window.constantsWindow();
        ASSERT_NE(constants, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(constants));
        constants->move(s.x + 700, 200);
        QTest::qWait(20);
        mainAt = d.window.geometry();
        constantsAt = constants->geometry();
        // The constants window is still open: it closes with the program, its place kept.
        d.window.close();
        settings = testing::TempDir::read(d.settingsFile());
    }
    {
        testing::Desktop d;
        testing::TempDir::write(d.settingsFile(), settings);
        d.core.LoadProfile();
        d.window.move(s.x + 20, 20);
        ASSERT_NO_FATAL_FAILURE(d.start());
        EXPECT_EQ(d.window.geometry(), mainAt);
        EXPECT_EQ(d.core.ConsoleZoom(), 2);
        d.window.constantsAction()->trigger();
        QWidget* constants = d.window.constantsWindow();
        ASSERT_NE(constants, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(constants));
        EXPECT_EQ(constants->geometry(), constantsAt);

        // Kept over where the console stands now.
        ASSERT_NO_FATAL_FAILURE(d.connect());
        const QRect console(d.window.consoleList()->mapToGlobal(QPoint(0, 0)),
                            d.window.consoleList()->size());
        // Wholly on the screen, over the console.
        const QRect room = d.window.screen()->availableGeometry();
        constants->move(console.left(), room.top() + 10);
        constants->close();
        QTest::qWait(20);
        d.window.constantsAction()->trigger();
        constants = d.window.constantsWindow();
        ASSERT_NE(constants, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(constants));
        QTest::qWait(20);
        ASSERT_TRUE(
            room.contains(QRect(QPoint(console.left(), room.top() + 10), constantsAt.size())));
        EXPECT_FALSE(constants->frameGeometry().intersects(console));
        EXPECT_EQ(constants->size(), constantsAt.size()) << "at the size it was left";
    }
}

}  // namespace calvex

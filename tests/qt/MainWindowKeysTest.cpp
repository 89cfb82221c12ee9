// Keys on the main window: the console list's own keys, F5, the focus, the bench sequence.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "DesktopBench.h"
#include "base/Common.h"

namespace calvex {
namespace {

using testing::Desktop;

// Records the key presses that reach the widget it watches.
class KeyRecorder : public QObject {
  public:
    std::vector<int> keys;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

class ConnectedDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(d.start());
        ASSERT_NO_FATAL_FAILURE(d.connect());
        // From here the test runs the ticks it needs; a key then acts on a still system.
        d.timSolid.stop();
        list = d.window.consoleList();
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    }

    Desktop d;
    ConsoleListWidget* list = nullptr;
};

TEST_F(ConnectedDesktop, ArrowsStepTheLineByOneShiftByFiveCtrlAndAltChangeNothing) {
    const int power = d.line(" Power(Hi)");
    ASSERT_GE(power, 0);
    list->setCurrentRow(power);
    const auto item = static_cast<int16_t>(power);
    ASSERT_EQ(d.core.console.Value(item), 210);  // the simulated radio's built-in value

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, +1},
        {Qt::Key_Left, Qt::NoModifier, -1},
        {Qt::Key_Right, Qt::ShiftModifier, +5},
        {Qt::Key_Left, Qt::ShiftModifier, -5},
        {Qt::Key_Right, Qt::ControlModifier, +1},
        {Qt::Key_Left, Qt::AltModifier, -1},
        {Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, +1},
        {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        const int before = d.core.console.Value(item);
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(d.core.console.Value(item) - before, c.step);
        EXPECT_EQ(list->currentRow(), power);
        EXPECT_TRUE(list->hasFocus());
    }
}

TEST_F(ConnectedDesktop, ReturnKeypadEnterAndTheKeypadSeparatorPressEnterOnTheLine) {
    const int sweep = d.line("   BPF ALL");
    ASSERT_GE(sweep, 0);
    const auto item = static_cast<int16_t>(sweep);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool enter;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", true},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", true},
        {Qt::Key_Comma, Qt::KeypadModifier, ",", true},    // KP_Separator
        {Qt::Key_Comma, Qt::NoModifier, ",", false},       // the comma of the main block
        {Qt::Key_Period, Qt::KeypadModifier, ".", false},  // KP_Decimal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        d.core.console.flgEnterOn(item, false);
        list->setCurrentRow(sweep);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        QApplication::sendEvent(list, &press);
        EXPECT_EQ(d.core.console.flgEnterOn(item), c.enter);
        if (c.enter) {
            EXPECT_TRUE(press.isAccepted()) << "Enter is the list's";
        }
        EXPECT_FALSE(RigVelkaTestAccess::dispParaRequest(d.core.rig)) << "no button was pressed";
    }
    d.core.console.flgEnterOn(item, false);
}

// The title names the radio the console shows; a changed line carries its found value, for the
// eye and for a screen reader, until it is set back or View > Found values is turned off.
TEST_F(ConnectedDesktop, TheTitleNamesTheRadioAndChangedLinesTheirFoundValue) {
    d.tick();
    EXPECT_TRUE(
        d.window.windowTitle().endsWith(QStringLiteral(" \u2013 Velka 2601/0100, serial ") +
                                        QString::fromStdString(d.core.ConnectedIdentity().serial)))
        << d.window.windowTitle().toStdString();
    const int power = d.line(" Power(Hi)");
    ASSERT_GE(power, 0);
    const auto mark = [&](int row) {
        return list->item(row)->data(ConsoleListWidget::kMarkRole).toString();
    };
    EXPECT_EQ(mark(power), QString());
    list->setCurrentRow(power);
    QTest::keyClick(list, Qt::Key_Right);
    d.tick();
    EXPECT_EQ(mark(power), QStringLiteral("found 210"));
    EXPECT_EQ(list->item(power)->data(Qt::AccessibleTextRole).toString(),
              list->item(power)->text() + QStringLiteral(", found 210"));
    EXPECT_EQ(mark(power + 1), QString()) << "only the changed line";

    d.core.ShowFoundValues(false);
    d.tick();
    EXPECT_EQ(mark(power), QString());
    d.core.ShowFoundValues(true);
    QTest::keyClick(list, Qt::Key_Left);  // back to the value found
    d.tick();
    EXPECT_EQ(mark(power), QString());
    EXPECT_FALSE(list->item(power)->data(Qt::AccessibleTextRole).isValid());

    d.core.Click(0);  // Connect: nothing is connected until the read is done
    d.tick();
    EXPECT_EQ(d.window.windowTitle(), QString::fromLatin1(kProgramTitle));
}

// The Edit menu follows the selected line, and "Put back every item as found…" lists what it
// will send before it sends anything.
TEST_F(ConnectedDesktop, TheEditMenuTakesChangesBackOnceConfirmed) {
    const int power = d.line(" Power(Hi)");
    ASSERT_GE(power, 0);
    list->setCurrentRow(power);
    d.tick();
    EXPECT_FALSE(d.window.undoAction()->isEnabled());
    EXPECT_FALSE(d.window.putBackEveryAction()->isEnabled());
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Right);
    d.tick();
    EXPECT_TRUE(d.window.undoAction()->isEnabled());
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.core.console.Value(static_cast<int16_t>(power)), 211);

    d.tick();
    ASSERT_TRUE(d.window.putBackEveryAction()->isEnabled());
    d.window.putBackEveryAction()->trigger();
    QMessageBox* box = d.window.putBackBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Power(Hi): 211 \u2192 210\n"));
    EXPECT_EQ(d.core.console.Value(static_cast<int16_t>(power)), 211) << "nothing before Yes";
    box->button(QMessageBox::Yes)->click();
    EXPECT_EQ(d.core.console.Value(static_cast<int16_t>(power)), 210);
}

// Esc on the console stops a running procedure as F5 does: its trial values go back. The status
// line says what the procedure asks, then that it was stopped and its values put back, until
// the next key; no box opens.
TEST_F(ConnectedDesktop, EscStopsAProcedureAndItsTrialValuesGoBack) {
    const int txf = d.line("       TXF");
    ASSERT_GE(txf, 0);
    const std::string before = d.radio.image();
    list->setCurrentRow(txf);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return RigVelkaTestAccess::procStep(d.core.rig) == 3;
        },
        5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return d.window.statusLine()->text().startsWith(QStringLiteral("TXF 1st setting "));
        },
        5000))
        << d.window.statusLine()->text().toStdString();
    QTest::keyClick(list, Qt::Key_Right);  // a trial value for the oscillator table
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return d.radio.image() != before;
        },
        5000));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(RigVelkaTestAccess::procStep(d.core.rig), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return !d.core.rig.RigVelkaProp_PuttingBack() && d.radio.image() == before;
        },
        5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return d.window.statusLine()->text().startsWith(
                QStringLiteral("TXF stopped before its end; the values it tried have been put "
                               "back"));
        },
        5000))
        << d.window.statusLine()->text().toStdString();
    // A stop the technician asked for is no error: no box.
    EXPECT_EQ(d.box.openBox(), nullptr);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            d.tick();
            return d.window.statusLine()->text().isEmpty();
        },
        5000));
}

TEST_F(ConnectedDesktop, F5InTheListReloadsAndTheListStillGetsTheKey) {
    KeyRecorder seen;
    list->installEventFilter(&seen);
    list->setCurrentRow(0);
    ASSERT_FALSE(RigVelkaTestAccess::reloadRequest(d.core.rig));
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_TRUE(RigVelkaTestAccess::reloadRequest(d.core.rig));
    EXPECT_EQ(seen.keys, std::vector<int>{Qt::Key_F5});
    list->removeEventFilter(&seen);
}

TEST_F(ConnectedDesktop, FocusEnteringTheListSelectsLineZeroWhenNoneIs) {
    struct Case {
        int currentBefore;
        int currentAfter;
    } cases[] = {{-1, 0}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentBefore);
        d.window.button(0)->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.window.button(0)->hasFocus(); }, 5000));
        list->setCurrentRow(c.currentBefore);
        ASSERT_EQ(list->currentRow(), c.currentBefore);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
        EXPECT_EQ(list->currentRow(), c.currentAfter);
    }
}

// The bench sequence and its caption are kept in the program only in shifted forms: the
// sequence as its characters each raised by one and upper-cased, the caption reversed with
// each character raised by one.
QString Unshift(const char* shifted, bool reversed) {
    QString out;
    for (const char* p = shifted; *p != '\0'; ++p) {
        const QChar c(static_cast<char16_t>(static_cast<unsigned char>(*p) - 1));
        if (reversed) {
            out.prepend(c);
        } else {
            out.append(c.toLower());
        }
    }
    return out;
}

// Alt and the underlined letter of a button press it, wherever the focus is; the caption reads
// as the radio's program names it.
TEST_F(ConnectedDesktop, AltAndTheUnderlinedLetterPressEachButton) {
    const struct Case {
        int button;
        Qt::Key key;
        const char* caption;
    } cases[] = {
        {1, Qt::Key_R, "Reload(F5)"},
        {0, Qt::Key_C, "Connect"},
        {2, Qt::Key_D, "Disp para"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QPushButton* button = d.window.button(c.button);
        ASSERT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text().remove(QLatin1Char('&')), QString::fromLatin1(c.caption));
        QSignalSpy pressed(button, &QPushButton::clicked);
        // Sent as the window system does, for the shortcut map to see it.
        QTest::keyClick(d.window.windowHandle(), c.key, Qt::AltModifier);
        // The button shows itself pressed a moment first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.count() == 1; }, 5000));
    }
}

TEST(BenchSequence, TypedOnAButtonTheWindowShowsItsCaption) {
    const QString sequence = Unshift("WFMLB.TFSWJDF", false);
    const QString caption = Unshift("fepn!idofc!blmfW", true);
    ASSERT_EQ(sequence.size(), 13);

    struct Case {
        const char* where;
        QString typed;
        bool shows;
    } cases[] = {
        {"button", sequence, true},
        {"button", QStringLiteral("xx") + sequence, true},  // what came before does not matter
        {"button", sequence.left(12), false},
        {"button", sequence.left(12) + QStringLiteral("x"), false},
        {"list", sequence, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.typed.toStdString());
        Desktop d;
        ASSERT_NO_FATAL_FAILURE(d.start());
        const QString title = d.window.windowTitle();
        QWidget* target = std::string(c.where) == "button"
                              ? static_cast<QWidget*>(d.window.button(0))
                              : static_cast<QWidget*>(d.window.consoleList());
        if (std::string(c.where) == "list") {
            d.window.fra01Visible(1, true);
        }
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, 5000));
        QTest::keyClicks(target, c.typed);
        EXPECT_EQ(d.window.windowTitle().toStdString(), (c.shows ? caption : title).toStdString());
    }
}

}  // namespace
}  // namespace calvex

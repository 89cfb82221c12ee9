/*
 * Stands in for the main window by recording every call made through IRigWindow into public fields
 * that tests read back and set. Setters store their last value, such as a button's caption, a
 * panel's visibility, the focused control's name or the progress caption. Monitor ages are kept as
 * a full history, and beeps, placements and layouts are counted. Queries return fields a test may
 * preset, such as screen and input.
 */
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/FakeListBox.h"
#include "rig/IRigWindow.h"

namespace calvex::testing {

// The main window's controls as plain fields.
class FakeRigWindow : public IRigWindow {
  public:
    struct Button {
        std::string caption;
        bool enabled = true;
        bool isDefault = false;
        bool isCancel = false;
    };

    // Each cmd00 setter goes through button(), whose at() throws std::out_of_range for any index
    // outside 0..2.
    void cmd00Caption(int16_t i, const std::string& caption) override {
        button(i).caption = caption;
    }
    void cmd00Enabled(int16_t i, bool enabled) override { button(i).enabled = enabled; }
    void cmd00Default(int16_t i, bool isDefault) override { button(i).isDefault = isDefault; }
    void cmd00Cancel(int16_t i, bool isCancel) override { button(i).isCancel = isCancel; }
    // focus names the control that last took focus, e.g. "cmd00(2)", so tests compare it as a
    // string.
    void cmd00SetFocus(int16_t i) override { focus = "cmd00(" + std::to_string(i) + ")"; }
    bool fra01Visible(int16_t i) const override { return panels.at(static_cast<std::size_t>(i)); }
    void fra01Visible(int16_t i, bool visible) override {
        panels.at(static_cast<std::size_t>(i)) = visible;
    }
    IListBox& lbo01(int16_t i) override { return monitors.at(static_cast<std::size_t>(i)); }
    IListBox& lboConsole() override { return console; }
    void lboConsoleSetFocus() override { focus = "lboConsole"; }
    void lblProgressCaption(const std::string& caption) override { progress = caption; }
    // Every call is appended in order, so repeated reports for one list all stay in ages.
    void monitorAge(int16_t list, const std::string& text, bool stale) override {
        ages.push_back({list, text, stale});
    }
    void monitorRowStale(int16_t list, int16_t row, bool stale) override {
        // Both levels use at(): list must be 0..1 and row 0..7, else std::out_of_range.
        rowStale.at(static_cast<std::size_t>(list)).at(static_cast<std::size_t>(row)) = stale;
    }
    void txtDispParaText(const std::string& text) override { dispPara = text; }
    void Beep() override { ++beeps; }
    double screenWidth() const override { return screen[0]; }
    double screenHeight() const override { return screen[1]; }
    // The counters let a test tell one placement or layout from several identical ones.
    void windowPlacement(const TwipRect& place) override {
        placement = place;
        ++placements;
    }
    LayoutInput layoutInput() const override { return input; }
    void applyLayout(const RigVelkaLayout& l) override {
        layout = l;
        ++layouts;
    }

    Button& button(int16_t i) { return buttons.at(static_cast<std::size_t>(i)); }

    // What was said of a monitor list's age, in order.
    struct Age {
        int16_t list;
        std::string text;
        bool stale;
        bool operator==(const Age&) const = default;
        friend void PrintTo(const Age& a, std::ostream* os) {
            *os << a.list << " \"" << a.text << "\"" << (a.stale ? " stale" : "");
        }
    };
    // The last age said of list (empty text: none yet).
    Age lastAge(int16_t list) const {
        // Scans from the newest entry; with no match, the fallback has empty text, which tests use
        // as "never reported".
        for (auto it = ages.rbegin(); it != ages.rend(); ++it)
            if (it->list == list) return *it;
        return {list, "", false};
    }

    std::array<Button, 3> buttons;
    std::array<bool, 4> panels{};
    std::array<FakeListBox, 2> monitors;
    FakeListBox console;
    std::string focus;
    std::string progress;
    std::vector<Age> ages;
    // Whether each row of each monitor list was last told stale.
    std::array<std::array<bool, 8>, 2> rowStale{};
    std::string dispPara;
    int beeps = 0;
    // Returned by screenWidth and screenHeight; a test may overwrite it before layout runs.
    std::array<double, 2> screen{19200, 10800};
    TwipRect placement;
    int placements = 0;
    LayoutInput input;
    RigVelkaLayout layout;
    int layouts = 0;
};

}  // namespace calvex::testing

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/IMessageBox.h"
#include "console/IListBox.h"
#include "memory/BackupFile.h"
#include "rig/IRigBackups.h"
#include "rig/IRigWindow.h"

namespace calvex {

class CalvexCore;

// The command-line door of the program (calvexadj-cli): what it is asked, and the commands that
// need no Qt, run on the same core as the window. Exit statuses as cmp's: 0 same or done, 1
// differ or refused, 2 an error.
inline constexpr int kToolOk = 0;
inline constexpr int kToolDiffer = 1;
inline constexpr int kToolError = 2;

// The tool's file name, as typed.
inline constexpr const char* kToolCommand = "calvexadj-cli";

struct ToolRequest {
    enum class Command { Help, Version, Refuse, Ports, Identify, Backup, Compare, Restore };
    Command command = Command::Help;
    // Refuse: the lines for the standard error.
    std::string text;
    // --port: a device path (it has a '/'), or a COM number as the settings map it.
    std::string port;
    // --dir: the backups' folder instead of the program's.
    std::string dir;
    bool json = false;
    bool csv = false;
    // compare: the exit status only.
    bool quiet = false;
    // backup: every radio put on the cable, until Ctrl+C.
    bool watch = false;
    // backup --watch: a device not there yet is waited for instead of refused.
    bool waitForPort = false;
    // restore: no question asked; a backup of another unit of the same model and sub code.
    bool yes = false;
    bool toAnotherUnit = false;
    // compare: the two backup files; restore: the one backup.
    std::vector<std::string> files;
};

// args: the arguments after the tool's name.
ToolRequest ParseToolArguments(const std::vector<std::string>& args);
std::string ToolHelpText();
std::string ToolUsageLine();

// A port given as a COM number (1..99): its number; none for a device path.
std::optional<int16_t> ComNumberOf(const std::string& port);

// A text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// The radio named by an identification answer: model, sub code, serial, the whole answer (hex)
// and the device it was read on, as lines of "name: value" or, with json, one object {"model",
// "sub", "serial", "identification", "device"}.
std::string IdentityText(const std::string& identityAnswer, const std::string& device, bool json);

// The device a --port names: a path as given; COM n as the settings map it (the environment's
// CALVEXADJ_COMn, their [PORTS] section, else the platform's default for n).
std::string ToolDevice(const CalvexCore& core, const std::string& port);
// How the tool's lines name that port: the path, or "COM 12 (/dev/ttyUSB11)".
std::string ToolPortName(const std::string& port, const std::string& device);

// compare: the two backups, the older on the left, item by item as the backups dialog lists
// them, as aligned text or CSV. 0 when they hold the same memory, 1 when they differ, 2 when
// either is no usable backup or they are of different models or sub codes (one line on err).
int CompareBackupFiles(const CalvexCore& core, const std::string& a, const std::string& b, bool csv,
                       std::ostream& out, std::ostream& err);

// The messages of the core, as lines for the standard error: the first line of each, and the
// device and the system's reason when there are; nothing waits for a button.
class ToolMessageBox final : public IMessageBox {
  public:
    explicit ToolMessageBox(std::ostream& err) : err_(err) {}
    int16_t critical(const std::string& text, const std::string& title,
                     const std::string& detail) override;
    // How many were told (not kept quiet).
    int told() const { return told_; }
    // Runs before each message (a progress bar ends its line).
    void onBeforeTell(std::function<void()> hook) { beforeTell_ = std::move(hook); }
    // Messages this says yes to (of their text and detail) are kept quiet: counted, not told.
    using Quiet = std::function<bool(const std::string& text, const std::string& detail)>;
    void quiet(Quiet which) { quiet_ = std::move(which); }
    int quieted() const { return quieted_; }
    // The port as the tool's lines name it: the core's "Cannot access COM 1." names it so.
    void portName(std::string name) { portName_ = std::move(name); }

  private:
    std::ostream& err_;
    std::function<void()> beforeTell_;
    Quiet quiet_;
    std::string portName_;
    int quieted_ = 0;
    int told_ = 0;
};

// A list box that only keeps its lines.
class TextListBox final : public IListBox {
  public:
    void Clear() override { lines_.clear(); }
    void AddItem(const std::string& text) override { lines_.push_back(text); }
    int32_t ListCount() const override { return static_cast<int32_t>(lines_.size()); }
    void List(int32_t i, const std::string& text) override;
    std::string List(int32_t i) const override;

  private:
    std::vector<std::string> lines_;
};

// The main window's controls with no window: the lists keep their lines, the read's progress
// goes to a hook (a bar on a terminal).
class HeadlessRigWindow final : public IRigWindow {
  public:
    // The progress caption: the read's marks ("ooo...") while it runs, empty after.
    void onProgress(std::function<void(const std::string&)> hook) { onProgress_ = std::move(hook); }

    void cmd00Caption(int16_t, const std::string&) override {}
    void cmd00Enabled(int16_t, bool) override {}
    void cmd00Default(int16_t, bool) override {}
    void cmd00Cancel(int16_t, bool) override {}
    void cmd00SetFocus(int16_t) override {}
    bool fra01Visible(int16_t i) const override;
    void fra01Visible(int16_t i, bool visible) override;
    IListBox& lbo01(int16_t i) override;
    IListBox& lboConsole() override { return console_; }
    void lboConsoleSetFocus() override {}
    void lblProgressCaption(const std::string& caption) override {
        if (onProgress_) onProgress_(caption);
    }
    void txtDispParaText(const std::string&) override {}
    void Beep() override {}
    double screenWidth() const override { return 19200; }
    double screenHeight() const override { return 10800; }
    void windowPlacement(const TwipRect&) override {}
    LayoutInput layoutInput() const override { return {}; }
    void applyLayout(const RigVelkaLayout&) override {}

  private:
    std::function<void(const std::string&)> onProgress_;
    std::vector<bool> panels_ = std::vector<bool>(4, false);
    std::array<TextListBox, 2> monitors_;
    TextListBox console_;
};

// identify and backup: the radio read whole with nothing sent to it, then (backup) its backup
// kept where the window keeps them. Started once; polled after every tick until it has an
// exit status.
class ReadAloneCommand {
  public:
    enum class State { Reading, Done, Failed };
    // device: the one read, as the output names it.
    ReadAloneCommand(CalvexCore& core, bool keepBackup, bool json, std::string device);
    // After a tick: the exit status once ended; what it says goes to out, why it failed to
    // err (the core's messages have gone there already).
    std::optional<int> Poll(std::ostream& out, std::ostream& err);
    State state() const { return state_; }

  private:
    CalvexCore& core_;
    bool keepBackup_;
    bool json_;
    std::string device_;
    State state_ = State::Reading;
};

// backup --watch, a shop's intake: asks the line each second which radio is on it (one
// identification, nothing else) and reads whole only a unit not yet backed up in this run, or
// one that came back after being away (no answer, or another unit, in between); each read keeps
// its backup and prints one line (serial, file, time). No answer is the wait for a radio, kept
// quiet; a device that is not there is said once each time it goes, and waited for; any other
// fault is a failure, told once while it stays the same and counted once while the same unit
// stays on the cable.
class WatchCommand {
  public:
    // Ticks between the end of one exchange and the next identification (the tick is 50 ms).
    static constexpr int kPauseTicks = 20;

    // device: the one watched, as the lines name it.
    WatchCommand(CalvexCore& core, ToolMessageBox& box, std::ostream& err, std::string device);
    // After each tick: one line on out for each radio backed up; bell: it is to be rung.
    void Poll(std::ostream& out, bool& bell);
    // Ctrl+C: the summary line ("2 radios, 2 files, 0 failures") and the exit status, 0 when
    // nothing failed.
    int Stop(std::ostream& out);

    int radios() const { return static_cast<int>(backedUp_.size()); }
    int files() const { return files_; }
    int failures() const { return failures_; }

  private:
    enum class State { Pause, Identifying, Reading };
    void Start(State state);
    // An exchange ended with no result: a failure when it told something.
    void Failed();

    CalvexCore& core_;
    ToolMessageBox& box_;
    std::ostream& err_;
    std::string device_;
    State state_ = State::Pause;
    std::vector<std::string> backedUp_;
    // The unit that answered the last identification (none: no answer), and whether it has
    // been read whole since it came; whether a failure was counted while it stays.
    std::string present_;
    bool presentRead_ = false;
    bool presentFailed_ = false;
    int files_ = 0;
    int failures_ = 0;
    int toldBefore_ = 0;
    int pause_ = 0;
    bool deviceMissing_ = false;
    // The last message told, so that a fault that stays (no access to the port) is told once.
    std::string lastTold_;
};

// restore: the window's rules, every one, and nothing sent that the restore does not need. The
// backup is loaded first; the radio is identified and read, its present memory kept as a backup,
// with nothing sent to it (no adjustment, adjustment mode untouched); a backup of another model
// or sub code is refused, one of another unit unless toAnotherUnit; the technician is asked
// unless yes (refused when nobody can be asked); then the backup is written, to that very radio,
// and read back.
// Polled after every tick until it has an exit status: 0 restored and verified, 1 refused or
// not confirmed, 2 an error or a restore that did not complete.
class RestoreCommand {
  public:
    enum class State { Reading, Asking, Restoring, Ended };
    RestoreCommand(CalvexCore& core, const std::string& file, bool yes, bool toAnotherUnit,
                   bool canAsk);
    std::optional<int> Poll(std::ostream& out, std::ostream& err);
    // The question while Asking ("Write 3 changed items ... [y/N] "), for the terminal.
    const std::string& question() const { return question_; }
    // The technician's answer to it.
    void Answer(const std::string& line);
    // Ctrl+C or SIGTERM: before the write nothing is lost, and it ends; once the write has
    // begun the first one only warns (a stop leaves part of the backup in the radio), the
    // second stops it, which says what the radio may hold and where its memory is kept.
    std::optional<int> Interrupt(std::ostream& err);
    State state() const { return state_; }

  private:
    CalvexCore& core_;
    std::string file_;
    bool yes_;
    bool toAnotherUnit_;
    bool canAsk_;
    State state_ = State::Reading;
    std::string question_;
    std::optional<bool> answer_;
    std::optional<RestoreResult> result_;
    bool warned_ = false;
    std::optional<int> failed_;
    // The backup, loaded once before anything opens the port; why it is no usable backup,
    // empty when it is one.
    BackupLoad load_;
    std::string unusable_;
};

}  // namespace calvex

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/IMessageBox.h"
#include "clone/CloneLine.h"
#include "clone/IComHost.h"
#include "clone/ISequencerHost.h"
#include "clone/TracingSerialControl.h"
#include "clone/WireTrace.h"
#include "clone/clsCmcCln3Sequence.h"
#include "console/clsConsole.h"
#include "link/ISerialControl.h"
#include "link/ITickSource.h"
#include "link/frmCom.h"
#include "memory/BackupKeeper.h"
#include "memory/clsCmcRadio.h"
#include "rig/IRigBackups.h"
#include "rig/IRigWindow.h"
#include "rig/ImageComparison.h"
#include "rig/ServiceReport.h"
#include "rig/VisitJournal.h"
#include "rig/clsIndOp_RigVelka.h"
#include "shell/IRigReset.h"
#include "shell/clsCmcProfileIO.h"

namespace calvex {

// The program without its window: the objects that exist once for the whole process, wired as
// start-up wires them, and the main window's non-visual half (its two settings, the task chain
// run by every tick, the clone error report). The desktop program and the tests build one over
// their own serial control, clock, message box and window controls.
class CalvexCore final : public IComHost,
                         public ISequencerHost,
                         public IRigReset,
                         public IRigBackups {
  public:
    static constexpr const char* kSettingsFileName = "CALVEXADJ.rs";
    static constexpr const char* kSettingsSection = "OPTION";

    CalvexCore(ISerialControl& port, ITickSource& ticks, IMessageBox& box, IRigWindow& window);
    CalvexCore(const CalvexCore&) = delete;
    CalvexCore& operator=(const CalvexCore&) = delete;

    // The port number: 1..4 from the menu, up to frmCom::imdmaxComPortNum from the settings
    // file. Any number the serial form would refuse (0, negative, too large, an unreadable
    // setting) becomes the default port 1, so that the label, the menu mark, the port opened and
    // the value saved always agree. A change abandons what the transceiver was doing.
    int16_t ComPortNo() const { return comPortNo_; }
    void ComPortNo(int16_t port);
    // Automatic port release in seconds, 0 (OFF) .. 5 in the menu.
    int16_t ComAutoRelease() const { return comAutoRelease_; }
    void ComAutoRelease(int16_t seconds);
    // Option > Record wire trace (saved; off unless the technician turns it on).
    bool RecordWireTrace() const { return trace.enabled(); }
    void RecordWireTrace(bool on) {
        trace.enabled(on);
        traceKeyUsed_ = true;
    }

    // Option > Live readings (saved; off unless the technician turns it on).
    bool LiveReadings() const { return rig.RigVelkaProp_LiveReadings(); }
    void LiveReadings(bool on) {
        rig.RigOpFunc_LiveReadings(on);
        liveKeyUsed_ = true;
    }

    // Option > Technician: the name the service report gives (saved once set).
    const std::string& Technician() const { return technician_; }
    void Technician(const std::string& name) {
        technician_ = name;
        technicianKeyUsed_ = true;
    }

    // A visit is one radio (its whole identification answer) from its first verified read at
    // Connect in this run of the program: what that read found, the backups made since and its
    // last sweeps. Connect again on the same radio goes on with its visit; another radio has a
    // visit of its own, and the earlier one is kept for when that radio is read again.
    struct Visit {
        std::string found;
        // The same as an image, as the console's items read it.
        clsCmcEeprom foundImage;
        std::vector<std::string> backups;
        // Its sweeps while another radio is read (the transceiver class holds the current
        // radio's).
        SweepCurves sweeps;
        // Its journal's name (empty when it could not be begun) and what the journal holds, as
        // written; the report of the visit is made from it.
        std::string journal;
        VisitRecord record;
        // The last of each filter's sweeps and the readings the journal has.
        std::array<uint32_t, SweepCurves::kFilters> journaledSweeps{};
        std::vector<std::string> journaledReadings;
        // The image the journal's item events last compared with: a procedure's trial values
        // come and go as bytes, its net change as items once it is over.
        std::string itemsJournaled;
    };
    // The visit under way: of the radio read last at Connect; none before the first.
    const Visit* CurrentVisit() const;
    // While connected: the value console item i had as found at the visit's first read, when
    // the console shows another now; none when it shows the found value, or the item has no
    // value of its own (the channel selection, the procedures).
    std::optional<int16_t> ChangedFromFound(int16_t i) const;
    // Where each window stood when it was last closed ("" for none), by the names of
    // kWindowNames, and the console's text size in steps from normal: kept for the next start.
    static constexpr const char* kWindowsSection = "WINDOWS";
    static constexpr const char* kWindowNames[] = {
        "Main",   "SweepCurves", "ReadingsChart", "Constants", "Report",        "Backups",
        "Visits", "Guide",       "Keys",          "About",     "SerialDevices",
    };
    static constexpr int16_t kZoomLeast = -3;
    static constexpr int16_t kZoomMost = 8;
    std::string WindowPlace(const std::string& name) const;
    void WindowPlace(const std::string& name, const std::string& place);
    int16_t ConsoleZoom() const { return consoleZoom_; }
    // Kept within kZoomLeast..kZoomMost.
    void ConsoleZoom(int16_t steps);
    // View > Found values: changed console lines show their found value (saved; on unless the
    // technician turns it off).
    bool ShowFoundValues() const { return showFound_; }
    void ShowFoundValues(bool on) {
        showFound_ = on;
        showFoundKeyUsed_ = true;
    }
    // The radio the console shows, as the technician knows it: "Velka 2601/0100, serial
    // AAAA1111"; empty while not connected.
    std::string ConnectedRadioName() const;

    // Taking changes back (the Edit menu). Each is a change the technician means and goes out
    // as a key press does; none while a procedure, a put-back or a restore runs, or with no
    // verified read.
    bool TakeBackAllowed() const { return rig.RigVelkaProp_RestoreAllowed(); }
    // A key press on console item i (the window's arrows): the value before it is kept for Undo.
    void StepItem(int16_t i, int16_t step);
    // Item i has a value to go back to.
    bool CanUndo(int16_t i) const;
    // Item i goes back to its value before its last change; false when nothing was sent.
    bool Undo(int16_t i);
    // Item i goes back to its found value; false when it shows that one already.
    bool PutBackAsFound(int16_t i);
    // The items whose value is not the one found (console order).
    std::vector<int16_t> ChangedItems() const;
    // Every changed item goes back to its found value; how many did.
    int PutBackEveryItemAsFound();
    // What the visit under way found; none before the first Connect.
    std::optional<std::string> VisitFound() const {
        const Visit* v = CurrentVisit();
        return v != nullptr ? std::optional<std::string>(v->found) : std::nullopt;
    }
    // The visit's report: identity, items found and left, TXF and sweeps, the readings, the
    // backups; the desktop adds the texts it knows (times, technician, constants).
    ServiceReport ReportOfVisit(ServiceVisit facts) const;
    // An earlier visit's report from its journal: everything the journal holds.
    ServiceReport ReportOfJournal(ServiceVisit facts, const VisitRecord& record) const;
    // The journals of earlier visits, newest first: of the connected radio while connected (the
    // visit under way left out), else of every radio.
    FileResult<std::vector<VisitRecord>> EarlierVisits() const;
    // An earlier visit's report from two backups of one radio: found the older, left the newer.
    // The facts bring the texts (times, names, what each backup is).
    ServiceReport ReportOfBackups(ServiceVisit facts, const BackupRecord& found,
                                  const BackupRecord& left) const;

    // The status line: what a running procedure is doing and what the technician is to do
    // next; after one, how it ended, until the next key.
    std::string StatusLine() const;
    // A key on the console: the note of an ended procedure goes.
    void KeyPressed() { statusNote_.clear(); }

    // A read alone (see clsIndOp_RigVelka::RigOpFunc_ReadAlone), for the command line: a new
    // wire trace file begins, as for Connect.
    void ReadAlone(clsIndOp_RigVelka::KeepBackupOf keepBackupOf);
    // An identification alone (see clsIndOp_RigVelka::RigOpFunc_IdentifyAlone): the watch's
    // question each second goes on in the trace already begun; no new file for each.
    void IdentifyAlone() { rig.RigOpFunc_IdentifyAlone(); }
    // A click on one of the three main buttons (0 Connect: a new wire trace file begins).
    void Click(int16_t index);
    // The program ends: what the trace holds reaches its file.
    void Finish() { trace.flush(); }

    // The settings file object; start-up points it at the file beside the executable, or at the
    // user's file with the one beside the executable as defaults (see clsCmcProfileIO).
    clsCmcProfileIO profMain;
    void saveData(clsCmcProfileIO& prof) const;
    void loadData(clsCmcProfileIO& prof);
    void SaveProfile() { saveData(profMain); }
    void LoadProfile() { loadData(profMain); }

    // Runs after every pass of the task chain (the window refreshes its menu marks and port
    // label there).
    void onTaskDone(std::function<void()> hook) { onTaskDone_ = std::move(hook); }

    // One pass of the application task: sequencer, transceiver task, the sequencer again while
    // an operation runs.
    void task() override;
    // Runs an event of the tick chain (the timer's tick, the port's receive event). A run-time
    // error in it is reported once and leaves the system idle: the procedure or operation that
    // threw is stopped and the port closed, as after a clone error.
    void RunTickEvent(const std::function<void()>& event);
    // The timer's tick, guarded so.
    void Tick() {
        RunTickEvent([this] { line.timSolid_Timer(); });
    }
    // Explains the current communication fault, after resetting the transceiver object.
    void MsgBoxCloneErr() override;
    // Composes the detail shown for a port that cannot be opened or was lost, from the port
    // number, the device and the system's reason; without one it is "device: reason".
    using PortDetail = std::function<std::string(int16_t port, const std::string& device,
                                                 const std::string& reason)>;
    void portDetail(PortDetail compose) { portDetail_ = std::move(compose); }
    bool RigOpFunc_CheckSubNameLegal(const std::string& subName) override;
    void RigOpFunc_ResetAll() override { rig.RigOpFunc_ResetAll(); }

    // What the technician is to be told, in the order it happened: faults of the line, notes
    // of what a stop or reset did to the radio, failed backups and trace writes, the end of
    // each restore. Shown after each pass of the task once no message is open; the window
    // hears of each (onNotice).
    NoticeQueue notices;
    // Runs for every notice as it is shown (after its message, if it has one, has closed).
    void onNotice(std::function<void(const Notice&)> hook) { onNotice_ = std::move(hook); }

    // Every byte on the line while Option > Record wire trace is on (see WireTrace). Made first:
    // the port the serial form uses passes through it.
    WireTrace trace;

  private:
    TracingSerialControl tracedPort_;
    // What the transceiver class tells goes to the queue, a restore's end to the journal too.
    class RigNotices final : public INoticeSink {
      public:
        explicit RigNotices(CalvexCore& core) : core_(core) {}
        void Post(Notice notice) override;

      private:
        CalvexCore& core_;
    };

  public:
    // The single instances, in the order they are created.
    clsCmcRadio radio;
    frmCom com;
    CloneLine line;
    clsCmcCln3Sequence seq;
    clsConsole console;
    clsIndOp_RigVelka rig;

  private:
    RigNotices rigNotices_;

  public:
    // The journal of every visit (see VisitJournal); tests give it a store and a clock of their
    // own. A journal that cannot be written is told once, and the adjustment goes on.
    VisitJournal journal;

    // Backups of the transceiver's memory, one after every clone read that completed (see
    // docs/DEVELOPING.md, "Backups"). The folder comes from the environment; tests give it a store
    // and a clock of their own. A backup that cannot be saved is reported once, after the
    // pass of the task that tried, and the adjustment goes on.
    BackupKeeper backups;

    // The connected transceiver as the verified read the console shows identified it (the
    // history of its backups is the backups whose identity has its key()); empty fields while
    // not connected.
    BackupIdentity ConnectedIdentity() const {
        return BackupIdentity::FromAnswer(rig.RigVelkaProp_ConnectedIdentity());
    }
    // A backup against the program's image, which while connected is the last verified read
    // with the adjustments made since.
    ImageComparison CompareWithBackup(const BackupRecord& record) const;
    // Why the backup loaded from name cannot be written to the connected transceiver now, in the
    // words a refused restore shows (an unusable file, nothing connected or a procedure running,
    // another model or sub code); nothing when it can.
    std::optional<std::string> WhyNotRestorable(const std::string& name,
                                                const BackupLoad& load) const;
    // Loads the backup file name and starts its verified restore (see
    // clsIndOp_RigVelka::RigOpFunc_StartRestore). Refused with a message, and false, when the
    // program is not connected and idle, the file is not usable, or the backup's model or sub
    // code is not the connected transceiver's.
    bool StartRestore(const std::string& name);
    // The same with the backup as already loaded from name: what was shown and confirmed is
    // what is written, even if the file changes in between.
    bool StartRestore(const std::string& name, const BackupLoad& load);
    // The command line's restore, after its read alone kept the radio's memory: the backup
    // written and read back, nothing else sent (see
    // clsIndOp_RigVelka::RigOpFunc_RestoreAfterReadAlone). Refused with a message, and false,
    // when the file is not usable, its model or sub code is not the radio's, or no read alone
    // kept the radio's present memory.
    bool StartRestoreAfterRead(const std::string& name, const BackupLoad& load);
    bool RestoreRunning() const { return rig.RigVelkaProp_Restoring(); }
    // The end of every restore is a notice (see RestoreNotice): Restored (the window tells
    // the technician, with its text), RestoreNotStarted and RestoreMismatch (their message is
    // shown), RestoreFailed (the clone error or the reset that ended it has been shown).

    std::optional<std::string> verifiedRead(const clsCmcEeprom& image,
                                            BackupOrigin origin) override;
    // The last verified read held what the radio's newest backup holds: no new file was
    // written, and the backup named is that one.
    bool lastReadUnchanged() const { return lastReadUnchanged_; }

  private:
    // Shows a critical message; reports wait while one is open.
    void ShowCritical(const std::string& text, const std::string& detail);
    // The notices waiting, in order, once no message is open.
    void ShowNotices();
    void KeepForUndo(int16_t i, int16_t value);
    // The visit of the radio the console shows; none while not connected.
    Visit* ConnectedVisit();
    // Writes the event into the visit's journal and its record.
    void Journal(Visit& visit, const VisitEvent& event);
    // What changed since the last pass (items sent, sweeps, readings) goes into the journal.
    void JournalPass();

    IMessageBox& box_;
    IRigWindow& window_;
    // The backup a restore under way writes (for the journal).
    std::string restoreFile_;
    std::string statusNote_;
    int16_t comPortNo_ = 1;
    int16_t comAutoRelease_ = 0;
    bool traceKeyUsed_ = false;
    bool liveKeyUsed_ = false;
    std::string technician_;
    bool technicianKeyUsed_ = false;
    // Every visit of this run, by the radio's whole identification answer.
    std::map<std::string, Visit> visits_;
    std::string visitKey_;
    bool lastReadUnchanged_ = false;
    // The console's items as an image holds them (their table never changes).
    std::vector<ComparedItem> comparedItems_;
    // Per console item, the values before each change (Undo), of this Connect.
    std::vector<std::vector<int16_t>> undo_;
    bool showFound_ = true;
    std::map<std::string, std::string> windowPlaces_;
    int16_t consoleZoom_ = 0;
    bool zoomKeyUsed_ = false;
    bool showFoundKeyUsed_ = false;
    std::function<void()> onTaskDone_;
    PortDetail portDetail_;
    std::function<void(const Notice&)> onNotice_;
    int boxesOpen_ = 0;
};

}  // namespace calvex

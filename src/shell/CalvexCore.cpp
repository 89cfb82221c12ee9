/*
 * Builds the service program's core for one transceiver model: a traced serial port feeds the
 * line, the line feeds the sequencer `seq`, and `seq` feeds the rig operation object `rig`. The
 * core keeps the settings profile, makes backups after verified reads, and keeps one journaled
 * visit for each radio identity met in this run. `task()` drives each tick. It steps `seq` and
 * `rig`, then `JournalPass` records what changed in the memory image, the sweeps and the readings,
 * and then `ShowNotices` empties the shared notice queue unless a message box is open.
 * `visitKey_`, `visits_`, `notices` and `boxesOpen_` are shared by the read, journaling, restore
 * and notice paths.
 */
#include "shell/CalvexCore.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/Common.h"
#include "memory/BackupFile.h"
#include "memory/VelkaMemory.h"
#include "rig/VelkaCommands.h"
#include "shell/CloneErrorMessage.h"
#include "shell/ProgramInfo.h"
#include "shell/RunGuarded.h"

namespace calvex {

namespace {

// Counts a message box as open for as long as it lives.
class BoxOpen {
  public:
    // Adds one to the borrowed counter here and takes it off in the destructor. The count is
    // therefore restored even when showing the box throws. Copying is deleted so that one box can
    // never be counted off twice.
    explicit BoxOpen(int& count) : count_(count) { ++count_; }
    ~BoxOpen() { --count_; }
    BoxOpen(const BoxOpen&) = delete;
    BoxOpen& operator=(const BoxOpen&) = delete;

  private:
    int& count_;
};

// The radio's fixed identity and the one range a clone write sends.
void GiveIdentity(clsCmcRadio& radio) {
    radio.radioNameM(std::string(VelkaMemory::kModelCode));
    radio.radionameS(std::string(VelkaMemory::kSubCode));
    radio.cloneWriteAdrList_Clear();
    radio.cloneWriteAdrList_Add(VelkaMemory::kWriteFirst, VelkaMemory::kWriteLast);
}

}  // namespace

// Each member is built on the one before it: the trace, the traced port over it, then com, line,
// seq and rig. C++ builds members in the order the header declares them, not in this list's order,
// so the header must keep that sequence.
CalvexCore::CalvexCore(ISerialControl& port, ITickSource& ticks, IMessageBox& box,
                       IRigWindow& window)
    : trace(ticks),
      tracedPort_(port, trace),
      com(tracedPort_),
      line(com, ticks, *this),
      seq(line, radio, *this, ticks),
      rig(seq, radio, console, window, ticks),
      rigNotices_(*this),
      box_(box),
      window_(window) {
    // The settings file is named and placed before anything can save it. The hook lets com ask for
    // a profile save.
    profMain.SetCurrentPath();
    profMain.Name(kSettingsFileName);
    profMain.Section(kProgramTitle);
    com.saveProfileHook([this] { SaveProfile(); });
    // The trace shows commands by name, and shows identification answers by the key of the backup
    // identity they parse to.
    trace.commandNamer(VelkaCommandName);
    trace.radioNamer([](std::string_view answer) {
        return BackupIdentity::FromAnswer(std::string(answer)).key();
    });
    trace.heading(ProgramVersionLine() + " ");

    // Runs before backups.model so that the backup keeper takes the model code that was just set.
    GiveIdentity(radio);
    backups.model(radio.radioNameM());
    rig.RigOpFunc_Backups(this);
    rig.RigOpFunc_Notices(&rigNotices_);
    // Finished, Stopped and PutBack replace the status note, while Started leaves the note as it
    // was. Every kind is journaled, but only while a visit belongs to the connected radio.
    rig.RigOpFunc_ProcedureNews([this](const clsIndOp_RigVelka::ProcedureNews& news) {
        using What = clsIndOp_RigVelka::ProcedureNews::What;
        if (news.what == What::Finished) {
            // With the name "Tune" and no values this gives "Tune finished". With the values
            // "12,34" it gives "Tune finished: 12,34".
            statusNote_ = news.name + " finished" + (news.values.empty() ? "" : ": " + news.values);
        } else if (news.what == What::Stopped) {
            // Whether its trial values went back is told apart: a fault may have kept them.
            statusNote_ = news.name + " stopped before its end.";
        } else if (news.what == What::PutBack) {
            statusNote_ = news.name +
                          " stopped before its end; the values it tried have been put back: the "
                          "transceiver holds what it held before.";
        }
        // Nothing is journaled unless the connected radio's identity is the current visit's key.
        Visit* visit = ConnectedVisit();
        if (visit == nullptr) return;
        // The last branch covers PutBack and any other kind not tested above.
        const char* what = news.what == What::Started    ? "started"
                           : news.what == What::Finished ? "finished"
                           : news.what == What::Stopped  ? "stopped before its end"
                                                         : "its trial values put back";
        // What the procedure left in the memory is journaled first, then its end.
        JournalPass();
        Journal(*visit, ProcedureStep(journal.clock().utcSeconds(), news.name, what, news.values));
    });
    // Backups, the journal and the trace all post into the same queue that ShowNotices empties.
    backups.UseNotices(&notices);
    journal.UseNotices(&notices);
    trace.UseNotices(&notices);
    // Port 1 at the normal baud rate is set first. The line and the port are then reset before
    // anything is sent.
    com.comPortNum(1);
    com.comBaud(frmCom::kNormalBaud);
    line.cln3D().Reset();
    com.Reset();

    // This cached list is used by JournalPass, ChangedFromFound and ReportOfJournal.
    // CompareWithBackup, ReportOfVisit and ReportOfBackups ask rig for the list again.
    comparedItems_ = rig.RigVelkaOp_ComparedItems();

    // The main window's initialisation; the settings file may override both.
    ComPortNo(1);
    ComAutoRelease(0);
}

// A port outside the serial form's range becomes 1; for example, 0 becomes 1. The chosen port is
// kept here and also handed to rig.
void CalvexCore::ComPortNo(int16_t port) {
    // What the serial form would refuse is the default port (see the header).
    if (port < frmCom::imdMinComPortNum || port > frmCom::imdmaxComPortNum) port = 1;
    comPortNo_ = port;
    rig.RigOpFunc_SetComPortNo(port);
}

// The value is stored as given and handed to seq in milliseconds; for example, 30 seconds becomes
// a hold of 30000.
void CalvexCore::ComAutoRelease(int16_t seconds) {
    comAutoRelease_ = seconds;
    // Wider than the menu's 16 bits, so that a hand-edited release time cannot overflow.
    seq.comHoldReload(static_cast<int32_t>(seconds) * 1000);
}

// Writes the settings section and then the window places. It then returns to the settings section,
// which is where loadData also leaves the profile.
void CalvexCore::saveData(clsCmcProfileIO& prof) const {
    prof.Section(kSettingsSection);
    // A failed save is not reported: the settings only affect the next start.
    prof.saveData("ComPort", comPortNo_);
    prof.saveData("ComAutoRelease", comAutoRelease_);
    // Written once the technician has used the option: a file that never had it stays as it
    // was.
    if (traceKeyUsed_) prof.saveData("WireTrace", int32_t{trace.enabled() ? 1 : 0});
    if (liveKeyUsed_) prof.saveData("LiveReadings", int32_t{LiveReadings() ? 1 : 0});
    if (technicianKeyUsed_) prof.saveData("Technician", technician_);
    if (showFoundKeyUsed_) prof.saveData("ShowFoundValues", int32_t{showFound_ ? 1 : 0});
    if (zoomKeyUsed_) prof.saveData("ConsoleZoom", int32_t{consoleZoom_});
    prof.Section(kWindowsSection);
    // Every place remembered through WindowPlace is written, whatever its name.
    for (const auto& [name, place] : windowPlaces_)
        prof.saveData(name, place);
    prof.Section(kSettingsSection);
}

// Returns an empty string when no place is stored for the name, the same as when a stored place
// was empty.
std::string CalvexCore::WindowPlace(const std::string& name) const {
    const auto at = windowPlaces_.find(name);
    return at == windowPlaces_.end() ? std::string() : at->second;
}

void CalvexCore::WindowPlace(const std::string& name, const std::string& place) {
    windowPlaces_[name] = place;
}

// The zoom is clamped to the allowed range and marked as used, so saveData writes it even when the
// chosen value is 0.
void CalvexCore::ConsoleZoom(int16_t steps) {
    consoleZoom_ = std::clamp(steps, kZoomLeast, kZoomMost);
    zoomKeyUsed_ = true;
}

// The port and release keys go through their setters, so rig and seq receive the loaded values as
// well.
void CalvexCore::loadData(clsCmcProfileIO& prof) {
    prof.Section(kSettingsSection);
    // One variable for both keys: an unreadable value leaves the previous one in it.
    ProfileValue v = int32_t{0};
    // A stored value outside 16 bits yields the fallback; for example, 70000 gives back the
    // fallback value.
    const auto narrow = [](const ProfileValue& value, int16_t fallback) {
        const int32_t x = std::get<int32_t>(value);
        return x < std::numeric_limits<int16_t>::min() || x > std::numeric_limits<int16_t>::max()
                   ? fallback
                   : static_cast<int16_t>(x);
    };
    prof.loadData("ComPort", v, int32_t{1});
    ComPortNo(narrow(v, 0));  // beyond 16 bits: out of range like any other, so port 1
    prof.loadData("ComAutoRelease", v, int32_t{0});
    // A release time too wide for 16 bits keeps the release time already in use.
    ComAutoRelease(narrow(v, comAutoRelease_));
    // Using -1 both as the reset value and as the default tells a missing key apart from 0 and 1.
    // A missing key therefore turns the trace off and leaves traceKeyUsed_ false, so saveData will
    // not add the key.
    v = int32_t{-1};
    prof.loadData("WireTrace", v, int32_t{-1});
    trace.enabled(std::get<int32_t>(v) == 1);
    traceKeyUsed_ = std::get<int32_t>(v) != -1;
    v = int32_t{-1};
    prof.loadData("LiveReadings", v, int32_t{-1});
    rig.RigOpFunc_LiveReadings(std::get<int32_t>(v) == 1);
    liveKeyUsed_ = std::get<int32_t>(v) != -1;
    v = int32_t{-1};
    prof.loadData("ShowFoundValues", v, int32_t{-1});
    // Any value but 0 turns the option on, including -1 for a missing key, so found values are
    // shown unless the file says 0.
    showFound_ = std::get<int32_t>(v) != 0;
    showFoundKeyUsed_ = std::get<int32_t>(v) != -1;
    ProfileValue name = std::string();
    // Only a successful load is taken. An empty name counts as not set, so saveData will not write
    // it back.
    if (prof.loadData("Technician", name, std::string())) {
        technician_ = std::get<std::string>(name);
        technicianKeyUsed_ = !technician_.empty();
    }
    // A zoom of 0, whether stored or missing, counts as unused and is left out of the file.
    v = int32_t{0};
    prof.loadData("ConsoleZoom", v, int32_t{0});
    consoleZoom_ = narrow(v, 0);
    consoleZoom_ = std::clamp(consoleZoom_, kZoomLeast, kZoomMost);
    zoomKeyUsed_ = consoleZoom_ != 0;
    prof.Section(kWindowsSection);
    // Only the known window names are read. Empty places are skipped, so WindowPlace treats them
    // the same as absent ones.
    for (const char* window : kWindowNames) {
        ProfileValue place = std::string();
        if (prof.loadData(window, place, std::string()) && !std::get<std::string>(place).empty()) {
            windowPlaces_[window] = std::get<std::string>(place);
        }
    }
    prof.Section(kSettingsSection);
}

// Starts a new trace section at the backup clock's time before the read begins.
void CalvexCore::ReadAlone(clsIndOp_RigVelka::KeepBackupOf keepBackupOf) {
    trace.begin(backups.clock().utcSeconds());
    rig.RigOpFunc_ReadAlone(std::move(keepBackupOf));
}

// Index 0 starts a new trace and drops the undo history of every item. Other indexes go straight
// to rig.
void CalvexCore::Click(int16_t index) {
    if (index == 0) {
        trace.begin(backups.clock().utcSeconds());
        undo_.clear();
    }
    rig.RigOpFunc_ClickCmd00(index);
}

// Order of steps: seq runs, then rig acts on what seq did, and seq gets a second step in the same
// pass while an operation runs. After that, sent values settle, JournalPass records this pass's
// changes, notices are shown, and the task-done hook runs last.
void CalvexCore::task() {
    seq.task();
    rig.task();
    if (seq.OpRunning()) seq.task();
    rig.RigOpFunc_SettleSent();
    JournalPass();
    // Between operations the trace reaches its file; during one it only grows in memory.
    if (!seq.OpRunning()) trace.flush();
    ShowNotices();
    if (onTaskDone_) onTaskDone_();
}

// The event runs under RunGuarded with the core's box. The recovery given to it resets every rig
// operation and returns the notes pending in the notice queue.
void CalvexCore::RunTickEvent(const std::function<void()>& event) {
    RunGuarded(box_, event, [this] {
        rig.RigOpFunc_ResetAll();
        return notices.TakeNotes();
    });
}

// A detail is built only when the port could not open or the line was lost, and a reason is known.
// With a formatter and a device, the formatter builds the text. Otherwise the text is "device:
// reason", or the reason alone when no device is known.
void CalvexCore::MsgBoxCloneErr() {
    // The reset before the box clears the port's flags; the detail is taken first.
    std::string detail;
    if ((com.errCannotOpen() || com.lineLost()) && !com.openErrorReason().empty()) {
        const std::string& device = com.openErrorDevice();
        const std::string& reason = com.openErrorReason();
        if (portDetail_ && !device.empty()) {
            detail = portDetail_(com.comPortNum(), device, reason);
        } else {
            detail = device.empty() ? reason : device + ": " + reason;
        }
    }
    // The notice is queued like any other and then shown at once, unless a box is already open.
    notices.Post(LineFaultNotice(line, seq, *this, notices, detail));
    ShowNotices();
}

// The backup is saved first and the visit is journaled after it. The result is the backup's name,
// or nullopt when saving failed; the journal entries are still written in that case.
std::optional<std::string> CalvexCore::verifiedRead(const clsCmcEeprom& image,
                                                    BackupOrigin origin) {
    // The identification answer is the one this read began with.
    const auto saved =
        backups.SaveAfterRead(seq.ansInfo(), image.ReadBlock(0, kBackupImageSize), origin);
    // This records whether the read matched the latest backup, so no new file was needed.
    lastReadUnchanged_ = saved.outcome == BackupKeeper::Saved::Unchanged;
    // Only a read made on Connect can move the core to another radio's visit.
    if (origin == BackupOrigin::Connect && seq.ansInfo() != visitKey_) {
        // Another radio than the visit's under way: that visit keeps its sweeps, and this radio's
        // visit (new, or one earlier in this run) goes on with its own.
        if (!visitKey_.empty()) visits_[visitKey_].sweeps.Adopt(rig.RigVelkaProp_SweepCurves());
        visitKey_ = seq.ansInfo();
        // try_emplace keeps an existing visit, so a radio met earlier in this run keeps the found
        // image from its first Connect.
        const auto [visit, isNew] = visits_.try_emplace(visitKey_);
        if (isNew) {
            // The first read on Connect is the radio as found. It is kept as raw bytes and as an
            // image that items can be compared against.
            visit->second.found = image.ReadBlock(0, kBackupImageSize);
            visit->second.foundImage.WriteBlock(0, visit->second.found);
            visit->second.journal = journal.Begin(visitKey_);
            visit->second.record.file = visit->second.journal;
            visit->second.record.Apply(VisitBegins(journal.clock().utcSeconds(), visitKey_));
        }
        // On every change of visit, rig receives that visit's sweeps and as-found levels.
        rig.RigOpFunc_SweepCurves(visit->second.sweeps);
        rig.RigOpFunc_LevelsAsFound(visit->second.foundImage);
    }
    // Another unit's memory is no part of this radio's visit, nor of its report.
    const auto v = origin != BackupOrigin::OtherUnit && seq.ansInfo() == visitKey_
                       ? visits_.find(visitKey_)
                       : visits_.end();
    const int64_t now = journal.clock().utcSeconds();
    if (v != visits_.end()) {
        Journal(v->second,
                ImageRead(now, BackupOriginLabel(origin), image.ReadBlock(0, kBackupImageSize)));
        // This is taken after the read event has been applied, so JournalPass compares items
        // against the record's state after the read.
        v->second.itemsJournaled = v->second.record.left;
    }
    if (saved.outcome == BackupKeeper::Saved::Failed) return std::nullopt;
    // Only a newly written backup is added to the visit's list and journal. An Unchanged result
    // adds nothing.
    if (saved.outcome == BackupKeeper::Saved::New && v != visits_.end()) {
        v->second.backups.push_back(saved.name);
        Journal(v->second, BackupMade(now, saved.name));
    }
    return saved.name;
}

// Returns null when no radio is connected, when the connected radio is not the visit's radio, or
// when no visit exists for the key.
CalvexCore::Visit* CalvexCore::ConnectedVisit() {
    const std::string& id = rig.RigVelkaProp_ConnectedIdentity();
    if (id.empty() || id != visitKey_) return nullptr;
    const auto v = visits_.find(visitKey_);
    return v != visits_.end() ? &v->second : nullptr;
}

// The in-memory record and the journal file are always updated together, so a report built from
// either one agrees with the other.
void CalvexCore::Journal(Visit& visit, const VisitEvent& event) {
    visit.record.Apply(event);
    journal.Add(visit.journal, event);
}

// Journals up to four kinds of change since the last pass: items sent, changed bytes, finished
// sweeps and the readings shown.
void CalvexCore::JournalPass() {
    Visit* visit = ConnectedVisit();
    // A read or a restore on the line changes the image wholesale: its verified read says what
    // it brought.
    if (visit == nullptr || !rig.RigVelkaProp_EditEnabled() || rig.RigVelkaProp_Restoring() ||
        visit->record.left.empty()) {
        return;
    }
    const int64_t now = journal.clock().utcSeconds();
    const std::string image = radio.eepImage.ReadBlock(0, kBackupImageSize);
    // While a procedure runs, items are not compared and itemsJournaled stays as it was. Only byte
    // changes are journaled during that time.
    if (!rig.RigVelkaProp_ProcedureUnderWay() && image != visit->itemsJournaled) {
        clsCmcEeprom before;
        before.WriteBlock(0, visit->itemsJournaled);
        // Example: an item that was found at 8, then read as 10 and now holds 12 is journaled as
        // sent with the values 8, 10 and 12. An item that cannot be read in either image is
        // skipped.
        for (const ComparedItem& item : comparedItems_) {
            const auto was = ComparedItemValue(before, item);
            const auto is = ComparedItemValue(radio.eepImage, item);
            if (!was || !is || *was == *is) continue;
            const auto found = ComparedItemValue(visit->foundImage, item);
            Journal(*visit,
                    ItemSent(now, TrimmedTitle(item.title), found.value_or(*was), *was, *is));
        }
        visit->itemsJournaled = image;
    }
    // Each byte that differs from the record's last image is listed with its address; for example,
    // address 64 now holding 127 becomes the pair (64, 127).
    if (image != visit->record.left) {
        std::vector<std::pair<int32_t, uint8_t>> bytes;
        for (std::size_t a = 0; a < image.size(); ++a) {
            if (image[a] != visit->record.left[a])
                bytes.emplace_back(static_cast<int32_t>(a), static_cast<uint8_t>(image[a]));
        }
        Journal(*visit, BytesChanged(now, bytes));
    }
    const SweepCurves& curves = rig.RigVelkaProp_SweepCurves();
    // The last curve of each filter is journaled once per serial. A serial of 0, or a curve with
    // no points, is treated as no sweep.
    for (int16_t f = 0; f < SweepCurves::kFilters; ++f) {
        const SweepCurve& curve = curves.Last(f);
        auto& journaled = visit->journaledSweeps[static_cast<std::size_t>(f)];
        if (curve.serial == 0 || curve.serial == journaled || curve.points.empty()) continue;
        journaled = curve.serial;
        Journal(*visit, SweepCompleted(now, f, curve));
    }
    // The readings as the lists show them, once every value has been read since Connect.
    if (rig.RigVelkaProp_ReadAt(0) && rig.RigVelkaProp_ReadAt(1)) {
        std::vector<std::string> rows;
        for (int16_t list = 0; list < 2; ++list) {
            IListBox& box = window_.lbo01(list);
            for (int32_t row = 1; row < box.ListCount(); ++row)
                rows.push_back(box.List(row));
        }
        if (rows != visit->journaledReadings) {
            visit->journaledReadings = rows;
            Journal(*visit, ReadingsShown(now, rows));
        }
    }
}

// The restore outcome is journaled to the visit under visitKey_ even when no radio is connected.
// The notice is then always passed on to the core's queue.
void CalvexCore::RigNotices::Post(Notice notice) {
    // How each restore ended belongs to the visit's record.
    using Kind = Notice::Kind;
    const Kind k = notice.kind;
    if (k == Kind::Restored || k == Kind::RestoreMismatch || k == Kind::RestoreNotStarted ||
        k == Kind::RestoreFailed) {
        const auto v = core_.visits_.find(core_.visitKey_);
        if (v != core_.visits_.end()) {
            // A failed one keeps its words (what the radio may hold, where its memory from
            // before is kept): the window that showed them may have closed since.
            const std::string outcome =
                k == Kind::Restored ? "written and verified"
                : k == Kind::RestoreMismatch
                    ? "written, but " + std::to_string(notice.addresses.size()) +
                          " addresses read back otherwise"
                : k == Kind::RestoreNotStarted ? "not started, nothing written"
                                               : "ended by a fault or a reset: " + notice.text;
            core_.Journal(v->second, RestoreEnded(core_.journal.clock().utcSeconds(),
                                                  core_.restoreFile_, outcome));
        }
    }
    core_.notices.Post(std::move(notice));
}

// Looks the visit up by visitKey_ alone, unlike ConnectedVisit, so the visit is still returned
// after the radio disconnects.
const CalvexCore::Visit* CalvexCore::CurrentVisit() const {
    const auto v = visits_.find(visitKey_);
    return v != visits_.end() ? &v->second : nullptr;
}

// Returns the value as found only when it differs from the console; for example, found 5 while the
// console shows 7 gives 5. Equal values, an index out of range, or editing being disabled all give
// nullopt.
std::optional<int16_t> CalvexCore::ChangedFromFound(int16_t i) const {
    const Visit* visit = CurrentVisit();
    if (visit == nullptr || !rig.RigVelkaProp_EditEnabled() || i < 0 ||
        static_cast<std::size_t>(i) >= comparedItems_.size() || i >= console.ListCount()) {
        return std::nullopt;
    }
    const auto found =
        ComparedItemValue(visit->foundImage, comparedItems_[static_cast<std::size_t>(i)]);
    if (!found || *found == console.Value(i)) return std::nullopt;
    return found;
}

// The running procedure's own status comes first, and the last procedure note is used only when
// that status is empty.
std::string CalvexCore::StatusLine() const {
    std::string status = rig.RigVelkaProp_ProcedureStatus();
    return status.empty() ? statusNote_ : status;
}

// A step that leaves the value unchanged, such as one already at its limit, adds nothing to undo.
void CalvexCore::StepItem(int16_t i, int16_t step) {
    KeyPressed();
    const int16_t before = console.Value(i);
    console.UpDown(i, step);
    if (console.Value(i) != before) KeepForUndo(i, before);
}

// The history grows to the console's item count. at() throws std::out_of_range for an index beyond
// that count. For example, the 1001st entry drops the oldest one.
void CalvexCore::KeepForUndo(int16_t i, int16_t value) {
    if (undo_.size() < static_cast<std::size_t>(console.ListCount()))
        undo_.resize(static_cast<std::size_t>(console.ListCount()));
    auto& values = undo_.at(static_cast<std::size_t>(i));
    // Far more than a technician takes back; the oldest go first.
    constexpr std::size_t kUndoDepth = 1000;
    if (values.size() >= kUndoDepth) values.erase(values.begin());
    values.push_back(value);
}

bool CalvexCore::CanUndo(int16_t i) const {
    return TakeBackAllowed() && i >= 0 && static_cast<std::size_t>(i) < undo_.size() &&
           !undo_[static_cast<std::size_t>(i)].empty();
}

// The restored value is written directly and is not kept again, so an undone step cannot be
// redone.
bool CalvexCore::Undo(int16_t i) {
    if (!CanUndo(i)) return false;
    auto& values = undo_[static_cast<std::size_t>(i)];
    const int16_t before = values.back();
    values.pop_back();
    console.Value(i, before);
    return true;
}

// The present value is kept for undo first, so putting the found value back can itself be undone.
bool CalvexCore::PutBackAsFound(int16_t i) {
    if (!TakeBackAllowed()) return false;
    const auto found = ChangedFromFound(i);
    if (!found) return false;
    KeepForUndo(i, console.Value(i));
    console.Value(i, *found);
    return true;
}

std::vector<int16_t> CalvexCore::ChangedItems() const {
    std::vector<int16_t> changed;
    for (int16_t i = 0; i < console.ListCount(); ++i) {
        if (ChangedFromFound(i)) changed.push_back(i);
    }
    return changed;
}

// Counts only the items actually put back. Items refused by TakeBackAllowed are not counted.
int CalvexCore::PutBackEveryItemAsFound() {
    int n = 0;
    for (const int16_t i : ChangedItems())
        n += PutBackAsFound(i) ? 1 : 0;
    return n;
}

// Returns an empty name when no radio identity is connected.
std::string CalvexCore::ConnectedRadioName() const {
    const BackupIdentity id = ConnectedIdentity();
    if (rig.RigVelkaProp_ConnectedIdentity().empty()) return {};
    return RadioName(id.model, id.sub, id.serial);
}

// The backup's bytes are loaded into a new image and compared item by item with the radio's
// present memory.
ImageComparison CalvexCore::CompareWithBackup(const BackupRecord& record) const {
    clsCmcEeprom backup;
    backup.WriteBlock(0, record.image);
    return CompareImages(backup, radio.eepImage, rig.RigVelkaOp_ComparedItems());
}

// Without a visit, the report has no found image, backups or procedures. Restores are listed after
// the procedures, and the time of the found readings is filled only when the caller left it empty.
ServiceReport CalvexCore::ReportOfVisit(ServiceVisit facts) const {
    clsCmcEeprom found;
    const Visit* visit = CurrentVisit();
    if (visit != nullptr) found.WriteBlock(0, visit->found);
    const BackupIdentity id = ConnectedIdentity();
    facts.model = id.model;
    facts.sub = id.sub;
    facts.serial = id.serial;
    facts.found = visit != nullptr ? &found : nullptr;
    facts.left = &radio.eepImage;
    facts.items = rig.RigVelkaOp_ComparedItems();
    facts.sweeps = rig.RigVelkaProp_SweepCurves();
    facts.backups = visit != nullptr ? visit->backups : std::vector<std::string>{};
    if (visit != nullptr) {
        facts.procedures = visit->record.procedures;
        facts.procedures.insert(facts.procedures.end(), visit->record.restores.begin(),
                                visit->record.restores.end());
        facts.readingsFound = visit->record.firstReadings;
        if (facts.readingsFoundTime.empty() && !facts.readingsFound.empty())
            facts.readingsFoundTime = UtcIsoTime(visit->record.firstReadingsAt);
    }
    return BuildServiceReport(facts);
}

// Built from the journal record alone. The found or left image is null when the record holds none,
// and the journal path notes when the file was read only up to its last whole event.
ServiceReport CalvexCore::ReportOfJournal(ServiceVisit facts, const VisitRecord& record) const {
    clsCmcEeprom found;
    clsCmcEeprom left;
    found.WriteBlock(0, record.found);
    left.WriteBlock(0, record.left);
    facts.model = record.identity.model;
    facts.sub = record.identity.sub;
    facts.serial = record.identity.serial;
    facts.found = record.found.empty() ? nullptr : &found;
    facts.left = record.left.empty() ? nullptr : &left;
    facts.items = comparedItems_;
    facts.sweeps = record.sweeps;
    facts.readings = record.lastReadings;
    facts.readingsTime =
        record.lastReadings.empty() ? std::string() : UtcIsoTime(record.lastReadingsAt);
    facts.readingsFound = record.firstReadings;
    facts.readingsFoundTime =
        record.firstReadings.empty() ? std::string() : UtcIsoTime(record.firstReadingsAt);
    facts.backups = record.backups;
    facts.procedures = record.procedures;
    facts.procedures.insert(facts.procedures.end(), record.restores.begin(), record.restores.end());
    facts.journal = journal.store().folder() + "/" + record.file;
    if (!record.cutShort.empty())
        facts.journal += " (read up to its last whole event: " + record.cutShort + ")";
    facts.begun = UtcIsoTime(record.begun);
    facts.lastEvent = UtcIsoTime(record.lastEvent);
    return BuildServiceReport(facts);
}

// An error from listing is passed on unchanged. While a radio is connected, only that radio's
// other visits are kept; with nothing connected, every visit is returned.
FileResult<std::vector<VisitRecord>> CalvexCore::EarlierVisits() const {
    auto listed = journal.List();
    if (!listed) return listed;
    const std::string& connected = rig.RigVelkaProp_ConnectedIdentity();
    const Visit* current = CurrentVisit();
    std::vector<VisitRecord> earlier;
    for (auto& record : *listed) {
        // The visit under way is offered as such while its radio is connected.
        if (!connected.empty() && current != nullptr && record.file == current->journal) continue;
        if (!connected.empty() && record.identity.answer != connected) continue;
        earlier.push_back(std::move(record));
    }
    return earlier;
}

// Compares two backups. The identity comes from the found backup, and sweeps and readings are
// cleared because backups hold neither.
ServiceReport CalvexCore::ReportOfBackups(ServiceVisit facts, const BackupRecord& found,
                                          const BackupRecord& left) const {
    clsCmcEeprom foundImage;
    clsCmcEeprom leftImage;
    foundImage.WriteBlock(0, found.image);
    leftImage.WriteBlock(0, left.image);
    facts.model = found.identity.model;
    facts.sub = found.identity.sub;
    facts.serial = found.identity.serial;
    facts.found = &foundImage;
    facts.left = &leftImage;
    facts.items = rig.RigVelkaOp_ComparedItems();
    facts.sweeps = {};
    facts.readings.clear();
    facts.readingsTime.clear();
    return BuildServiceReport(facts);
}

namespace {

// This text is shared by both restore paths when rig does not allow a restore.
std::string CannotRestoreNow() {
    return std::string("Cannot restore a backup now.") + kCrLf + kCrLf +
           "Connect the transceiver first, and let any procedure end.";
}

}  // namespace

// The checks run in order: the file is usable, rig allows a restore now, and the backup's identity
// suits this radio's model and sub codes. nullopt means the restore may start.
std::optional<std::string> CalvexCore::WhyNotRestorable(const std::string& name,
                                                        const BackupLoad& load) const {
    const std::string cannot = std::string("Cannot restore this backup.") + kCrLf + kCrLf;
    if (!load.usable()) return cannot + name + ": " + load.reason;
    if (!rig.RigVelkaProp_RestoreAllowed()) return CannotRestoreNow();
    if (const auto why =
            WhyNotForRadio(load.record->identity, radio.radioNameM(), radio.radionameS())) {
        return cannot + *why;
    }
    return std::nullopt;
}

// This overload checks whether a restore is allowed before loading the file, so a refused restore
// never reads it.
bool CalvexCore::StartRestore(const std::string& name) {
    // Refused before the file is read when nothing may be written now.
    if (!rig.RigVelkaProp_RestoreAllowed()) {
        ShowCritical(CannotRestoreNow(), {});
        return false;
    }
    return StartRestore(name, backups.Load(name));
}

// restoreFile_ is set before the start so that RigNotices journals the outcome under this file's
// name.
bool CalvexCore::StartRestore(const std::string& name, const BackupLoad& load) {
    if (const auto why = WhyNotRestorable(name, load)) {
        ShowCritical(*why, {});
        return false;
    }
    const BackupIdentity& id = load.record->identity;
    restoreFile_ = name;
    return rig.RigOpFunc_StartRestore(load.record->image, id.model, id.sub);
}

// This path does not ask RestoreAllowed first. It instead requires that the read just made saved a
// backup, and it shows the cannot-restore-now box if rig then refuses.
bool CalvexCore::StartRestoreAfterRead(const std::string& name, const BackupLoad& load) {
    const std::string cannot = std::string("Cannot restore this backup.") + kCrLf + kCrLf;
    std::optional<std::string> why;
    if (!load.usable()) {
        why = cannot + name + ": " + load.reason;
    } else if (auto other =
                   WhyNotForRadio(load.record->identity, radio.radioNameM(), radio.radionameS())) {
        why = cannot + *other;
    } else {
        const auto& read = rig.RigVelkaProp_ReadAloneResult();
        if (!read || !read->backup) {
            why = std::string("The restore was not started.") + kCrLf + kCrLf +
                  "The transceiver's present memory could not be saved first. Nothing was "
                  "written.";
        }
    }
    if (why) {
        ShowCritical(*why, {});
        return false;
    }
    const BackupIdentity& id = load.record->identity;
    restoreFile_ = name;
    if (rig.RigOpFunc_RestoreAfterReadAlone(load.record->image, id.model, id.sub)) return true;
    ShowCritical(CannotRestoreNow(), {});
    return false;
}

// The box counts as open while it is shown, which holds back ShowNotices.
void CalvexCore::ShowCritical(const std::string& text, const std::string& detail) {
    const BoxOpen open(boxesOpen_);
    MsgBoxCritical(box_, text, detail);
}

// Takes notices until the queue is empty or a box is open. Each box shown raises boxesOpen_ only
// for the time it is open.
void CalvexCore::ShowNotices() {
    // Ticks go on behind an open box; what they find waits until it is closed.
    while (boxesOpen_ == 0) {
        std::optional<Notice> notice = notices.Take();
        if (!notice) return;
        switch (notice->kind) {
            case Notice::Kind::Note: {
                // What one pass did to the radio goes in one message.
                const std::string more = notices.TakeNotes();
                if (!more.empty()) notice->text += std::string(kCrLf) + kCrLf + more;
                ShowCritical(notice->text, {});
                break;
            }
            case Notice::Kind::Error:
            case Notice::Kind::Problem:
            case Notice::Kind::RestoreNotStarted:
            case Notice::Kind::RestoreMismatch:
                if (!notice->text.empty()) ShowCritical(notice->text, notice->detail);
                break;
            case Notice::Kind::Restored:
                // The window tells it in a box of its own kind.
            case Notice::Kind::RestoreFailed:
                // The fault or the reset that ended it has been told.
                break;
        }
        // The hook receives every notice taken, including those shown in no box.
        if (onNotice_) onNotice_(*notice);
    }
}

// Passes the check on to clsIndOp_RigVelka's own implementation.
bool CalvexCore::RigOpFunc_CheckSubNameLegal(const std::string& subName) {
    return clsIndOp_RigVelka::RigOpFunc_CheckSubNameLegal(subName);
}

}  // namespace calvex

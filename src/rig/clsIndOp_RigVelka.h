#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clone/ICloneSequencer.h"
#include "console/IConsoleEvents.h"
#include "console/clsConsole.h"
#include "link/ITickSource.h"
#include "link/clsCmcTick.h"
#include "memory/clsCmcRadio.h"
#include "memory/clsIndEep_RigVelka.h"
#include "rig/AdjustmentQueue.h"
#include "rig/IRigBackups.h"
#include "rig/IRigWindow.h"
#include "rig/ImageComparison.h"
#include "rig/LiveReadings.h"
#include "rig/ProcedureOperation.h"
#include "rig/PutBackOperation.h"
#include "rig/ReadingsHistory.h"
#include "rig/ReadingsRound.h"
#include "rig/RestoreOperation.h"
#include "rig/SweepCurve.h"
#include "rig/VelkaItems.h"
#include "rig/WideTickClock.h"

namespace calvex {

// Transceiver task: the Velka-specific half of the adjustment work. It runs the connection's
// cycle and the operations on the line (a procedure, a put-back, a restore) one at a time, and
// holds the item table of the console, the constants of the reference oscillator, the state the
// main window follows, the dispatch of the three main buttons and the console's event handlers.
class clsIndOp_RigVelka final : public IConsoleEvents,
                                private RestoreOperation::Host,
                                private ProcedureOperation::Host,
                                private ReadingsRound::Host {
  public:
    clsIndOp_RigVelka(ICloneSequencer& seq, clsCmcRadio& radio, clsConsole& console,
                      IRigWindow& window, ITickSource& ticks);

    // Puts the task back to idle and rebuilds the console with the fourteen items.
    void RigOpFunc_ResetAll();
    // TXF temperature border i (0..21); std::out_of_range otherwise.
    int16_t RigVelkaOp_Table_Txf_TempBorder(int16_t i) const;
    // Reads "Const.ini" from the first of ConstFileCandidates that exists (for the current
    // directory and the environment); true when it was read completely. A file found but
    // refused is the end of the search: a calibration elsewhere is not a stand-in for it.
    bool RigVelkaProp_ReadParametersFromExtFile();
    // Why the constants file was refused (its path, and the line and its value when a line was
    // the reason), or every place it was looked for when there was none.
    const std::string& ConstFileProblem() const { return constFileProblem; }
    // The constant lines of the file read that are not wholly a number (a comma for a point,
    // a word before or after it, an empty line), with the value each is read as.
    struct ConstLineDoubt {
        int line;  // of the file, the title being line 1
        std::string text;
        float value;
        bool operator==(const ConstLineDoubt&) const = default;
    };
    const std::vector<ConstLineDoubt>& ConstFileDoubts() const { return constFileDoubts; }
    // The TXF constants in use (entries 0 to 20 from the file).
    const std::array<float, 22>& TxfConstants() const { return txfCoef; }
    // The Const.ini the constants were read from, as found by the last read; when there was
    // none, where it was looked for ("not found; looked for at <path> <path>").
    const std::string& RigVelkaProp_ConstFileInUse() const { return constFileInUse; }
    bool RigVelkaProp_Shielding() const {
        return !RigVelkaProp_EditEnabled() && !RigVelkaProp_DispPara();
    }
    bool RigVelkaProp_EditEnabled() const {
        return opState > kStateReadImage && opState < kStateDispPara;
    }
    bool RigVelkaProp_DispPara() const { return opState == kStateDispPara; }
    void WaitE8Required(int32_t ms) override { waitE8Ms = ms; }
    // Button captions, monitor list placeholders and the empty progress label.
    void RigOpFunc_FormResource();
    // Places the window's controls; the first call also sizes and places the window.
    void RigOpFunc_FormLayout();
    // True for a sub-name whose first four characters sort at or before the newest sub code.
    static bool RigOpFunc_CheckSubNameLegal(const std::string& name);
    void RigOpFunc_SetComPortNo(int16_t n);
    void RigOpFunc_ClickCmd00(int16_t index);
    // A read alone, for the command line: Connect reads the radio whole and, with keepBackup,
    // keeps its backup as Connect does; then the task is idle. Nothing is sent to the radio
    // and the console stays closed. Its result, or a fault told as Connect's are. Not started
    // while a stopped procedure's values are being put back.
    struct ReadAlone {
        std::string identityAnswer;
        std::string image;
        // The backup kept; none when none was asked for or it could not be saved (told).
        std::optional<std::string> backup;
    };
    void RigOpFunc_ReadAlone(bool keepBackup) {
        RigOpFunc_ReadAlone([keepBackup](const std::string&) { return keepBackup; });
    }
    // The same, the backup kept when keepBackupOf says so of the radio's identification answer.
    using KeepBackupOf = std::function<bool(const std::string& identityAnswer)>;
    void RigOpFunc_ReadAlone(KeepBackupOf keepBackupOf);
    // The last read alone that completed; none before, and from its start until it completes.
    const std::optional<ReadAlone>& RigVelkaProp_ReadAloneResult() const { return readAlone; }
    // An identification alone, for the command line's watch: one identification exchange,
    // nothing else sent or read; then the task is idle. Its answer, or a fault told as
    // Connect's are (no answer: no radio on the cable). Not started while anything runs.
    void RigOpFunc_IdentifyAlone();
    // The answer of the last identification alone that completed; none before, and from its
    // start until it completes.
    const std::optional<std::string>& RigVelkaProp_IdentifyAloneResult() const {
        return identifyAlone;
    }
    // Nothing runs on the line and nothing is connected: before Connect, after a fault or a
    // read alone.
    bool RigVelkaProp_Idle() const { return opState == kStateIdle; }
    // One pass of the connection's state machine; called once per timer tick.
    void task();
    // Once the sequencer has ended the operation of the queued adjustments: the image takes
    // what reached the radio. The task does it on its next pass; the tick does it at its end,
    // so that between ticks the image is what the radio holds.
    void RigOpFunc_SettleSent() { SettleSent(); }

    // Where every completed clone read is backed up before anything is sent after it; none:
    // nothing is kept.
    void RigOpFunc_Backups(IRigBackups* backups) { myBackups = backups; }
    // Where the technician is told what a stop or a reset did to the radio (a procedure's trial
    // values put back, or what could not be) and how each restore ended; none: not told.
    void RigOpFunc_Notices(INoticeSink* notices) { myNotices = notices; }
    // A procedure started, finished (with the values it set) or was stopped before its end
    // (by a key, another procedure or a fault).
    struct ProcedureNews {
        // PutBack: the trial values of a procedure stopped before its end are all back.
        enum class What { Started, Finished, Stopped, PutBack };
        std::string name;
        What what = What::Started;
        std::string values;
    };
    // Where each is told as it happens (the visit's journal); none: not told.
    void RigOpFunc_ProcedureNews(std::function<void(const ProcedureNews&)> hook) {
        procedureNews = std::move(hook);
    }
    // A restore may start: connected with the console shown, no procedure, no restore.
    bool RigVelkaProp_RestoreAllowed() const;
    // Starts the restore of image (the whole EEPROM image) made of a transceiver with the
    // given model and sub code. At the end of the current cycle the task reads the radio (the
    // read is backed up as every read is), checks that it is still a radio of that model and
    // sub code, writes image with a clone write of the whole image and reads it back; only
    // a read that agrees with image at every address is a success, and the console then
    // shows it as after Connect. False, and nothing changes, when not allowed now.
    bool RigOpFunc_StartRestore(const std::string& image, const std::string& model,
                                const std::string& sub);
    // For the command line: the restore of image after a read alone that kept the radio's
    // present memory (RigOpFunc_ReadAlone with its backup): the write, to the very radio that
    // read answered (its identification checked again by the write), then the verifying read;
    // nothing else is sent, adjustment mode included, and the task is idle after. False, and
    // nothing changes, unless idle after such a read of a radio of that model and sub code.
    bool RigOpFunc_RestoreAfterReadAlone(const std::string& image, const std::string& model,
                                         const std::string& sub);
    // From the start of a restore until it has reported its end.
    bool RigVelkaProp_Restoring() const { return restore && restore->active(); }
    // A restore under way has begun to write the radio.
    bool RigVelkaProp_RestoreWriting() const {
        return RigVelkaProp_Restoring() && restore->writeStarted();
    }
    // The whole identification answer of the radio whose memory the console shows (the last
    // verified read after Connect); empty while not connected.
    const std::string& RigVelkaProp_ConnectedIdentity() const { return myCln3Seq.boundIdentity(); }
    // Stops a running procedure, as a button does (Esc on the console): the values it tried go
    // back first.
    void RigOpFunc_StopProcedure() { StopProcedures(); }
    // Stops a running procedure for the program's end; true when values it tried are being put
    // back (the program waits a little for RigVelkaProp_PuttingBack to turn false).
    bool RigOpFunc_StopForExit();
    // Values a stopped procedure tried are being put back into the radio.
    bool RigVelkaProp_PuttingBack() const { return putBack.has_value(); }
    // What the running procedure (or the put-back of a stopped one) is doing and what the
    // technician is to do next; empty when none runs.
    std::string RigVelkaProp_ProcedureStatus() const;
    // A procedure runs, or the values a stopped one tried are being put back.
    bool RigVelkaProp_ProcedureUnderWay() const {
        return procedure != nullptr || RigVelkaProp_PuttingBack();
    }
    // The memory as found at the first read of this radio's visit, whose narrow levels go back
    // with their wide level and ratio (see SendChangedItems).
    void RigOpFunc_LevelsAsFound(const clsCmcEeprom& found);
    // The item table as a comparison of two images needs it (see ImageComparison).
    std::vector<ComparedItem> RigVelkaOp_ComparedItems() const;

    // Live readings (off at start): while the console is shown and nothing else is waiting for
    // the line (no changed item, no Enter action, no procedure, restore or put-back), the
    // twelve readings are read again and again, each round as fast as an F5 round, a new round
    // once a second (kLiveRoundPeriodMs). Anything the technician does comes first: the
    // reading already on the line ends, the rest of the round waits.
    void RigOpFunc_LiveReadings(bool on) { liveReadings = on; }
    bool RigVelkaProp_LiveReadings() const { return liveReadings; }
    // The class's own clock in milliseconds, as of its last tick: the tick source's count
    // carried on past its wrap. The times below are on it.
    int64_t RigVelkaProp_ClockMs() const { return clock.Last(); }
    // When every value of monitor list (0 "[A/D]", 1 "[D/A]") had been read, i.e. the time of
    // its oldest value; none until each has been read since Connect. std::out_of_range for
    // another list.
    std::optional<int64_t> RigVelkaProp_ReadAt(int16_t list) const;
    // The readings of the last five minutes, for a chart over time.
    const ReadingsHistory& RigVelkaProp_ReadingsHistory() const { return history; }
    // The last completed band-pass filter sweep of each filter. They outlive a reset: the
    // program gives the radio read at Connect its own (RigOpFunc_SweepCurves).
    const SweepCurves& RigVelkaProp_SweepCurves() const { return sweepCurves; }
    void RigOpFunc_SweepCurves(const SweepCurves& curves) { sweepCurves.Adopt(curves); }

    // How often a live round starts (see ReadingsRound).
    static constexpr int64_t kLiveRoundPeriodMs = ReadingsRound::kLivePeriodMs;

    // The task's states (opState). The cycle runs CycleStart..CycleEnd again and again; the
    // twelve readings are FirstReading..LastReading, in the order of the round.
    static constexpr int16_t kStateIdle = 0;
    static constexpr int16_t kStateConnect = 1;
    static constexpr int16_t kStateReadImage = 2;
    static constexpr int16_t kStateCycleStart = 3;
    static constexpr int16_t kStateFirstReading = 4;
    static constexpr int16_t kStateLastReading = 15;
    static constexpr int16_t kStateSendChanged = 16;
    static constexpr int16_t kStateEnterAction = 17;
    static constexpr int16_t kStateProcedureStep = 18;
    static constexpr int16_t kStateCycleEnd = 19;
    static constexpr int16_t kStateDispPara = 20;
    // A restore runs (RestoreOperation), outside the adjustment cycle.
    static constexpr int16_t kStateRestore = 21;
    // An identification alone runs (RigOpFunc_IdentifyAlone).
    static constexpr int16_t kStateIdentifyAlone = 22;
    // The connected radio's memory is read again: the port's lock was lost, and another program
    // may have changed it (see RereadDue).
    static constexpr int16_t kStateReread = 23;

    // The procedure running, of its kind Op; none when another or none runs.
    template <class Op>
    const Op* RunningProcedure() const {
        return dynamic_cast<const Op*>(procedure.get());
    }

    std::string ConsEv_Disp(clsConsole& console, int16_t& index, int16_t eventNo,
                            int16_t value) override;
    void ConsEv_SendE8(clsConsole& console, int16_t& index, int16_t eventNo,
                       int16_t value) override;
    void ConsEv_Enter(clsConsole& console, int16_t& index, int16_t eventNo, int16_t value) override;
    void ConsEv_QueueE8(int16_t command, int16_t value, int32_t imageAdr) override {
        SendE8(command, value, imageAdr);
    }

    static constexpr const char* kConstFileName = "Const.ini";

  private:
    friend struct RigVelkaTestAccess;

    void StopProcedures();
    // A procedure stopped before its end: the bytes it changed go back (queued for the task),
    // and the console shows them as at its start.
    void PutBackTrial();
    // Sends the next byte to put back; once all are confirmed, runs what waited for them.
    void PutBackStep();
    // Bytes that may still hold a stopped procedure's trial values (for a reset's note).
    std::vector<int32_t> UnconfirmedTrialAddresses() const;

    // The task's pieces.
    void RunTask();
    bool RunState(int16_t& next);
    // What a round of readings does through this class (ReadingsRound::Host).
    bool LiveRoundAllowed() const override;
    void StartIdentification() override { Started(myCln3Seq.easyConfirmIdentity()); }
    bool AdjustmentPending() const;
    // Tells the window the age of each list's values when its text has changed.
    void ReportReadingsAges();
    void ShowReadProgress();
    void PrepareAfterRead();
    // The console is connected with nothing else under way, and the port's lock has not been
    // held without a break since the radio was read: another program may have had it (a
    // command line's restore), so its memory is read again before anything more is sent.
    bool RereadDue() const;
    void BeginReread();
    // The identification (the bound radio only), the read, and what differs told; then the
    // cycle again.
    bool RunReread(int16_t& next);
    // What a restore does through this class (RestoreOperation::Host). ReadWholeImage: a state
    // that reads the whole image starts the read on its first tick, then is true only when
    // that read was vouched for in full (otherwise it has been reported and the task reset).
    bool ReadWholeImage(bool first) override;
    const std::string& ConnectedIdentity() const override { return myCln3Seq.boundIdentity(); }
    const std::string& AnsweredIdentity() const override { return myCln3Seq.identityAnswer(); }
    std::string RadioModel() const override { return myRadio.radioNameM(); }
    std::string RadioSub() const override { return myRadio.radionameS(); }
    // Hands a completed read to the backups; the name of the backup that holds it, if one does.
    std::optional<std::string> KeepReadImage(BackupOrigin origin) override;
    void StartCloneWrite(const std::string& image) override;
    int16_t ImageByte(int32_t adr) const override { return myRadio.eepImage.ReadByte(adr); }
    void AddNote(const std::string& text) override;
    bool RunRestoreState(int16_t& next);
    bool SendChangedItems();
    void StartEnterAction();
    void UpdateMainControls();
    // Queues one adjustment command; the image takes the value at imageAdr (none when negative)
    // once the command has gone out whole. What a step queues goes out as one operation.
    void SendE8(int16_t command, int16_t value, int32_t imageAdr = -1);
    // Hands what the step queued to the sequencer (one identification at most, then each frame
    // in order); kept for the next tick while the line is busy.
    void FlushOutbox();
    // Throws std::logic_error when the sequencer refused the start (result 1).
    static void Started(int16_t result);
    // After the operation of the queued commands has ended: the image takes the values that went
    // out whole, and the rest are dropped (the radio does not hold them).
    void SettleSent();
    // The same while the operation may still be under way (a reset ends it): what has gone out
    // so far is in the radio.
    void SettleSentSoFar();

    // Live readings: done once the answer has been taken (or found bad, setting opError).
    bool ReadMonitor(int16_t r, bool first) override;
    bool ReadAdjustMonitor(int16_t r, bool first);
    bool ReadReading(int16_t list, const ReadingRow& row, int16_t& last, int16_t r, bool first);
    // Reading n (0..11) of the task's round: the A/D list, then the D/A list.
    bool ReadRoundReading(int16_t n, bool first) override;

    // The running procedure's step, once per cycle: the task's advance flag.
    bool RunProcedureStep();
    // What a procedure does through this class (ProcedureOperation::Host).
    int16_t Monitor(int16_t r) const override { return lastMon.at(static_cast<std::size_t>(r)); }
    bool Faulted() const override { return opError; }
    void QueueAdjustment(int16_t command, int16_t value, int32_t imageAdr) override {
        SendE8(command, value, imageAdr);
    }
    clsConsole& Console() override { return myConsole; }
    const clsCmcEeprom& Image() const override { return myRadio.eepImage; }
    SweepCurves& Curves() override { return sweepCurves; }
    const std::array<float, 22>& TxfCoefs() const override { return txfCoef; }
    void Beep() override { myWindow.Beep(); }
    // file: the path the problem names.
    bool ReadParameters(std::istream& in, const std::string& file);
    // The channel item's line: number, frequencies, power and mode.
    std::string ChannelLine(const std::string& title, int16_t value);
    static int32_t rxAdr(int16_t ch) {
        return VelkaMemory::ChannelRecord(ch) + VelkaMemory::kRxOffset;
    }
    static int32_t txAdr(int16_t ch) {
        return VelkaMemory::ChannelRecord(ch) + VelkaMemory::kTxOffset;
    }
    int16_t lastIndex() const { return static_cast<int16_t>(myConsole.ListCount() - 1); }

    ICloneSequencer& myCln3Seq;
    clsCmcRadio& myRadio;
    clsConsole& myConsole;
    IRigWindow& myWindow;
    clsIndEep_RigVelka myEep;
    clsCmcTick opTick;
    WideTickClock clock;

    int16_t comPortNo = 1;
    int16_t opState = 0;
    bool opFirst = true;
    bool opError = false;
    bool reloadRequest = false;
    bool dispParaRequest = false;
    std::string answerPrefix;
    int32_t waitE8Ms = 0;
    std::array<int16_t, 5> lastMon{};
    std::array<int16_t, 9> lastAdj{};

    // Live readings: the option, and this cycle's round of readings (Reload or live).
    bool liveReadings = false;
    ReadingsRound round;
    // When each reading last completed, on clock; none since Connect.
    std::array<std::optional<int64_t>, kReadingCount> readAt{};
    // Readings of an output a procedure has set since they were read (until read again).
    std::array<bool, kReadingCount> moved{};
    // What the window was last told of each list's age, and what it was computed from.
    struct AgeShown {
        int64_t key = -1;
        std::optional<ReadingsAge> age;
    };
    std::array<AgeShown, 2> ageShown{};
    // Whether each value was last told stale; none: not told since the window was made.
    std::array<std::optional<bool>, kReadingCount> staleShown{};
    ReadingsHistory history;
    SweepCurves sweepCurves;

    int16_t idxChNo = 0;
    int16_t idxBalW = 0;
    int16_t idxBalRatio = 0;
    int16_t idxModW = 0;
    int16_t idxModRatio = 0;
    int16_t idxBpfT1 = 0;
    int16_t idxTxf = 0;

    std::array<int16_t, 22> txfBorder{};
    std::array<float, 22> txfCoef{};
    std::string constFileProblem;
    std::vector<ConstLineDoubt> constFileDoubts;
    std::string constFileInUse = "not read";

    std::array<int16_t, 9> chList{};
    int16_t curChannel = 0;

    // The guided procedure running; none when none runs.
    std::unique_ptr<ProcedureOperation> procedure;
    // The window is sized and placed by the first layout only.
    bool layoutDone = false;

    // The put-back of a stopped procedure's trial values; none when nothing is to go back.
    std::optional<PutBackOperation> putBack;
    // The program is ending: the put-back goes on without a word.
    bool exiting = false;
    // What waits for the put-back: Connect, another port.
    bool connectAfterPutBack = false;
    std::optional<int16_t> portAfterPutBack;
    // A stopped procedure's values are being put back, or what waits for them has yet to run.
    bool PutBackPending() const {
        return RigVelkaProp_PuttingBack() || connectAfterPutBack || portAfterPutBack.has_value();
    }
    // The backup of the radio's memory as found: the read after Connect, or after a restore
    // that succeeded its verifying read.
    std::string connectBackup;
    // A read alone asked for: with its backup or without; none: Connect for the console.
    KeepBackupOf readAloneKeepsBackup;
    std::optional<ReadAlone> readAlone;
    std::optional<std::string> identifyAlone;
    // The image as the console had it when a read again began; its step (1 identifying, 2
    // reading).
    std::string rereadBefore;
    int rereadStep = 0;
    // The restore under way follows a read alone: the task is idle after it.
    bool restoreAlone = false;

    IRigBackups* myBackups = nullptr;
    INoticeSink* myNotices = nullptr;
    std::function<void(const ProcedureNews&)> procedureNews;
    void TellProcedure(ProcedureNews::What what);
    // The restore asked for or under way; none once it has ended.
    std::optional<RestoreOperation> restore;
    // The narrow levels after a read are sent as read until the wide level or the ratio
    // changes: the ratio cannot carry every pair of levels a radio may hold.
    struct LevelsAsRead {
        int16_t wide = -1;
        int16_t ratio = -1;
        int16_t narrow = 0;
    };
    std::array<LevelsAsRead, kVelkaItems.size()> levelsAsRead{};
    // The same for the memory as found at the visit's first read: a wide level and a ratio both
    // back as found send the narrow level as found.
    std::array<LevelsAsRead, kVelkaItems.size()> levelsAsFound{};

    // The adjustment commands queued by the step under way, then on the line until counted.
    AdjustmentQueue adjustments;
};

// Where "Const.ini" is looked for, in this order: the current directory cwd, then the user's
// config folder ($XDG_CONFIG_HOME/calvexadj, else $HOME/.config/calvexadj; a relative
// XDG_CONFIG_HOME counts as unset, and without a home there is no such folder). A place
// named twice is listed once. An empty cwd stands for the bare name.
std::vector<std::string> ConstFileCandidates(const std::string& cwd, const char* xdgConfigHome,
                                             const char* home);

}  // namespace calvex

// The connection's state machine, its window updates and the live readings.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/Common.h"
#include "rig/ImageComparison.h"
#include "rig/NarrowRatio.h"
#include "rig/ServiceReport.h"
#include "rig/VelkaItems.h"
#include "rig/clsIndOp_RigVelka.h"

namespace calvex {

namespace {

// The states that follow one another by themselves; the restore's is entered by name.
constexpr int16_t kStateCount = clsIndOp_RigVelka::kStateDispPara + 1;
// Each reading state maps to one reading through its offset from kStateFirstReading, so the range
// of those states must be exactly as long as the round; otherwise a reading would be skipped or an
// offset would name no reading.
static_assert(clsIndOp_RigVelka::kStateLastReading - clsIndOp_RigVelka::kStateFirstReading + 1 ==
                  kReadingCount,
              "a reading state for each reading of the round");
// The progress caption is always this many characters: marks for what has been read, dots for the
// rest.
constexpr int kProgressWidth = 32;

}  // namespace

// One tick: old history entries are dropped first, then the state machine runs, and finally the
// age captions and stale marks are brought up to date.
void clsIndOp_RigVelka::task() {
    history.DropOlderThanKeep(clock.Now());
    RunTask();
    ReportReadingsAges();
}

void clsIndOp_RigVelka::RunTask() {
    // While the sequencer is busy, nothing else happens this tick. The progress bar moves only for
    // whole-image reads: Connect's read, and the restore's read-before and verify reads.
    if (myCln3Seq.OpRunning()) {
        if (opState == kStateReadImage ||
            (opState == kStateRestore && restore &&
             (restore->state() == RestoreOperation::State::ReadBefore ||
              restore->state() == RestoreOperation::State::Verify))) {
            ShowReadProgress();
        }
        return;
    }
    // The pause the last commands asked for is loaded into the tick counter once. The test below
    // then holds the machine until the counter falls below one.
    if (waitE8Ms > 0) {
        opTick.counter(waitE8Ms);
        waitE8Ms = 0;
    }
    // The commands on the line have ended: the image takes what reached the radio.
    SettleSent();
    // This is checked before the flush, because FlushOutbox sends nothing while in kStateReread. A
    // reread that falls due keeps the queued keys off the radio.
    if (opState != kStateReread && RereadDue()) BeginReread();
    FlushOutbox();
    // Keys pressed during a read again wait for it.
    if (myCln3Seq.OpRunning() || (!adjustments.empty() && opState != kStateReread)) return;
    // The pause loaded from waitE8Ms is still running.
    if (opTick.counter() >= 1) return;
    // What a stopped procedure tried goes back before anything else reaches the radio.
    if (PutBackPending()) {
        // A put-back step takes the whole tick, so no state runs until every trial value has gone
        // back.
        PutBackStep();
        FlushOutbox();
        UpdateMainControls();
        return;
    }

    bool advanced = false;
    do {
        // By default the next state is the following one, wrapping to 0 after kStateDispPara.
        // RunState may overwrite it to jump elsewhere.
        int16_t next = static_cast<int16_t>((opState + 1) % kStateCount);
        advanced = RunState(next);
        FlushOutbox();
        if (advanced) {
            opState = next;
            opFirst = true;
        } else {
            opFirst = false;
        }
        // opError is set by ReadReading when an answer fails CheckE8Answer; the fault is reported
        // and everything is reset.
        if (opError) {
            myCln3Seq.ReportFault();
            RigOpFunc_ResetAll();
            break;
        }
    } while (!myCln3Seq.OpRunning() && advanced && opState != kStateCycleEnd);
    UpdateMainControls();
}

// This is a two-pass step. The first call starts the clone read and waits. The next call, made
// once the line is idle, accepts the image only if the sequencer verified it.
bool clsIndOp_RigVelka::ReadWholeImage(bool first) {
    if (first) {
        Started(myCln3Seq.easyCloneRead());
        return false;
    }
    // A read that ended any other way has been (or is now) reported.
    if (!myCln3Seq.cloneReadVerified()) {
        myCln3Seq.ReportFault();
        RigOpFunc_ResetAll();
        return false;
    }
    return true;
}

bool clsIndOp_RigVelka::RunState(int16_t& next) {
    switch (opState) {
        case kStateIdle:
            return false;
        case kStateConnect:
            return true;
        case kStateReadImage:
            // Only an image read in full by this very read may be shown and sent back as
            // adjustments.
            if (!ReadWholeImage(opFirst)) return false;
            // readAloneKeepsBackup is set only for a bare read. It decides from the identity
            // answer whether a backup is kept. It is cleared after use, so the next read takes the
            // normal path.
            if (readAloneKeepsBackup) {
                ReadAlone result{myCln3Seq.identityAnswer(),
                                 myRadio.eepImage.ReadBlock(0, VelkaMemory::kImageSize),
                                 std::nullopt};
                if (readAloneKeepsBackup(result.identityAnswer))
                    result.backup = KeepReadImage(BackupOrigin::Connect);
                readAlone = std::move(result);
                readAloneKeepsBackup = nullptr;
                // Nothing follows the read: the radio is left as it was found.
                next = kStateIdle;
                return true;
            }
            // Kept before the first adjustment goes out, so that the backup is the radio's
            // memory as it was found.
            connectBackup = KeepReadImage(BackupOrigin::Connect).value_or("");
            PrepareAfterRead();
            return true;
        case kStateCycleStart:
            // std::exchange hands the reload request to the round and clears it in one step, so a
            // request reloads only one round.
            round.Begin(std::exchange(reloadRequest, false), LiveRoundAllowed(), clock.Last());
            return true;
        case kStateFirstReading:
        case kStateFirstReading + 1:
        case kStateFirstReading + 2:
        case kStateFirstReading + 3:
        case kStateFirstReading + 4:
        case kStateFirstReading + 5:
        case kStateFirstReading + 6:
        case kStateFirstReading + 7:
        case kStateFirstReading + 8:
        case kStateFirstReading + 9:
        case kStateFirstReading + 10:
        case kStateLastReading: {
            // n is the reading's index within the round, the same index used for readAt, moved and
            // staleShown.
            const auto n = static_cast<int16_t>(opState - kStateFirstReading);
            switch (round.Run(*this, n, opFirst, clock.Last())) {
                case ReadingsRound::Step::Waiting:
                    return false;
                case ReadingsRound::Step::Done:
                    return true;
                case ReadingsRound::Step::CutShort:
                    // A round cut short skips the remaining readings and goes straight to sending
                    // the changed items.
                    next = kStateSendChanged;
                    return true;
            }
            return false;
        }
        case kStateSendChanged:
            return SendChangedItems();
        case kStateEnterAction:
            StartEnterAction();
            return true;
        case kStateProcedureStep:
            return RunProcedureStep();
        case kStateCycleEnd:
            // An asked restore starts only here, between rounds: the procedures are stopped first,
            // and the machine leaves the cycle for kStateRestore.
            if (restore && restore->state() == RestoreOperation::State::Asked) {
                restore->Begin();
                StopProcedures();
                next = kStateRestore;
            } else if (dispParaRequest) {
                StopProcedures();
                next = kStateDispPara;
            } else {
                next = kStateCycleStart;
            }
            return true;
        case kStateDispPara:
            if (opFirst) {
                myWindow.txtDispParaText(myEep.RigVelkaEep_DispPara(txfBorder));
            }
            // The parameter display stays up as long as dispParaRequest is set. Once it is
            // cleared, the machine returns to the cycle end and focus goes to button 2.
            if (dispParaRequest) return false;
            next = kStateCycleEnd;
            myWindow.cmd00SetFocus(2);
            return true;
        case kStateRestore:
            return RunRestoreState(next);
        case kStateReread:
            return RunReread(next);
        case kStateIdentifyAlone:
            if (opFirst) {
                Started(myCln3Seq.easyIdentify());
                return false;
            }
            if (myCln3Seq.error() != SequenceError::None) {
                // Told by the sequencer as every failure is; the port is let go.
                RigOpFunc_ResetAll();
                return false;
            }
            identifyAlone = myCln3Seq.identityAnswer();
            next = kStateIdle;
            return true;
        default:
            return false;
    }
}

// A reread is due only inside the readings cycle, with no procedure, put-back or restore active, a
// radio bound, and the sequencer reporting that the lock has not been kept since binding.
bool clsIndOp_RigVelka::RereadDue() const {
    return opState >= kStateCycleStart && opState <= kStateDispPara && !procedure && !putBack &&
           !restore && !myCln3Seq.boundIdentity().empty() && !myCln3Seq.lockKeptSinceBound();
}

void clsIndOp_RigVelka::BeginReread() {
    rereadBefore = myRadio.eepImage.ReadBlock(0, VelkaMemory::kImageSize);
    rereadStep = 0;
    opState = kStateReread;
    opFirst = true;
}

// The reread has three passes: rereadStep 1 confirms the identity, rereadStep 2 runs the clone
// read, and the last pass compares the new image with the one kept in BeginReread.
bool clsIndOp_RigVelka::RunReread(int16_t& next) {
    if (opFirst) {
        // The radio read at Connect, or none: another unit is refused as at every exchange.
        rereadStep = 1;
        Started(myCln3Seq.easyConfirmIdentity());
        return false;
    }
    if (rereadStep == 1) {
        rereadStep = 2;
        Started(myCln3Seq.easyCloneRead());
        return false;
    }
    if (!ReadWholeImage(false)) return false;
    const std::string now = myRadio.eepImage.ReadBlock(0, VelkaMemory::kImageSize);
    if (now == rereadBefore) {
        // As the console has it: the lock held now is this visit's.
        myCln3Seq.bindIdentity(myCln3Seq.boundIdentity());
    } else {
        // Keys pressed meanwhile were for values the radio no longer holds: the console takes
        // the memory as read, and nothing queued before goes out.
        adjustments.DropQueued();
        // A scratch image holding the memory as it was lets CompareImages list what changed
        // against the memory just read.
        clsCmcEeprom before;
        before.WriteBlock(0, rereadBefore);
        const ImageComparison differs =
            CompareImages(before, myRadio.eepImage, RigVelkaOp_ComparedItems());
        std::string list;
        // Each changed item adds its title, old value and new value to a comma-separated list.
        // Other differing areas add only their name.
        for (const ItemDifference& d : differs.items) {
            list += (list.empty() ? "" : ", ") + TrimmedTitle(d.title) + " " + d.backupValue +
                    " \xE2\x86\x92 " + d.currentValue;
        }
        for (const MapDifference& d : differs.others)
            list += (list.empty() ? "" : ", ") + d.name;
        // The memory just read replaces the Connect backup, since the radio no longer holds what
        // was read at Connect.
        connectBackup = KeepReadImage(BackupOrigin::Connect).value_or("");
        AddNote(
            "Another program had the port since the transceiver was read, and its memory has "
            "changed: " +
            list +
            ". The console now shows the memory as read again; keys pressed meanwhile were not "
            "sent.");
        PrepareAfterRead();
    }
    // The kept copy is released and the step counter is reset, so the next reread starts from its
    // first pass.
    rereadBefore.clear();
    rereadStep = 0;
    next = kStateCycleStart;
    return true;
}

void clsIndOp_RigVelka::ShowReadProgress() {
    const double fraction = static_cast<double>(myCln3Seq.lastEeAdr()) / VelkaMemory::kImageSize;
    // For example, halfway through the image the fraction is 0.5, giving floor(16.5) = 16 marks
    // and 16 dots. The clamp keeps the marks between 0 and 32.
    const int marks = std::clamp(static_cast<int>(std::floor(fraction * 33)), 0, kProgressWidth);
    myWindow.lblProgressCaption(std::string(static_cast<std::size_t>(marks), 'o') +
                                std::string(static_cast<std::size_t>(kProgressWidth - marks), '.'));
}

// Every console item is loaded from the image and flagged as changed, so the next SendChangedItems
// sends the whole console back. The values are also recorded for the narrow-level choice.
void clsIndOp_RigVelka::PrepareAfterRead() {
    // From now on only this very radio may receive what the console sends.
    myCln3Seq.bindIdentity(myCln3Seq.identityAnswer());
    answerPrefix = HexStrToByteStr(myRadio.radioNameM() + myRadio.radionameS());
    const clsCmcEeprom& ee = myRadio.eepImage;
    for (int16_t i = 0; i < myConsole.ListCount(); ++i) {
        myConsole.ReadFromEe(i);
        // RatioRowOf can name a row for an index other than the ratio item. This check limits the
        // override to the ratio item's own row, whose value is derived from the wide and narrow
        // bytes.
        if (const ItemRow* ratio = RatioRowOf(i); ratio != nullptr && Index(ratio->item) == i) {
            myConsole.Value(i, RatioOf(ee.ReadByte(RowOf(ratio->wide).eeAdr),
                                       ee.ReadByte(ratio->narrowAdr), myConsole.Max(i)));
        }
        myConsole.flgChanged(i, true);
    }
    // For each ratio row, the wide level, ratio and narrow byte as read are kept. SendChangedItems
    // resends this exact narrow byte while the pair is unchanged.
    for (const ItemRow& row : kVelkaItems) {
        if (!row.isRatio) continue;
        levelsAsRead[static_cast<std::size_t>(Index(row.item))] = {myConsole.Value(Index(row.wide)),
                                                                   myConsole.Value(Index(row.item)),
                                                                   ee.ReadByte(row.narrowAdr)};
    }
    reloadRequest = true;

    // The channels marked as appearing are packed into chList. For example, if channels 0, 3 and 7
    // appear, chList starts {0, 3, 7} and the channel item's maximum is 2.
    int16_t count = 0;
    for (int16_t ch = 0; ch < VelkaMemory::kProgrammableChannels; ++ch) {
        if (myEep.RigVelkaEep_GetChAppear(ch)) chList[static_cast<std::size_t>(count++)] = ch;
    }
    // With no channel appearing, channel 0 is listed alone, so the item's maximum never drops
    // below zero.
    if (count == 0) {
        chList[0] = 0;
        count = 1;
    }
    myConsole.Max(idxChNo, static_cast<int16_t>(count - 1));
    myConsole.Value(idxChNo, myConsole.Min(idxChNo));
    myConsole.flgChanged(idxChNo, true);

    SendE8(VelkaMemory::kAdjustModeCommand, 1);
}

// One item is handled per pass. As soon as anything is queued, the method returns false, the state
// is repeated later, and the scan resumes at the first flag still set. It returns true only when
// no flag is left.
bool clsIndOp_RigVelka::SendChangedItems() {
    for (int16_t d = 0; d < myConsole.ListCount(); ++d) {
        if (!myConsole.flgChanged(d)) continue;
        myConsole.flgChanged(d, false);
        myConsole.SendE8(d);
        // The narrow levels follow the wide level and its ratio once either has been changed;
        // until then the radio gets back the level it holds. Both go out as one operation.
        if (const ItemRow* ratio = RatioRowOf(d)) {
            const LevelsAsRead& asRead = levelsAsRead[static_cast<std::size_t>(Index(ratio->item))];
            const int16_t w = myConsole.Value(Index(ratio->wide));
            const int16_t r = myConsole.Value(Index(ratio->item));
            const LevelsAsRead& asFound =
                levelsAsFound[static_cast<std::size_t>(Index(ratio->item))];
            // The narrow level is chosen in this order: the byte as read if the wide and ratio
            // values still match the read, then the byte as found if they match those, and
            // otherwise a value computed from the two.
            const int16_t n = w == asRead.wide && r == asRead.ratio     ? asRead.narrow
                              : w == asFound.wide && r == asFound.ratio ? asFound.narrow
                                                                        : NarrowLevel(w, r);
            SendE8(ratio->narrowCommand, n, ratio->narrowAdr);
        }
        if (!adjustments.empty()) return false;
    }
    return true;
}

// For each ratio row, the wide level, ratio and narrow byte are recorded from another image. A
// value that cannot be derived is stored as -1; items.at throws if an index falls outside the
// compared items.
void clsIndOp_RigVelka::RigOpFunc_LevelsAsFound(const clsCmcEeprom& found) {
    const std::vector<ComparedItem> items = RigVelkaOp_ComparedItems();
    for (const ItemRow& row : kVelkaItems) {
        if (!row.isRatio) continue;
        const auto item = [&](VelkaItem v) { return items.at(static_cast<std::size_t>(Index(v))); };
        levelsAsFound[static_cast<std::size_t>(Index(row.item))] = {
            ComparedItemValue(found, item(row.wide)).value_or(-1),
            ComparedItemValue(found, item(row.item)).value_or(-1), found.ReadByte(row.narrowAdr)};
    }
}

// Only the first item with an Enter pending and an action is run per pass. Items whose Event_Enter
// is negative keep their flag.
void clsIndOp_RigVelka::StartEnterAction() {
    for (int16_t f = 0; f < myConsole.ListCount(); ++f) {
        if (myConsole.flgEnterOn(f) && myConsole.Event_Enter(f) >= 0) {
            myConsole.flgEnterOn(f, false);
            myConsole.EnterExec(f);
            return;
        }
    }
}

void clsIndOp_RigVelka::UpdateMainControls() {
    const bool shielding = RigVelkaProp_Shielding();
    const bool edit = RigVelkaProp_EditEnabled();
    const bool dispPara = RigVelkaProp_DispPara();
    myWindow.fra01Visible(0, shielding);
    const bool consoleWasVisible = myWindow.fra01Visible(1);
    myWindow.fra01Visible(1, edit);
    // Focus moves to the console only when it has just become visible, so it is not taken back on
    // every tick.
    if (edit && !consoleWasVisible) myWindow.lboConsoleSetFocus();
    myWindow.fra01Visible(3, dispPara);
    myWindow.cmd00Enabled(0, !dispPara);
    myWindow.cmd00Enabled(1, edit);
    myWindow.cmd00Enabled(2, !shielding);
    myWindow.cmd00Default(2, dispPara);
    myWindow.cmd00Cancel(2, dispPara);
}

// This only queues the command. It goes out in FlushOutbox, and the image takes it only when
// SettleSent finds the line idle.
void clsIndOp_RigVelka::SendE8(int16_t command, int16_t value, int32_t imageAdr) {
    adjustments.Queue({.command = command, .value = value, .imageAdr = imageAdr});
}

void clsIndOp_RigVelka::Started(int16_t result) {
    // The task starts an operation only with the line idle; a refusal is a fault of the
    // program, and the answer it would then wait for is not this request's.
    if (result != 0) throw std::logic_error("an operation was started while the line was busy");
}

void clsIndOp_RigVelka::FlushOutbox() {
    // Nothing reaches a radio whose memory is being read again.
    if (opState == kStateReread) return;
    adjustments.Flush(myCln3Seq);
}

void clsIndOp_RigVelka::SettleSent() {
    if (!myCln3Seq.OpRunning()) SettleSentSoFar();
}

// Settle applies what reached the radio to the image. When it returns a channel, that channel
// becomes the current one.
void clsIndOp_RigVelka::SettleSentSoFar() {
    if (const auto channel = adjustments.Settle(myCln3Seq, myRadio.eepImage)) curChannel = *channel;
}

// A live round runs only when the console is editable and nothing else is under way or waiting to
// be sent.
bool clsIndOp_RigVelka::LiveRoundAllowed() const {
    return liveReadings && RigVelkaProp_EditEnabled() && !dispParaRequest && !procedure &&
           !RigVelkaProp_Restoring() && !RigVelkaProp_PuttingBack() && !connectAfterPutBack &&
           !portAfterPutBack && !AdjustmentPending();
}

bool clsIndOp_RigVelka::AdjustmentPending() const {
    for (int16_t i = 0; i < myConsole.ListCount(); ++i) {
        if (myConsole.flgChanged(i)) return true;
        // An Enter on an item without an action stays pending for ever and starts nothing.
        if (myConsole.flgEnterOn(i) && myConsole.Event_Enter(i) >= 0) return true;
    }
    return false;
}

// The list must be 0 or 1. The result is the earliest read time in that list, or nothing if any of
// its readings has never been read.
std::optional<int64_t> clsIndOp_RigVelka::RigVelkaProp_ReadAt(int16_t list) const {
    if (list < 0 || list > 1) throw std::out_of_range("monitor list index out of range");
    std::optional<int64_t> oldest;
    for (int16_t n = 0; n < kReadingCount; ++n) {
        if (ListOf(static_cast<Reading>(n)) != list) continue;
        const auto& at = readAt[static_cast<std::size_t>(n)];
        if (!at) return std::nullopt;
        if (!oldest || *at < *oldest) oldest = at;
    }
    return oldest;
}

void clsIndOp_RigVelka::ReportReadingsAges() {
    const int64_t now = clock.Last();
    for (int16_t list = 0; list < 2; ++list) {
        std::optional<int64_t> oldest;
        std::optional<int64_t> newest;
        bool unread = false;
        bool anyMoved = false;
        for (int16_t n = 0; n < kReadingCount; ++n) {
            const auto reading = static_cast<Reading>(n);
            if (ListOf(reading) != list) continue;
            const auto i = static_cast<std::size_t>(n);
            // The age is clamped at zero, so a read time later than the clock never gives a
            // negative age.
            const std::optional<int64_t> age =
                readAt[i] ? std::optional<int64_t>(std::max<int64_t>(now - *readAt[i], 0))
                          : std::nullopt;
            // A row's stale mark goes to the window only when it flips.
            const bool stale = ReadingStale(age, moved[i], liveReadings);
            if (staleShown[i] != stale) {
                staleShown[i] = stale;
                myWindow.monitorRowStale(list, RowInList(reading), stale);
            }
            if (!age) {
                unread = true;
                continue;
            }
            anyMoved = anyMoved || moved[i];
            if (!oldest || *age > *oldest) oldest = age;
            if (!newest || *age < *newest) newest = age;
        }
        // A single unread reading leaves the list without an oldest age, which gives key -1.
        if (unread) oldest.reset();
        // The text follows from the oldest value's whole seconds, whether some values are fresh
        // and some old or changed, the option and the stale limit alone; most ticks change none
        // of them and build no text.
        const bool mixed = ReadingsOfMixedAge(oldest, newest, liveReadings);
        // The key packs the inputs of the text. For example, with an oldest age of 5400 ms, mixed
        // ages, nothing moved, live readings on, and assuming 5400 is under the stale limit:
        // ((5*2+1)*2+0)*4+2+0 = 90.
        const int64_t key =
            !oldest ? -1
                    : (((*oldest / 1000) * 2 + (mixed ? 1 : 0)) * 2 + (anyMoved ? 1 : 0)) * 4 +
                          (liveReadings ? 2 : 0) + (*oldest > kReadingsStaleMs ? 1 : 0);
        AgeShown& shown = ageShown[static_cast<std::size_t>(list)];
        if (shown.age && key == shown.key) continue;
        shown.key = key;
        ReadingsAge text = ListReadingsAge(oldest, newest, anyMoved, liveReadings);
        // Even with a new key, the window is updated only if the built text differs from what it
        // shows.
        if (shown.age && *shown.age == text) continue;
        shown.age = text;
        myWindow.monitorAge(list, text.text, text.stale);
    }
}

// Readings of list 0 come from the monitor rows, and the others from the adjust rows. In both
// cases the row is the reading's position within its list.
bool clsIndOp_RigVelka::ReadRoundReading(int16_t n, bool first) {
    const Reading reading = static_cast<Reading>(n);
    return ListOf(reading) == 0 ? ReadMonitor(RowInList(reading), first)
                                : ReadAdjustMonitor(RowInList(reading), first);
}

bool clsIndOp_RigVelka::ReadMonitor(int16_t r, bool first) {
    return ReadReading(0, kMonitorRows.at(static_cast<std::size_t>(r)),
                       lastMon.at(static_cast<std::size_t>(r)), r, first);
}

bool clsIndOp_RigVelka::ReadAdjustMonitor(int16_t r, bool first) {
    return ReadReading(1, kAdjustRows.at(static_cast<std::size_t>(r)),
                       lastAdj.at(static_cast<std::size_t>(r)), r, first);
}

// This is a two-pass read. The first call sends the request. Once the answer is in, it is checked,
// timestamped, added to the history, and shown only if the value changed.
bool clsIndOp_RigVelka::ReadReading(int16_t list, const ReadingRow& row, int16_t& last, int16_t r,
                                    bool first) {
    if (first) {
        Started(
            myCln3Seq.easySendE8ReqAnswer(E8DataText(VelkaMemory::kReadingCommand, row.channel)));
        return false;
    }
    if (myCln3Seq.OpRunning()) return false;
    const std::string answer = myCln3Seq.varLastE8Answer();
    // A true result from CheckE8Answer marks the answer as bad. The method still returns true, so
    // RunTask sees opError and resets.
    if (CheckE8Answer(answer, answerPrefix)) {
        opError = true;
        return true;
    }
    const int16_t value = E8AnswerValue(answer);
    const Reading reading = ReadingOf(list, r);
    readAt[static_cast<std::size_t>(reading)] = clock.Last();
    moved[static_cast<std::size_t>(reading)] = false;
    history.Add({clock.Last(), reading, value, ReadingValue(row, value)});
    // last keeps the value shown in the row; the row is at r + 1 in the list box.
    if (value != last) {
        last = value;
        myWindow.lbo01(list).List(r + 1, ReadingRowText(row, value));
    }
    return true;
}

}  // namespace calvex

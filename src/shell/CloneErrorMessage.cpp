/*
 * Composes the text shown when cloning fails. The cause is picked in a fixed order: port not
 * opened or lost, buffer overflow, driver code, then sequencer code. Each text is a statement
 * followed by a checklist built by WithList. LineFaultNotice reads that state from the line and
 * sequencer, uses the other-unit text when only the sequencer saw another unit, resets the
 * transceiver object and appends the queued notes.
 */
#include "shell/CloneErrorMessage.h"

#include <initializer_list>

#include "base/Common.h"
#include "clone/CloneLine.h"
#include "clone/clsCmcCln3Sequence.h"
#include "memory/BackupFile.h"

namespace calvex {

namespace {

constexpr const char* kChk = kCheckListHeading;
constexpr const char* kCom = "- The COM port settings.";
constexpr const char* kCbl = "- Cloning cable connections.";
constexpr const char* kPwr = "- Transceiver power is ON.";
constexpr const char* kSw = "- Appropriate cloning software for the transceiver is being used.";
constexpr const char* kRev = "- The revision number of the transceiver.";

// Builds the statement, two line breaks, the checklist heading, then each given line after its own
// break; gapAfterCheck adds one more break after the heading, so the heading is followed by an
// empty line.
std::string WithList(const std::string& statement, std::initializer_list<const char*> lines,
                     bool gapAfterCheck = false) {
    std::string text = statement + kCrLf + kCrLf + kChk;
    if (gapAfterCheck) text += kCrLf;
    for (const char* line : lines) {
        text += kCrLf;
        text += line;
    }
    return text;
}

// The message of each driver code. Every enumerator has its case and there is no default, so
// a code added without its message does not compile (-Werror=switch). Empty: no driver error.
std::string DriverErrorMessage(DriverError code) {
    switch (code) {
        case DriverError::None:
            return {};
        case DriverError::NoEcho:
            return WithList("Cannot access COM port", {kCom, kCbl, kPwr});
        case DriverError::NoAnswer:
            return WithList("No answer from transceiver.", {kCom, kCbl, kPwr});
        case DriverError::IllegalData:
            return WithList("Illegal data.", {kCom, kCbl, kPwr});
        case DriverError::DataCounter:
            return WithList("Data counter error.", {kCom, kCbl, kPwr});
        case DriverError::DataOverflow:
            return WithList("Data overflow.", {kCom, kCbl, kPwr});
        // Both write codes share one message whose list leaves out the COM port settings, since
        // the port was already carrying data.
        case DriverError::WriteFailed:
        case DriverError::WriteResult:
            return WithList("Cannot write cloning data.", {kCbl, kPwr});
        case DriverError::WriteRefused:
            break;
    }
    // The refused write and any value no enumerator names.
    return WithList("Cannot Clone.", {kCom, kCbl, kPwr}, true);
}

// The message of each sequencer code, as above. Another unit on the cable gets its own message
// from MsgBoxCloneErr, which knows both identities.
std::string SequenceErrorMessage(SequenceError code) {
    switch (code) {
        // None still gets a text: this function is reached only when no port, overflow or driver
        // cause was found, so the clone failed without a named cause.
        case SequenceError::None:
            return WithList("Communication failed.", {kCbl, kPwr});
        case SequenceError::SubCode:
            // The sub code mismatch has no checklist, only a statement split over two lines.
            return std::string("Version number does not match") + kCrLf + "for this transceiver.";
        case SequenceError::Byte43:
            return WithList("Connected transceiver is not compatible model.", {kSw, kRev});
        // These fall through to the generic text; OtherUnit is replaced by the caller with
        // OtherUnitMessage.
        case SequenceError::Model:
        case SequenceError::Driver:
        case SequenceError::OtherUnit:
            break;
    }
    return WithList("Cannot Clone.", {kCom, kCbl, kPwr});
}

}  // namespace

// Earlier causes win: with errCannotOpen set, the overflow, driver and sequencer codes are not
// looked at, e.g. port 3 unopened gives "Cannot access COM 3." whatever else failed.
std::string CloneErrorMessage(bool errCannotOpen, bool errOverflow, DriverError drvLastError,
                              SequenceError seqError, int16_t comPortNum) {
    if (errCannotOpen) {
        return WithList("Cannot access COM " + std::to_string(comPortNum) + ".",
                        {kCom, kCbl, kPwr});
    }
    if (errOverflow) return WithList("COM buffer overflow.", {kCom, kCbl, kPwr});
    if (drvLastError != DriverError::None) return DriverErrorMessage(drvLastError);
    return SequenceErrorMessage(seqError);
}

// Both serials come from parsing the whole identification answers, the one bound at Connect and
// the one received now.
std::string OtherUnitMessage(const std::string& boundAnswer, const std::string& answer) {
    return std::string("Another transceiver is on the cable.") + kCrLf + kCrLf +
           "The transceiver read at Connect has serial number " +
           BackupIdentity::FromAnswer(boundAnswer).serial +
           "; the one answering now has serial number " +
           BackupIdentity::FromAnswer(answer).serial + ". Nothing was sent to it." + kCrLf + kCrLf +
           "Press Connect to read the transceiver on the cable.";
}

Notice LineFaultNotice(const CloneLine& line, const clsCmcCln3Sequence& seq, IRigReset& rig,
                       NoticeQueue& notices, const std::string& detail) {
    const frmCom& com = line.com();
    // A lost line is reported as a port that cannot be opened, with the same "Cannot access COM
    // n." text.
    const bool portFault = com.errCannotOpen() || com.lineLost();
    std::string text = CloneErrorMessage(portFault, com.errOverflow(), line.cln3D().lastError(),
                                         seq.error(), com.comPortNum());
    // The same precedence as CloneErrorMessage is checked again, so the other-unit text replaces
    // only a text that came from the sequencer code.
    if (!portFault && !com.errOverflow() && line.cln3D().lastError() == DriverError::None &&
        seq.error() == SequenceError::OtherUnit) {
        text = OtherUnitMessage(seq.boundIdentity(), seq.ansInfo());
    }
    // The reset runs before TakeNotes, so notes it queues about what it did to the radio are among
    // those appended here.
    rig.RigOpFunc_ResetAll();
    const std::string notes = notices.TakeNotes();
    if (!notes.empty()) text += std::string(kCrLf) + kCrLf + notes;
    return Notice::Of(Notice::Kind::Error, text, detail);
}

}  // namespace calvex

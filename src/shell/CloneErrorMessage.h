#pragma once

#include <cstdint>
#include <string>

#include "base/Notice.h"
#include "clone/CloneCodes.h"
#include "shell/IRigReset.h"

namespace calvex {

class CloneLine;
class clsCmcCln3Sequence;

// The line that opens the checklist most messages end with; the desktop's box shows a port's
// own cause before it.
inline constexpr const char* kCheckListHeading = "Check the following:";

// The one explanation of a failed communication, chosen from the port flags, the driver's last
// error and the sequencer's error, in that order of precedence.
std::string CloneErrorMessage(bool errCannotOpen, bool errOverflow, DriverError drvLastError,
                              SequenceError seqError, int16_t comPortNum);

// Another radio answered the identification than the one whose memory the program shows
// (both whole identification answers); nothing was sent to it.
std::string OtherUnitMessage(const std::string& boundAnswer, const std::string& answer);

// The fault of the line as the technician is told it: composes the message for the current
// state, resets the transceiver object (so that nothing more goes out and ticks running behind
// a modal box find an idle system) and gives the Error notice, with the notes waiting in
// notices (what the reset left undone on the radio) taken into it as its last paragraphs.
// detail goes with it (the device and the system's reason of a port that failed).
Notice LineFaultNotice(const CloneLine& line, const clsCmcCln3Sequence& seq, IRigReset& rig,
                       NoticeQueue& notices, const std::string& detail = {});

}  // namespace calvex

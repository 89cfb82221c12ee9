/*
 * Ties cln3D_ to the port and drives both from the heartbeat. Each tick feeds port input to
 * cln3D_, runs its task and the host's, then reports any fault and closes the port.
 */
#include "clone/CloneLine.h"

namespace calvex {

CloneLine::CloneLine(frmCom& com, ITickSource& ticks, IComHost& host)
    : com_(com), host_(host), cln3D_(ticks) {
    cln3D_.myObjCom(&com_.MsCom());
    cln3D_.lineRate([this] { return com_.comBaud(); });
    cln3D_.lineId([this] { return com_.lineEpoch(); });
    com_.lineEvents(this);
}

CloneLine::~CloneLine() {
    com_.lineEvents(nullptr);
}

bool CloneLine::totalError() const {
    return cln3D_.nowError() != DriverError::None || com_.portFault();
}

void CloneLine::timSolid_Timer() {
    if (std::string bytes = com_.TakeInput(); !bytes.empty()) cln3D_.read(std::move(bytes));
    cln3D_.task();
    host_.task();
    if (totalError()) host_.MsgBoxCloneErr();
    // The port closes only while it is still open, so later faulty ticks do not close it again.
    if (totalError() && com_.comOpen()) com_.comOpen(false);
}

}  // namespace calvex

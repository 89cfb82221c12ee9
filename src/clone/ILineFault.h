#pragma once

namespace calvex {

// Where a fault that ends the operation on the line is reported, from wherever it was found:
// the port or the frame driver (the heartbeat), the sequencer, or the transceiver task through
// the sequencer (a bad answer, a read not vouched for). The core implements it once: the
// message is composed from the line's state, the transceiver class is reset (so that nothing
// more goes out) and the technician is told once.
class ILineFault {
  public:
    virtual void MsgBoxCloneErr() = 0;

  protected:
    ~ILineFault() = default;
};

}  // namespace calvex

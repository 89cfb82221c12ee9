#pragma once

#include <string>

#include "clone/ILineFault.h"

namespace calvex {

// What the operation sequencer asks of the program around it: whether a reported sub code is
// one the transceiver class accepts, and the report of a failed operation.
class ISequencerHost : public ILineFault {
  public:
    virtual ~ISequencerHost() = default;
    virtual bool RigOpFunc_CheckSubNameLegal(const std::string& subName) = 0;
};

}  // namespace calvex

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "clone/ICloneSequencer.h"
#include "memory/clsCmcEeprom.h"

namespace calvex {

// The adjustment commands the task sends, from queued to counted. What a step queues goes out
// as one operation of the sequencer (after one identification where one is due); once that
// operation has ended (or a reset ends it), the image takes the values of the frames that went
// out whole and the rest are dropped: the radio does not hold them.
class AdjustmentQueue {
  public:
    // One command, and what the program takes from it once it has gone out whole: the image
    // byte at imageAdr (none when negative), the channel the radio is now on (none when
    // negative).
    struct Adjustment {
        int16_t command = 0;
        int16_t value = 0;
        int32_t imageAdr = -1;
        int16_t channel = -1;
    };

    void Queue(const Adjustment& a) { queued_.push_back(a); }
    // Hands what is queued to seq as one operation; kept for a later call while the line is busy
    // or the commands handed on before are not yet counted.
    void Flush(ICloneSequencer& seq);
    // Counts the commands handed on, as seq reports how many went out whole: the image takes
    // their values. The channel the radio is now on, when a channel command went out.
    std::optional<int16_t> Settle(const ICloneSequencer& seq, clsCmcEeprom& image);
    // What is queued and not yet handed on is dropped (a reset).
    void DropQueued() { queued_.clear(); }
    // Nothing waits to be handed on.
    bool empty() const { return queued_.empty(); }
    // An adjustment of the image byte at adr is queued or on the line.
    bool UnderWay(int32_t adr) const;

  private:
    std::vector<Adjustment> queued_;
    std::vector<Adjustment> inFlight_;
};

}  // namespace calvex

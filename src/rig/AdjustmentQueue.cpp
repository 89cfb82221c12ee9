/*
 * Flush sends everything in queued_ to the sequencer as one batch of E8 frames and moves it to
 * inFlight_. Settle then writes into the image only the entries the sequencer counts as sent, and
 * clears inFlight_. A new batch can go only after Settle has emptied inFlight_.
 */
#include "rig/AdjustmentQueue.h"

#include <algorithm>
#include <string>

#include "clone/CloneCodes.h"

namespace calvex {

void AdjustmentQueue::Flush(ICloneSequencer& seq) {
    // The commands on the line are counted first.
    if (queued_.empty() || !inFlight_.empty()) return;
    std::vector<std::string> frames;
    frames.reserve(queued_.size());
    for (const Adjustment& a : queued_)
        frames.push_back(E8DataText(a.command, a.value));
    // On a nonzero result nothing moves, so the whole queue is tried again at a later Flush.
    if (seq.easySendE8Frames(frames) != 0) return;
    inFlight_.swap(queued_);  // inFlight_ was empty, so nothing is queued now
}

std::optional<int16_t> AdjustmentQueue::Settle(const ICloneSequencer& seq, clsCmcEeprom& image) {
    std::optional<int16_t> channel;
    // Only the first e8FramesSent entries are applied, and min keeps a larger count inside the
    // batch. For example, with 3 in flight and 2 sent, the third is dropped by the clear below.
    const std::size_t sent = std::min(seq.e8FramesSent(), inFlight_.size());
    for (std::size_t k = 0; k < sent; ++k) {
        const Adjustment& a = inFlight_[k];
        if (a.imageAdr >= 0) image.WriteByte(a.imageAdr, static_cast<uint8_t>(a.value & 0xFF));
        // When several channel commands went out, the last one decides.
        if (a.channel >= 0) channel = a.channel;
    }
    inFlight_.clear();
    return channel;
}

bool AdjustmentQueue::UnderWay(int32_t adr) const {
    const auto at = [adr](const Adjustment& a) { return a.imageAdr == adr; };
    return std::any_of(queued_.begin(), queued_.end(), at) ||
           std::any_of(inFlight_.begin(), inFlight_.end(), at);
}

}  // namespace calvex

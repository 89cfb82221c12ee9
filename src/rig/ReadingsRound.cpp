#include "rig/ReadingsRound.h"

#include "rig/LiveReadings.h"

namespace calvex {

void ReadingsRound::Begin(bool reload, bool liveAllowed, int64_t now) {
    if (reload) {
        kind_ = Kind::Reload;
        state_ = State::Reading;
    } else if (liveAllowed && LiveDue(now)) {
        kind_ = Kind::Live;
        state_ = State::Unidentified;
    } else {
        kind_ = Kind::None;
        state_ = State::Idle;
    }
}

void ReadingsRound::Reset() {
    kind_ = Kind::None;
    state_ = State::Idle;
    next_ = 0;
    startedAt_.reset();
}

bool ReadingsRound::LiveDue(int64_t now) const {
    return next_ != 0 || !startedAt_ || now - *startedAt_ >= kLivePeriodMs;
}

ReadingsRound::Step ReadingsRound::Run(Host& host, int16_t n, bool first, int64_t now) {
    switch (kind_) {
        case Kind::None:
            return Step::Done;
        case Kind::Live:
            return Live(host, n, first, now);
        case Kind::Reload:
            break;
    }
    if (n == 0 && first) startedAt_ = now;
    return Read(host, n, first);
}

ReadingsRound::Step ReadingsRound::Live(Host& host, int16_t n, bool first, int64_t now) {
    // A new request is about to go out: on the state's first tick, or once the round's
    // identification has ended.
    bool request = first;
    if (!request && state_ == State::Identifying) {
        state_ = State::Reading;
        request = true;
    }
    if (request) {
        // Checked before each new request only: a reading on the line is let finish, so what
        // the technician started waits one exchange at most.
        if (!host.LiveRoundAllowed()) {
            kind_ = Kind::None;
            state_ = State::Idle;
            return Step::CutShort;
        }
        if (n < next_) return Step::Done;  // read earlier in this round
        if (n == 0 && first) startedAt_ = now;
        if (state_ == State::Unidentified) {
            state_ = State::Identifying;
            host.StartIdentification();
            return Step::Waiting;
        }
    }
    return Read(host, n, request);
}

ReadingsRound::Step ReadingsRound::Read(Host& host, int16_t n, bool first) {
    if (!host.ReadRoundReading(n, first)) return Step::Waiting;
    next_ = static_cast<int16_t>((n + 1) % kReadingCount);
    return Step::Done;
}

}  // namespace calvex

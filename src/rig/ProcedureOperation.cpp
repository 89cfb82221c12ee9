// The guided procedures: reference oscillator table, RSSI levels, band-pass filter sweep.
#include "rig/ProcedureOperation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "memory/VelkaMemory.h"
#include "rig/LiveReadings.h"
#include "rig/TxfTable.h"
#include "rig/VelkaItems.h"

namespace calvex {

namespace {

constexpr int16_t kSecondPhaseStart = 22;  // D/A steps from the first setting to +10 ppm
// In the second phase a setting already at or above this is set straight to 255 instead of to the
// first setting plus kSecondPhaseStart.
constexpr int16_t kSecondPhaseCeiling = 233;
// The readings of the "[A/D]" list the procedures use.
constexpr int16_t kTemperatureRow = 1;
// Its reading is the offset that a sweep of both filters starts below zero by, and that lowers
// that sweep's upper end.
constexpr int16_t kLowSupplyRow = 2;
constexpr int16_t kDetectorRow = 3;

}  // namespace

// Every TXF table byte is kept with its command, together with the TXF item's value. A stop can
// then put all of them back, even though a live phase writes only a few positions.
TxfOperation::TxfOperation(const clsConsole& console, const clsCmcEeprom& image)
    : SteppedProcedure(kName, State::Start), item_(Index(VelkaItem::Txf)) {
    for (int16_t k = 0; k < VelkaMemory::kTxfPositions; ++k)
        KeepByte(image, VelkaMemory::kTxfTable + k,
                 static_cast<int16_t>(VelkaMemory::kTxfFirstCommand + k));
    KeepItem(console, item_);
}

bool TxfOperation::Step(Host& host) {
    clsConsole& console = host.Console();
    switch (state_) {
        case State::Start:
            // -1 matches no temperature area, so the first Follow of each phase always writes its
            // window.
            area_ = -1;
            // Clears a confirmation left from the previous phase, which would otherwise end this
            // one at once.
            next_ = false;
            return GoTo(State::StartValue);

        case State::StartValue: {
            // Both phases wait for the temperature answer. Returning false keeps the state, so the
            // next step polls the same request.
            if (!Reading(host, kTemperatureRow)) return false;
            const int16_t v = console.Value(item_);
            if (secondPhase_ && v >= kSecondPhaseCeiling) {
                console.Value(item_, 255);
                console.Disp(item_);
            } else if (secondPhase_) {
                console.Value(item_, static_cast<int16_t>(firstValue_ + kSecondPhaseStart));
            } else {
                // Start from the value stored for the current temperature area.
                const int16_t area = FindTempArea(host.Monitor(kTemperatureRow));
                // The first phase starts from the initial byte stored in the image for that
                // temperature area.
                console.Value(item_, host.Image().ReadByte(VelkaMemory::TxfInitial(area)));
            }
            return GoTo(State::Follow);
        }

        case State::Follow: {
            // GoTo cleared the request flag, so each entry into Follow asks for a fresh
            // temperature.
            if (!Reading(host, kTemperatureRow)) return false;
            const int16_t d = FindTempArea(host.Monitor(kTemperatureRow));
            const int16_t v = console.Value(item_);
            // Nothing changed and nothing was confirmed. PhaseEnd sends it straight back here, so
            // an idle phase loops Follow, PhaseEnd, Follow, re-reading the temperature each time.
            if (v == lastValue_ && !next_ && d == area_) return GoTo(State::PhaseEnd);
            area_ = d;
            // The second confirmation computes the whole table from both settings, the crystal
            // coefficients and the current temperature, then writes every position.
            if (next_ && secondPhase_) {
                secondValue_ = v;
                temperatureRaw_ = host.Monitor(kTemperatureRow);
                const TxfComputed computed = ComputeTxfTable(
                    firstValue_, secondValue_, host.TxfCoefs(), host.Monitor(kTemperatureRow));
                table_ = computed.table;
                offset_ = computed.offset;
                startK_ = 0;
                endK_ = VelkaMemory::kTxfPositions - 1;
                writeAll_ = true;
            } else {
                // The first confirmation keeps the setting at the channel frequency for the second
                // phase.
                if (next_) firstValue_ = v;
                // The current area and its two neighbours follow the setting live.
                startK_ = static_cast<int16_t>(2 * d - 2);
                endK_ = static_cast<int16_t>(2 * d + 3);
            }
            startK_ = std::max<int16_t>(startK_, 0);
            endK_ = std::min<int16_t>(endK_, VelkaMemory::kTxfPositions - 1);
            // After a confirmation the phase ends once its writes are out.
            done_ = next_;
            // Remembered so that Follow writes again only on a new setting, a new area or a
            // confirmation.
            lastValue_ = console.Value(item_);
            return GoTo(State::Write);
        }

        case State::Write: {
            // With every position sent, a confirmed phase ends and an unconfirmed one goes back to
            // following the setting.
            if (endK_ < startK_) return GoTo(done_ ? State::PhaseEnd : State::Follow);
            const int16_t k = startK_;
            int16_t value = 0;
            if (writeAll_ && secondPhase_) {
                value = TxfPositionValue(TxfComputed{table_, offset_}, k);
            } else if (k % 2 == 1) {
                value = console.Value(item_);
            }
            host.QueueAdjustment(static_cast<int16_t>(VelkaMemory::kTxfFirstCommand + k), value,
                                 VelkaMemory::kTxfTable + k);
            ++startK_;
            // Write is not left through GoTo, so the next step sends the following position.
            // Returning false holds the task's advance flag while a byte goes out.
            return false;
        }

        case State::PhaseEnd:
            if (!done_) return GoTo(State::Follow);
            // The end of the second phase ends the procedure with a beep. The end of the first
            // phase starts the second from Start, which resets next_ and area_.
            if (secondPhase_) {
                secondPhase_ = false;
                next_ = false;
                host.Beep();
                return GoTo(State::Ended);
            }
            secondPhase_ = true;
            return GoTo(State::Start);

        case State::Ended:
            break;
    }
    return true;
}

std::string TxfOperation::Values() const {
    // The temperature the table was computed at, as the [A/D] list shows it.
    std::string temperature;
    // The temperature text is added only when the raw reading converts to a value; otherwise it
    // stays empty.
    if (const auto celsius = ReadingValue(kMonitorRows[kTemperatureRow], temperatureRaw_)) {
        char text[32];
        std::snprintf(text, sizeof text, " (TEMPS %.1f %s)", *celsius,
                      ReadingUnit(kMonitorRows[kTemperatureRow].scale));
        temperature = text;
    }
    return "setting " + std::to_string(firstValue_) + " at the channel frequency, " +
           std::to_string(secondValue_) + " 10 ppm above, temperature area " +
           std::to_string(area_) + temperature + ", table written";
}

namespace {

constexpr const char* kStops = " (Esc stops)";

std::string FilterName(int16_t f) {
    return f == 0 ? "BPF T1" : "BPF T2";
}

}  // namespace

std::string TxfOperation::Status(const clsConsole& console) const {
    // Short enough for the status line of the smallest window.
    const std::string setting = std::to_string(console.Value(item_));
    // Checked first: while the full table goes out after the second confirmation, the position
    // count replaces the instructions.
    if (secondPhase_ && writeAll_ && done_) {
        return "TXF: writing the table, position " + std::to_string(startK_) + " of " +
               std::to_string(VelkaMemory::kTxfPositions);
    }
    if (state_ == State::Start || state_ == State::StartValue)
        return std::string("TXF: reading the temperature") + kStops;
    if (!secondPhase_) {
        return "TXF 1st setting " + setting +
               ": key the transmitter into the dummy load, set the channel frequency, Enter";
    }
    return "TXF 2nd setting " + setting +
           ": transmitter keyed, set 10 ppm above the channel frequency, Enter";
}

// S3 is set first, so the text names S3 until s1Phase_ turns true.
std::string RssiLevelOperation::Status(const clsConsole&) const {
    return std::string("RSSI: feed the ") + (s1Phase_ ? "S1" : "S3") +
           " level signal, then Enter to store the detector's reading" + kStops;
}

std::string BpfSweepOperation::Values() const {
    std::string values;
    for (int16_t f = 0; f < 2; ++f) {
        const int16_t c = chosen_[static_cast<std::size_t>(f)];
        if (c < 0) continue;
        values += (values.empty() ? "" : ", ") + FilterName(f) + " set to " + std::to_string(c);
    }
    return values;
}

std::string BpfSweepOperation::Status(const clsConsole& console) const {
    // Outside Sweep the text only says that a reading is pending.
    if (state_ != State::Sweep) return std::string("BPF: reading the detector") + kStops;
    const auto item = static_cast<int16_t>(firstItem_ + filter_);
    return FilterName(filter_) + ": sweeping, " + std::to_string(console.Value(item)) + " of " +
           std::to_string(console.Max(item)) + kStops;
}

// Both stored levels are kept, so a stop restores S1 and S3 alike.
RssiLevelOperation::RssiLevelOperation(const clsCmcEeprom& image, int16_t item)
    : SteppedProcedure(kName, State::Start), item_(item) {
    KeepByte(image, VelkaMemory::kRssiS1, VelkaMemory::kRssiS1Command);
    KeepByte(image, VelkaMemory::kRssiS3, VelkaMemory::kRssiS3Command);
}

bool RssiLevelOperation::Step(Host& host) {
    switch (state_) {
        case State::Start:
            next_ = false;
            stored_ = false;
            return GoTo(State::Read);

        case State::Read:
            // The detector is re-read on every pass until the technician confirms.
            if (!Reading(host, kDetectorRow)) return false;
            if (next_) {
                // The confirmed reading is queued as the current level: S3 on the first pass, S1
                // on the second.
                const int16_t e = host.Monitor(kDetectorRow);
                host.QueueAdjustment(
                    s1Phase_ ? VelkaMemory::kRssiS1Command : VelkaMemory::kRssiS3Command, e,
                    s1Phase_ ? VelkaMemory::kRssiS1 : VelkaMemory::kRssiS3);
            }
            stored_ = next_;
            return GoTo(State::Next);

        case State::Next:
            // Unconfirmed: back to Read, whose GoTo makes a new request, so the stored reading is
            // the one current at the confirmation.
            if (!stored_) return GoTo(State::Read);
            if (s1Phase_) {
                next_ = false;
                s1Phase_ = false;
                host.Beep();
                return GoTo(State::Ended);
            }
            // S1 follows S3. Start clears next_, so the confirmation for S3 is not reused.
            s1Phase_ = true;
            // The redraw is skipped when item_ is negative or beyond the console's list.
            if (item_ >= 0 && item_ < host.Console().ListCount()) host.Console().Disp(item_);
            return GoTo(State::Start);

        case State::Ended:
            break;
    }
    return true;
}

BpfSweepOperation::BpfSweepOperation(const clsConsole& console, const clsCmcEeprom& image,
                                     std::array<bool, 3> filters, bool all, int16_t startedBy)
    : SteppedProcedure(kName, State::Start),
      firstItem_(Index(VelkaItem::BpfT1)),
      filters_(filters),
      all_(all),
      startedBy_(startedBy) {
    // The byte and item of every filter are kept, whether swept or not, so a stop restores all of
    // them.
    for (int16_t f = 0; f < SweepCurves::kFilters; ++f) {
        const auto item = static_cast<int16_t>(firstItem_ + f);
        KeepByte(image, console.EeAdr(item), console.E8Command(item));
        KeepItem(console, item);
    }
    // Each filter's D/A output is read on its own channel.
    if (Sweeping(0)) moved_.push_back(calvex::Reading::BpfT1);
    if (Sweeping(1)) moved_.push_back(calvex::Reading::T2Pow);
}

std::vector<calvex::Reading> BpfSweepOperation::MovedReadings() const {
    return moved_;
}

bool BpfSweepOperation::Step(Host& host) {
    clsConsole& console = host.Console();
    switch (state_) {
        case State::Start:
            settleFilter_ = -1;
            return GoTo(State::Clear);

        case State::Clear:
            for (int16_t f = 0; f < SweepCurves::kFilters; ++f) {
                if (!Sweeping(f)) continue;
                // Each filter to be swept is shown at zero before any sweep starts.
                console.Value(static_cast<int16_t>(firstItem_ + f), 0);
                console.Disp(static_cast<int16_t>(firstItem_ + f));
            }
            return GoTo(State::Choose);

        case State::Choose: {
            if (settleFilter_ >= 0) {
                // The task sends the changed items before it steps the procedure, so the setting
                // chosen for this filter is on the radio now: the detector shows its level.
                if (!Reading(host, kDetectorRow)) return false;
                // A bad answer leaves the state as it is, so nothing further is sent from here.
                if (host.Faulted()) return false;  // the task ends the connection
                // Records the detector level at the chosen setting on that filter's curve.
                host.Curves().Settled(settleFilter_, host.Monitor(kDetectorRow));
                settleFilter_ = -1;
                // Reading had already marked this state's request as sent, so NewState makes the
                // low-supply reading below a fresh request.
                NewState();
            }
            if (!Reading(host, kLowSupplyRow)) return false;
            // Read again before every filter, so each sweep uses a current offset.
            offset_ = host.Monitor(kLowSupplyRow);
            // Only the first two flags are searched, and the first one still set picks the filter.
            const auto next = std::find(filters_.begin(), filters_.begin() + 2, true);
            if (next == filters_.begin() + 2) return GoTo(State::Finish);
            filter_ = static_cast<int16_t>(next - filters_.begin());
            const auto item = static_cast<int16_t>(firstItem_ + filter_);
            // A sweep of both filters starts below zero by the low-supply reading.
            console.Value(item, all_ ? static_cast<int16_t>(-offset_) : console.Min(item));
            // -1 lies below any reading of zero or more, so the first such point becomes the best.
            best_ = -1;
            firstBest_ = lastBest_ = console.Min(item);
            subStep_ = 0;
            host.Curves().Begin(filter_, all_);
            return GoTo(State::Sweep);
        }

        case State::Sweep: {
            const auto item = static_cast<int16_t>(firstItem_ + filter_);
            for (;;) {
                // subStep_ 0 sends the current setting and returns false. The next step asks for
                // the detector as a new request with subStep_ 1, and each further wait raises
                // subStep_ so the request is not repeated.
                if (subStep_ == 0) {
                    console.SendE8(item);
                    subStep_ = 1;
                    return false;
                }
                if (!host.ReadMonitor(kDetectorRow, subStep_ == 1)) {
                    ++subStep_;
                    return false;
                }
                const int16_t g = console.Value(item);
                const int16_t s = host.Monitor(kDetectorRow);
                console.WaitAfterE8(item, 0);  // no pause between the points of a sweep
                host.Curves().AddPoint(filter_, g, s);
                // A higher reading starts a new best at g, and an equal one moves lastBest_. The
                // pair therefore spans the first and last points at the highest reading seen.
                if (s >= best_) {
                    if (s > best_) firstBest_ = g;
                    lastBest_ = g;
                    best_ = s;
                }
                // Example: with all_ and an offset of 10 the sweep goes -10, -8, … and stops at
                // the first point at or above 245, or at the item's maximum.
                const bool more = g < console.Max(item) && !(all_ && g >= 255 - offset_);
                if (!more) break;
                // After the new value is set, the loop returns to subStep_ 0, which sends it and
                // ends this step.
                console.Value(item, static_cast<int16_t>(g + (all_ ? 2 : 1)));
                subStep_ = 0;
            }
            // The middle of the highest plateau.
            console.Value(item, static_cast<int16_t>(std::floor((lastBest_ + firstBest_) / 2.0)));
            // The midpoint is rounded down: a best from 40 to 47 gives 43, and one from -3 to 0
            // gives -2.
            host.Curves().Optimum(filter_, firstBest_, lastBest_, console.Value(item));
            chosen_[static_cast<std::size_t>(filter_)] = console.Value(item);
            // Clearing the flag moves Choose on to the next filter. settleFilter_ makes Choose
            // first read the detector once more at the chosen setting.
            filters_[static_cast<std::size_t>(filter_)] = false;
            settleFilter_ = filter_;
            return GoTo(State::Choose);
        }

        case State::Finish:
            host.Curves().Complete();
            host.Beep();
            return GoTo(State::Ended);

        case State::Ended:
            break;
    }
    return true;
}

// Rows 2 and 3 sweep one filter from its minimum in steps of 1. Row 4 sweeps T1 then T2 in steps
// of 2 from below zero.
const std::array<ProcedureRow, 5> kVelkaProcedures{{
    {0, TxfOperation::kName,
     [](const clsConsole& console, const clsCmcEeprom& image,
        int16_t) -> std::unique_ptr<ProcedureOperation> {
         return std::make_unique<TxfOperation>(console, image);
     }},
    {1, RssiLevelOperation::kName,
     [](const clsConsole&, const clsCmcEeprom& image,
        int16_t item) -> std::unique_ptr<ProcedureOperation> {
         return std::make_unique<RssiLevelOperation>(image, item);
     }},
    {2, BpfSweepOperation::kName,
     [](const clsConsole& console, const clsCmcEeprom& image,
        int16_t item) -> std::unique_ptr<ProcedureOperation> {
         return std::make_unique<BpfSweepOperation>(
             console, image, std::array<bool, 3>{true, false, false}, false, item);
     }},
    {3, BpfSweepOperation::kName,
     [](const clsConsole& console, const clsCmcEeprom& image,
        int16_t item) -> std::unique_ptr<ProcedureOperation> {
         return std::make_unique<BpfSweepOperation>(
             console, image, std::array<bool, 3>{false, true, false}, false, item);
     }},
    {4, BpfSweepOperation::kName,
     [](const clsConsole& console, const clsCmcEeprom& image,
        int16_t item) -> std::unique_ptr<ProcedureOperation> {
         return std::make_unique<BpfSweepOperation>(
             console, image, std::array<bool, 3>{true, true, false}, true, item);
     }},
}};

}  // namespace calvex

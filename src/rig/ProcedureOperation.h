#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/clsConsole.h"
#include "memory/clsCmcEeprom.h"
#include "rig/LiveReadings.h"
#include "rig/PutBackOperation.h"
#include "rig/SweepCurve.h"

namespace calvex {

// A guided procedure as one operation of the transceiver task: started by Enter on its item,
// stepped once per cycle while the line is idle, confirmed by Enter while it runs, and ended
// by itself or stopped by the task. It knows the bytes it may change from its start, so that a
// stop can put them back.
class ProcedureOperation {
  public:
    // What a procedure asks of the task that runs it.
    class Host {
      public:
        // Row r of the "[A/D]" list: a new request when first, then true once the answer has
        // been taken (or found bad, which Faulted() then says).
        virtual bool ReadMonitor(int16_t r, bool first) = 0;
        // The last value read of row r.
        virtual int16_t Monitor(int16_t r) const = 0;
        // The last answer was bad: the task ends the connection, nothing more may be sent.
        virtual bool Faulted() const = 0;
        // Queues one adjustment command; the image takes value at imageAdr once it has gone out.
        virtual void QueueAdjustment(int16_t command, int16_t value, int32_t imageAdr) = 0;
        virtual clsConsole& Console() = 0;
        virtual const clsCmcEeprom& Image() const = 0;
        virtual SweepCurves& Curves() = 0;
        // The crystal's deviation in ppm at each temperature border (Const.ini).
        virtual const std::array<float, 22>& TxfCoefs() const = 0;
        virtual void Beep() = 0;

      protected:
        ~Host() = default;
    };

    virtual ~ProcedureOperation() = default;
    ProcedureOperation(const ProcedureOperation&) = delete;
    ProcedureOperation& operator=(const ProcedureOperation&) = delete;

    // The name the technician knows it by ("TXF", "RSSI", "BPF").
    const std::string& name() const { return name_; }
    // The step in the task's numbering (1..13, each procedure its own range); 0 once ended.
    virtual int16_t step() const = 0;
    bool ended() const { return step() == 0; }
    // One step, with the line idle: the task's advance flag (false while waiting for an
    // answer or sending a byte a step).
    virtual bool Step(Host& host) = 0;
    // Enter on its item while it runs.
    virtual void Confirm() {}
    // What it set, once ended by itself, as the technician reads it; empty when its items and
    // curves say it all.
    virtual std::string Values() const { return {}; }
    // Where it stands and what the technician is to do next, for the status line.
    virtual std::string Status(const clsConsole& console) const = 0;
    // The readings of the outputs it sets: what was read of them before it is no longer true.
    virtual std::vector<calvex::Reading> MovedReadings() const { return {}; }

    // The bytes it may change, with their values at its start.
    const std::vector<TrialByte>& trialBytes() const { return trialBytes_; }
    // The console values it showed at its start (item, value), given back by a stop.
    const std::vector<std::pair<int16_t, int16_t>>& trialItems() const { return trialItems_; }

  protected:
    explicit ProcedureOperation(std::string name) : name_(std::move(name)) {}
    void KeepByte(const clsCmcEeprom& image, int32_t adr, int16_t command) {
        trialBytes_.push_back({adr, command, image.ReadByte(adr)});
    }
    void KeepItem(const clsConsole& console, int16_t item) {
        trialItems_.emplace_back(item, console.Value(item));
    }
    // A reading of row r inside the current state: a new request on the state's first call.
    bool Reading(Host& host, int16_t r) {
        const bool done = host.ReadMonitor(r, !requestSent_);
        requestSent_ = true;
        return done;
    }
    // A new state begins: its first reading is a new request.
    void NewState() { requestSent_ = false; }

  private:
    std::string name_;
    std::vector<TrialByte> trialBytes_;
    std::vector<std::pair<int16_t, int16_t>> trialItems_;
    bool requestSent_ = false;
};

// A procedure whose steps are the named states S, numbered as the task's procedure steps
// (0 ended).
template <class S>
class SteppedProcedure : public ProcedureOperation {
  public:
    using State = S;
    State state() const { return state_; }
    int16_t step() const override { return static_cast<int16_t>(state_); }

  protected:
    SteppedProcedure(std::string name, State first)
        : ProcedureOperation(std::move(name)), state_(first) {}
    bool GoTo(State s) {
        state_ = s;
        NewState();
        return true;
    }

    State state_;
};

enum class TxfState : int16_t {
    Ended = 0,
    Start = 1,       // a phase begins
    StartValue = 2,  // the temperature read, the setting to start from shown
    Follow = 3,      // the setting followed live; a confirmation ends the phase
    Write = 4,       // table positions sent, one a step
    PhaseEnd = 5,    // the next phase, or the end
};

// The reference oscillator's temperature table: the technician sets the transmit frequency
// with the TXF item and confirms it at the channel frequency, then 10 ppm above; the table is
// computed from the two settings and written.
class TxfOperation final : public SteppedProcedure<TxfState> {
  public:
    static constexpr const char* kName = "TXF";

    TxfOperation(const clsConsole& console, const clsCmcEeprom& image);

    bool Step(Host& host) override;
    // The technician confirms the current setting.
    void Confirm() override { next_ = true; }
    std::string Values() const override;
    std::string Status(const clsConsole& console) const override;
    std::vector<calvex::Reading> MovedReadings() const override { return {calvex::Reading::Ref}; }
    // Setting 10 ppm above the channel frequency.
    bool secondPhase() const { return secondPhase_; }

  private:
    friend struct RigVelkaTestAccess;

    int16_t item_;
    bool next_ = false;
    bool secondPhase_ = false;
    bool writeAll_ = false;
    int16_t firstValue_ = 0;
    int16_t secondValue_ = 0;
    int16_t temperatureRaw_ = 0;
    std::array<float, 45> table_{};
    int16_t offset_ = 0;
    int16_t area_ = 0;
    int16_t lastValue_ = 0;
    int16_t startK_ = 0;
    int16_t endK_ = 0;
    bool done_ = false;
};

enum class RssiLevelState : int16_t {
    Ended = 0,
    Start = 6,  // a level begins
    Read = 7,   // the detector read; stored once confirmed
    Next = 8,   // the next level, or the end
};

// The RSSI levels: the detector's reading stored as the S3 level, then as the S1 level, each
// when the technician confirms it.
class RssiLevelOperation final : public SteppedProcedure<RssiLevelState> {
  public:
    static constexpr const char* kName = "RSSI";

    // item: the console line it redraws between the levels; none when negative.
    RssiLevelOperation(const clsCmcEeprom& image, int16_t item);

    bool Step(Host& host) override;
    void Confirm() override { next_ = true; }
    std::string Status(const clsConsole& console) const override;
    // The S1 level is being set (the S3 level first).
    bool s1Phase() const { return s1Phase_; }

  private:
    friend struct RigVelkaTestAccess;

    int16_t item_;
    bool next_ = false;
    bool s1Phase_ = false;
    bool stored_ = false;
};

enum class BpfSweepState : int16_t {
    Ended = 0,
    Start = 9,
    Clear = 10,   // the filters to sweep shown at zero
    Choose = 11,  // the last chosen setting read once more, the next filter chosen
    Sweep = 12,   // one point a step: the setting sent, the detector read
    Finish = 13,  // the curves kept
};

// A band-pass filter sweep: each filter chosen is stepped over its range while the detector is
// read, and set to the middle of its highest plateau.
class BpfSweepOperation final : public SteppedProcedure<BpfSweepState> {
  public:
    static constexpr const char* kName = "BPF";

    // filters: T1, T2 (and all when both from "BPF ALL"); startedBy: the item whose Enter
    // started it.
    BpfSweepOperation(const clsConsole& console, const clsCmcEeprom& image,
                      std::array<bool, 3> filters, bool all, int16_t startedBy);

    bool Step(Host& host) override;
    std::string Values() const override;
    std::string Status(const clsConsole& console) const override;
    std::vector<calvex::Reading> MovedReadings() const override;
    // Filter f (0 T1, 1 T2) is still to be swept, or being swept.
    bool Sweeping(int f) const {
        return f >= 0 && f < static_cast<int>(filters_.size()) &&
               filters_[static_cast<std::size_t>(f)];
    }
    bool all() const { return all_; }
    int16_t startedBy() const { return startedBy_; }

  private:
    friend struct RigVelkaTestAccess;

    int16_t firstItem_;
    std::array<bool, 3> filters_;
    bool all_;
    int16_t startedBy_;
    int16_t offset_ = 0;
    int16_t filter_ = 0;
    int16_t subStep_ = 0;
    int16_t best_ = 0;
    int16_t firstBest_ = 0;
    int16_t lastBest_ = 0;
    // The filter whose chosen setting has just gone out, to be read once more; -1 none.
    int16_t settleFilter_ = -1;
    // Each filter's setting chosen, once swept; -1 not swept.
    std::array<int16_t, 2> chosen_{-1, -1};
    std::vector<calvex::Reading> moved_;
};

// The procedures Enter starts, one row each: the console's Enter event that starts it (the
// item's event number), the name it runs under, and how it is made from the console and image
// at its start and the item whose Enter started it. Enter on an item of a procedure that runs
// under the same name confirms that one instead.
struct ProcedureRow {
    int16_t enterEvent;
    const char* name;
    std::unique_ptr<ProcedureOperation> (*make)(const clsConsole& console,
                                                const clsCmcEeprom& image, int16_t item);
};
extern const std::array<ProcedureRow, 5> kVelkaProcedures;

}  // namespace calvex

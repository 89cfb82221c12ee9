#pragma once

#include <cstdint>
#include <optional>

namespace calvex {

// A round of the twelve readings, as the task's reading states run it, one reading a state. A
// Reload (F5) round reads all twelve from the top. A live round first identifies the radio on
// the line in full (readings carry only model and sub code), resumes where the last live round
// stopped, and is cut short before a new request once the technician has something waiting for
// the line. Across rounds it keeps where the next live round starts and when the last began.
class ReadingsRound {
  public:
    enum class Kind {
        None,    // no round in this cycle, or it was cut short
        Reload,  // F5: the whole round
        Live,    // Option > Live readings
    };
    enum class State {
        Idle,          // no round under way
        Unidentified,  // a live round whose identification has not begun
        Identifying,   // its identification is on the line
        Reading,       // the readings are being read
    };
    // How a reading state ended, for the task.
    enum class Step {
        Waiting,   // the request or its answer is on the line: the same state again
        Done,      // this reading is read (or not to be read in this round): the next state
        CutShort,  // the technician comes first: the rest of the round waits
    };

    // What a round asks of the task.
    class Host {
      public:
        // Reading n (0..11) of the round: a new request when first, then true once answered.
        virtual bool ReadRoundReading(int16_t n, bool first) = 0;
        // Starts the identification of the radio on the line, compared in full with the bound.
        virtual void StartIdentification() = 0;
        // A live round may read now: on, and nothing the technician started is waiting.
        virtual bool LiveRoundAllowed() const = 0;

      protected:
        ~Host() = default;
    };

    // How often a live round starts. Rounds back to back would keep the line busy without end
    // (each answer asks the next question at once) for values that change slowly: one a
    // second keeps them "Live" at a fraction of the wakeups.
    static constexpr int64_t kLivePeriodMs = 1000;

    // The cycle starts (now on the task's clock): a Reload round when one was asked for, else a
    // live one when allowed and due, else none.
    void Begin(bool reload, bool liveAllowed, int64_t now);
    // Reading state n (0..11), first on the state's first tick.
    Step Run(Host& host, int16_t n, bool first, int64_t now);
    // Another radio, or none: the next live round starts from the top, at once.
    void Reset();

    Kind kind() const { return kind_; }
    State state() const { return state_; }

  private:
    Step Live(Host& host, int16_t n, bool first, int64_t now);
    Step Read(Host& host, int16_t n, bool first);
    // A live round is due: one was interrupted, or the last began a period ago.
    bool LiveDue(int64_t now) const;

    Kind kind_ = Kind::None;
    State state_ = State::Idle;
    // The reading the next live round starts at. An interrupted round resumes where it stopped
    // rather than from the top, so that keys pressed every few hundred milliseconds cannot
    // keep the "[D/A]" list from ever being read.
    int16_t next_ = 0;
    // When the last round (live or Reload) began.
    std::optional<int64_t> startedAt_;
};

}  // namespace calvex

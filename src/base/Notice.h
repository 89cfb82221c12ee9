#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calvex {

// Something the program has to tell the technician: posted where it happened, shown by the
// window in the order posted, once no other message is open.
struct Notice {
    enum class Kind {
        // A fault ended what ran on the line; the program is idle until Connect.
        Error,
        // Something beside the adjustment failed (a backup, the wire trace); the work goes on.
        Problem,
        // What a stop or a reset did to the radio.
        Note,
        // A restore's verifying read agreed with the backup at every address.
        Restored,
        // A restore wrote nothing: another radio, or its memory could not be kept first.
        RestoreNotStarted,
        // A restore's verifying read differs from the backup at `addresses`.
        RestoreMismatch,
        // A fault (told as an Error) or a reset ended a restore.
        RestoreFailed,
    };
    Kind kind = Kind::Note;
    std::string text;
    // Shown apart below the text: the device and the system's reason of a port that failed.
    std::string detail;
    std::vector<int32_t> addresses;

    static Notice Of(Kind kind, std::string text, std::string detail = {}) {
        return {kind, std::move(text), std::move(detail), {}};
    }
};

// Where notices are posted.
class INoticeSink {
  public:
    virtual void Post(Notice notice) = 0;

  protected:
    ~INoticeSink() = default;
};

// The notices in the order posted, until they are taken.
class NoticeQueue final : public INoticeSink {
  public:
    void Post(Notice notice) override { notices_.push_back(std::move(notice)); }
    // The oldest notice; none when there is none.
    std::optional<Notice> Take();
    // The notes waiting, taken out and joined by blank lines (empty when none): a fault's
    // message carries what the reset did as its last paragraphs.
    std::string TakeNotes();
    bool empty() const { return notices_.empty(); }

  private:
    std::deque<Notice> notices_;
};

}  // namespace calvex

/*
 * Hands out posted notices oldest first. TakeNotes pulls every Note out at once, wherever it sits,
 * and leaves the other kinds in their order.
 */
#include "base/Notice.h"

#include <algorithm>
#include <utility>

#include "base/Common.h"

namespace calvex {

std::optional<Notice> NoticeQueue::Take() {
    if (notices_.empty()) return std::nullopt;
    Notice notice = std::move(notices_.front());
    notices_.pop_front();
    return notice;
}

std::string NoticeQueue::TakeNotes() {
    std::string notes;
    for (const Notice& n : notices_) {
        if (n.kind != Notice::Kind::Note) continue;
        // The separator goes only between notes, two kCrLf each time, never before the first or
        // after the last.
        if (!notes.empty()) notes += std::string(kCrLf) + kCrLf;
        notes += n.text;
    }
    std::erase_if(notices_, [](const Notice& n) { return n.kind == Notice::Kind::Note; });
    return notes;
}

}  // namespace calvex

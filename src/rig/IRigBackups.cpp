/*
 * One table pairs each restore outcome with its notice kind, and both conversions walk it. This
 * keeps RestoreNotice and RestoreResultOf inverse for the four listed outcomes.
 */
#include "rig/IRigBackups.h"

#include <utility>

namespace calvex {

namespace {

struct OutcomeKind {
    RestoreResult::Outcome outcome;
    Notice::Kind kind;
};
constexpr OutcomeKind kOutcomeKinds[] = {
    {RestoreResult::Outcome::Restored, Notice::Kind::Restored},
    {RestoreResult::Outcome::NotStarted, Notice::Kind::RestoreNotStarted},
    {RestoreResult::Outcome::Mismatch, Notice::Kind::RestoreMismatch},
    {RestoreResult::Outcome::Failed, Notice::Kind::RestoreFailed},
};

}  // namespace

Notice RestoreNotice(RestoreResult result) {
    // The kind starts as RestoreFailed, so an outcome missing from the table is told as a failure.
    Notice notice = Notice::Of(Notice::Kind::RestoreFailed, std::move(result.text));
    notice.addresses = std::move(result.differing);
    for (const OutcomeKind& ok : kOutcomeKinds) {
        if (ok.outcome == result.outcome) notice.kind = ok.kind;
    }
    return notice;
}

std::optional<RestoreResult> RestoreResultOf(const Notice& notice) {
    for (const OutcomeKind& ok : kOutcomeKinds) {
        if (ok.kind == notice.kind) return RestoreResult{ok.outcome, notice.addresses, notice.text};
    }
    // Any other notice kind does not end a restore.
    return std::nullopt;
}

}  // namespace calvex

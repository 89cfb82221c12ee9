/*
 * Carries a backup's image onto the radio as a small state machine that the task steps tick by
 * tick. Begin or BeginWithPresentKept move it out of Asked, and Run dispatches on state_. Each
 * reading or writing state works through the Host and returns a Step telling the task whether to
 * stay, move on or stop. ReadBefore and Verify judge a finished whole-image read. Finish is the
 * only place state_ becomes Ended; it drops the image and posts the RestoreNotice. Abandon handles
 * a reset from outside and words its report by whether the write had started.
 */
#include "rig/RestoreOperation.h"

#include <utility>

#include "base/Common.h"
#include "memory/VelkaMemory.h"
#include "rig/ImageComparison.h"

namespace calvex {

RestoreOperation::RestoreOperation(std::string image, std::string model, std::string sub,
                                   INoticeSink* notices)
    : image_(std::move(image)), model_(std::move(model)), sub_(std::move(sub)), notices_(notices) {}

void RestoreOperation::Begin() {
    // From any other state this does nothing, so a second call cannot restart a read under way.
    if (state_ == State::Asked) state_ = State::ReadBefore;
}

void RestoreOperation::BeginWithPresentKept(std::string backupBefore) {
    // Only from Asked: the named backup stands in for the read before the write, so ReadBefore is
    // skipped and the write is next.
    if (state_ != State::Asked) return;
    backupBefore_ = std::move(backupBefore);
    state_ = State::Write;
}

RestoreOperation::Step RestoreOperation::Run(Host& host, bool first) {
    switch (state_) {
        case State::Asked:
        case State::Ended:
            // Asked waits for Begin and Ended waits for nothing; both report Running, so the task
            // keeps the state without using the line.
            return Step::Running;
        case State::ReadBefore:
            // ReadWholeImage starts the read when first and is true only once the whole read was
            // vouched for; a failed read has already been reported and reset by the host, so
            // ReadBefore only ever sees a complete image.
            if (!host.ReadWholeImage(first)) return Step::Running;
            return ReadBefore(host);
        case State::Write:
            if (first) {
                // Set before the write goes out, so that an Abandon from here on warns that the
                // radio may hold part of the backup.
                writeStarted_ = true;
                host.StartCloneWrite(image_);
                return Step::Running;
            }
            // A write that failed has been reported and has reset the task: it never gets here.
            state_ = State::Verify;
            // Reaching the write's second step means it ended well; Next has the task run Verify's
            // first step at once, which starts the reading back.
            return Step::Next;
        case State::Verify:
            if (!host.ReadWholeImage(first)) return Step::Running;
            return Verify(host);
    }
    return Step::Running;
}

RestoreOperation::Step RestoreOperation::ReadBefore(Host& host) {
    const std::string& connected = host.ConnectedIdentity();
    const std::string& found = host.AnsweredIdentity();
    // The radio's present memory is kept before anything is written over it; without that
    // backup nothing is written. Another unit's memory is kept too, labelled as what it is:
    // nothing is restored to it.
    const auto kept = host.KeepReadImage(found == connected ? BackupOrigin::BeforeRestore
                                                            : BackupOrigin::OtherUnit);
    // An empty name stands for no backup kept; the checks below decide whether the write may still
    // go on.
    backupBefore_ = kept.value_or("");
    // The unit is checked first: another radio ends in Reset, while the later failures return
    // Console and keep the read just made.
    if (found != connected) {
        // The restore was asked for the radio read at Connect, and for no other.
        Finish(RestoreResult::Outcome::NotStarted, {},
               std::string("Cannot restore this backup.") + kCrLf + kCrLf +
                   "Another transceiver is on the cable: the one read at Connect has serial "
                   "number " +
                   BackupIdentity::FromAnswer(connected).serial +
                   ", the one answering now has serial number " +
                   BackupIdentity::FromAnswer(found).serial + ". Nothing was written." + kCrLf +
                   kCrLf + "Press Connect to read the transceiver on the cable.");
        return Step::Reset;
    }
    // Same unit, but the backup's model and sub code must both equal the connected radio's
    // exactly.
    if (host.RadioModel() != model_ || host.RadioSub() != sub_) {
        Finish(RestoreResult::Outcome::NotStarted, {},
               std::string("Cannot restore this backup.") + kCrLf + kCrLf +
                   "It was made of a transceiver with model code " + model_ + " and sub code " +
                   sub_ + "; the transceiver connected has model code " + host.RadioModel() +
                   " and sub code " + host.RadioSub() + ". Nothing was written.");
        // Not started: the console goes on with the read just made, as after Connect.
        return Step::Console;
    }
    // Checked last, so the message about another unit or another model wins over a failed save.
    if (!kept) {
        Finish(RestoreResult::Outcome::NotStarted, {},
               std::string("The restore was not started.") + kCrLf + kCrLf +
                   "The transceiver's present memory could not be saved first. Nothing was "
                   "written.");
        return Step::Console;
    }
    // Only with the same unit, matching codes and a kept backup does the write begin.
    state_ = State::Write;
    return Step::Next;
}

RestoreOperation::Step RestoreOperation::Verify(Host& host) {
    // The reading back is kept even when another unit answered, labelled OtherUnit; only a read of
    // the connected unit can prove the restore.
    const bool sameUnit = host.AnsweredIdentity() == host.ConnectedIdentity();
    const auto checked =
        host.KeepReadImage(sameUnit ? BackupOrigin::RestoreCheck : BackupOrigin::OtherUnit);
    if (!sameUnit) {
        // The cable was moved during the restore: what was read is not its proof. The reset that
        // follows reports the restore as not completed.
        host.AddNote(
            "The restore could not be verified: another transceiver answered the reading back.");
        // No Finish here: the operation stays active in Verify, so the reset that follows reaches
        // Abandon, which reports it failed with writeStarted_ set.
        return Step::Reset;
    }
    std::vector<int32_t> differing;
    // Every address of the image is compared and each one that differs is collected; for example,
    // bytes off at addresses 16 and 17 give the list {16, 17}.
    for (int32_t a = 0; a < VelkaMemory::kImageSize; ++a) {
        if (host.ImageByte(a) != static_cast<uint8_t>(image_[static_cast<std::size_t>(a)])) {
            differing.push_back(a);
        }
    }
    if (differing.empty()) {
        // Kept before Finish; an empty name when the check read could not be kept.
        verifiedBackup_ = checked.value_or("");
        Finish(RestoreResult::Outcome::Restored, {},
               "The backup has been restored: the transceiver's memory matches it byte for byte.");
        return Step::Console;
    }
    const std::string text =
        std::string("The transceiver's memory does not match the backup after the restore.") +
        kCrLf + kCrLf + "Differing addresses: " + AddressList(differing) + kCrLf + kCrLf +
        "Connect again to read what the transceiver holds.";
    // The differing addresses go both into the text and, as a list, into the notice.
    Finish(RestoreResult::Outcome::Mismatch, std::move(differing), text);
    return Step::Reset;
}

void RestoreOperation::Abandon(Host& host) {
    if (!active()) return;
    // Before the write began the radio was not written to, so the message can say its memory is
    // unchanged.
    if (writeStarted_) {
        std::string text =
            "The restore did not complete: the transceiver may hold part of the backup.";
        // Names the backup taken before the write, so the technician knows where the radio's old
        // memory is.
        text += backupBefore_.empty()
                    ? std::string(" No backup of its memory from before the restore was kept.")
                    : " Its memory from before the restore is kept in the backup " + backupBefore_ +
                          ".";
        text += " Connect, then restore again.";
        host.AddNote(text);
        Finish(RestoreResult::Outcome::Failed, {}, text);
    } else {
        Finish(RestoreResult::Outcome::Failed, {},
               "The restore was stopped before anything was written. The transceiver's memory "
               "is unchanged.");
    }
}

void RestoreOperation::Finish(RestoreResult::Outcome outcome, std::vector<int32_t> differing,
                              std::string text) {
    // This guard makes the notice go out at most once: a later Finish or Abandon after Ended does
    // nothing.
    if (!active()) return;
    state_ = State::Ended;
    // The image is dropped once the operation has ended; no state that reads it runs again after
    // Ended.
    image_.clear();
    if (notices_ != nullptr)
        notices_->Post(RestoreNotice({outcome, std::move(differing), std::move(text)}));
}

}  // namespace calvex

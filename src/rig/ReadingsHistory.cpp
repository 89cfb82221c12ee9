/*
 * Keeps the latest reading samples in a ring that grows on demand up to maxSamples. The oldest
 * sample is dropped when the ring is full, and any sample older than keepMs before each new
 * sample's time is dropped too. serial_ rises on every change to the contents, so a caller can
 * tell when to redraw. The free functions turn the history into plot data: one reading's timed
 * values, runs split at gaps, and marks on whole wall-clock steps.
 */
#include "rig/ReadingsHistory.h"

#include <algorithm>
#include <stdexcept>

namespace calvex {

// A maximum of zero is raised to 1.
ReadingsHistory::ReadingsHistory(std::size_t maxSamples, int64_t keepMs)
    : maxSamples_(maxSamples == 0 ? 1 : maxSamples), keepMs_(keepMs) {}

void ReadingsHistory::Add(const ReadingSample& sample) {
    DropOlderThanKeep(sample.ms);
    if (count_ == maxSamples_) DropOldest();
    if (count_ == ring_.size()) {
        // Full at its present size: grow, with the oldest sample first again.
        std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(head_), ring_.end());
        head_ = 0;
        ring_.push_back(sample);
    } else {
        ring_[(head_ + count_) % ring_.size()] = sample;
    }
    ++count_;
    ++serial_;
}

void ReadingsHistory::DropOlderThanKeep(int64_t nowMs) {
    const std::size_t before = count_;
    // The scan stops at the first sample, from the oldest end, that lies within keepMs of nowMs.
    while (count_ > 0 && ring_[head_].ms < nowMs - keepMs_)
        DropOldest();
    if (count_ != before) ++serial_;
}

void ReadingsHistory::Clear() {
    if (count_ == 0) return;
    head_ = count_ = 0;
    ++serial_;
}

const ReadingSample& ReadingsHistory::operator[](std::size_t i) const {
    if (i >= count_) throw std::out_of_range("reading sample index out of range");
    return ring_[(head_ + i) % ring_.size()];
}

void ReadingsHistory::DropOldest() {
    head_ = (head_ + 1) % ring_.size();
    --count_;
}

ReadingPoints PointsOf(const ReadingsHistory& history, Reading reading) {
    ReadingPoints points;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const ReadingSample& s = history[i];
        if (s.reading == reading && s.value) points.emplace_back(s.ms, *s.value);
    }
    return points;
}

std::vector<ReadingPoints> SplitAtGaps(const ReadingPoints& points, int64_t maxGapMs) {
    std::vector<ReadingPoints> runs;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A gap larger than maxGapMs starts a new run. Empty input gives no runs.
        if (i == 0 || points[i].first - points[i - 1].first > maxGapMs) runs.emplace_back();
        runs.back().push_back(points[i]);
    }
    return runs;
}

std::vector<int64_t> TimeMarks(int64_t fromMs, int64_t toMs, int64_t wallToMs, int64_t stepMs) {
    std::vector<int64_t> marks;
    if (stepMs <= 0 || toMs < fromMs) return marks;
    // The first whole step of wall time at or after fromMs.
    const int64_t wallFrom = wallToMs - (toMs - fromMs);
    // Example: from 1000 to 5000 with a wall end of 12500 and a step of 1000, wallFrom 8500 rounds
    // up to 9000. The marks then fall at 1500, 2500, 3500 and 4500.
    int64_t wall = wallFrom / stepMs * stepMs;
    if (wall < wallFrom) wall += stepMs;
    for (; wall <= wallToMs; wall += stepMs)
        marks.push_back(toMs - (wallToMs - wall));
    return marks;
}

}  // namespace calvex

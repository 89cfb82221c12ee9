#include "rig/ReadingsHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace calvex {
namespace {

std::vector<int64_t> Times(const ReadingsHistory& h) {
    std::vector<int64_t> t;
    for (std::size_t i = 0; i < h.size(); ++i)
        t.push_back(h[i].ms);
    return t;
}

ReadingSample At(int64_t ms) {
    return {ms, Reading::Vin, 170, 13.33};
}

// Bounded by age (before the newest time seen) and by count, oldest first, whatever the order
// in which the two bounds bite.
TEST(ReadingsHistory, KeepsTheLastMinutesAndNoMoreThanItsCount) {
    struct Case {
        const char* name;
        std::size_t max;
        int64_t keepMs;
        std::vector<int64_t> added;
        int64_t dropAt;  // a later look at the time without a reading; -1 none
        std::vector<int64_t> kept;
    } cases[] = {
        {"AllYoungEnough", 8, 1000, {0, 500, 1000}, -1, {0, 500, 1000}},
        {"OlderThanTheWindowGo", 8, 1000, {0, 500, 1001, 1600}, -1, {1001, 1600}},
        {"CountBitesFirst", 3, 1000, {0, 100, 200, 300, 400}, -1, {200, 300, 400}},
        {"TimePassingAlone", 8, 1000, {0, 500, 900}, 1600, {900}},
        {"AllGoWithTime", 8, 1000, {0, 500}, 5000, {}},
        {"RingWrapsManyTimes", 3, 100000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, {8, 9, 10}},
        // The ring grows (up to its count) while its oldest sample is not at its start.
        {"GrowsWhileWrapped", 8, 100, {0, 10, 20, 105, 106, 107}, -1, {10, 20, 105, 106, 107}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsHistory h(c.max, c.keepMs);
        for (int64_t t : c.added)
            h.Add(At(t));
        if (c.dropAt >= 0) h.DropOlderThanKeep(c.dropAt);
        EXPECT_EQ(Times(h), c.kept);
    }
}

TEST(ReadingsHistory, SerialChangesWithEveryChange) {
    ReadingsHistory h(4, 1000);
    const uint64_t s0 = h.Serial();
    h.Add(At(0));
    const uint64_t s1 = h.Serial();
    EXPECT_NE(s1, s0);
    h.DropOlderThanKeep(500);  // nothing to drop
    EXPECT_EQ(h.Serial(), s1);
    h.DropOlderThanKeep(2000);
    EXPECT_TRUE(h.empty());
    EXPECT_NE(h.Serial(), s1);
    h.Add(At(2000));
    const uint64_t s2 = h.Serial();
    h.Clear();
    EXPECT_NE(h.Serial(), s2);
    EXPECT_THROW((void)h[0], std::out_of_range);
}

// The defaults: five minutes, and room for them at a hundred readings a second, faster than a
// cable at 9600 baud can carry them.
TEST(ReadingsHistory, DefaultsHoldFiveMinutesOfReadings) {
    EXPECT_EQ(ReadingsHistory::kKeepMs, 300000);
    ReadingsHistory h;
    for (int64_t t = 0; t <= 600000; t += 10)
        h.Add(At(t));
    EXPECT_EQ(h.size(), 300000u / 10 + 1);
    EXPECT_EQ(h[0].ms, 300000);
    EXPECT_EQ(h[h.size() - 1].ms, 600000);
}

}  // namespace
}  // namespace calvex

namespace calvex {
namespace {

// A chart leaves a gap where nothing was read: a line drawn across it would pass for a slow
// change.
TEST(ReadingsHistoryChart, PointsAreCutIntoRunsAtTheGaps) {
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        std::vector<std::size_t> runSizes;
    } cases[] = {
        {"none", {}, {}},
        {"one", {5}, {1}},
        {"close together", {0, 1000, 2000, 3000}, {4}},
        {"exactly the gap apart", {0, 2000, 4000}, {3}},
        {"a gap after the first", {0, 2001, 3000}, {1, 2}},
        {"two minutes with nothing", {0, 1000, 121000, 122000, 123000}, {2, 3}},
        {"alone between gaps", {0, 5000, 10000}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        ReadingPoints points;
        for (const int64_t t : c.times)
            points.emplace_back(t, 1.0);
        const auto runs = SplitAtGaps(points, 2000);
        std::vector<std::size_t> sizes;
        for (const auto& run : runs)
            sizes.push_back(run.size());
        EXPECT_EQ(sizes, c.runSizes) << c.name;
        // Nothing lost, nothing reordered.
        ReadingPoints joined;
        for (const auto& run : runs)
            joined.insert(joined.end(), run.begin(), run.end());
        EXPECT_EQ(joined, points) << c.name;
    }
}

TEST(ReadingsHistoryChart, PointsOfOneReadingWithAValue) {
    ReadingsHistory h;
    h.Add({1, Reading::Vin, 170, 13.33});
    h.Add({2, Reading::Temps, 0, std::nullopt});  // a temperature that does not convert
    h.Add({3, Reading::Temps, 128, 9.3});
    h.Add({4, Reading::Vin, 171, 13.41});
    EXPECT_EQ(PointsOf(h, Reading::Vin), (ReadingPoints{{1, 13.33}, {4, 13.41}}));
    EXPECT_EQ(PointsOf(h, Reading::Temps), (ReadingPoints{{3, 9.3}}));
    EXPECT_TRUE(PointsOf(h, Reading::Sd).empty());
}

TEST(ReadingsHistoryChart, TimeMarksFallOnWholeStepsOfTheWallClock) {
    struct Case {
        int64_t from, to, wallTo, step;
        std::vector<int64_t> marks;
    } cases[] = {
        // Five minutes ending at 14:06:30 (wall ms of the day), marks each minute.
        {0, 300000, 50790000, 60000, {30000, 90000, 150000, 210000, 270000}},
        // The window ending on a whole minute has a mark at each end.
        {0, 120000, 50760000, 60000, {0, 60000, 120000}},
        // The history's clock is not the wall's: only the difference counts.
        {1000000, 1060000, 50790000, 60000, {1030000}},
        {0, 1000, 50790000, 0, {}},
        {5, 1, 50790000, 60000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeMarks(c.from, c.to, c.wallTo, c.step), c.marks) << c.from << ".." << c.to;
}

}  // namespace
}  // namespace calvex

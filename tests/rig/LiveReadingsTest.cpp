/*
 * Table-driven checks of the pure functions behind live readings, with no bench and no clock. They
 * cover how a raw byte becomes a row's text, a value in its unit and a temperature, and which
 * channel each row reads. They also cover how an answer frame is checked and decoded, how named
 * readings map to list rows and back, and how ages become the status text and stale flag, for one
 * value and for a whole list. Each test walks a case array and compares each result with its
 * expected value.
 */
#include "rig/LiveReadings.h"

#include <gtest/gtest.h>

namespace calvex {
namespace {

TEST(LiveReadings, RowTexts) {
    struct Case {
        // Held by reference, so each case points at the table entry itself rather than a copy.
        const ReadingRow& row;
        int16_t raw;
        const char* expected;
    } cases[] = {
        {kMonitorRows[0], 170, "VIN  :170:AAh: 13.33V"},
        {kMonitorRows[0], 0, "VIN  :  0:00h:  0.00V"},
        {kMonitorRows[1], 128, "TEMPS:128:80h:  9.27'C"},
        {kMonitorRows[1], 174, "TEMPS:174:AEh: 25.21'C"},
        {kMonitorRows[1], 0, "TEMPS:  0:00h:*Error"},
        {kMonitorRows[1], 255, "TEMPS:255:FFh:*Error"},
        {kMonitorRows[2], 51, "LVIN : 51:33h:  1.00V"},
        {kAdjustRows[3], 255, "MOD BAL:255:FFh:100.00%"},
        {kAdjustRows[6], 0, "SQL Lev:  0:00h:  0.00%"},
        {kAdjustRows[7], 255, "AGC    :255:FFh:  5.00V"},
    };
    // The text is the label, the raw byte as three-wide decimal, two hex digits with "h", then the
    // value with two decimals; a temperature at either end of the byte range shows "*Error"
    // instead. For example, 170 on the supply row gives 170 * 20 / 255 = 13.33 V.
    for (const auto& c : cases)
        EXPECT_EQ(ReadingRowText(c.row, c.raw), c.expected);
}

TEST(LiveReadings, RowChannels) {
    // Monitor rows followed by adjust rows give 0, 3, 5, 4, 16, 17, 12, 13, 14, 11, 15, 18, the
    // order in which a live round asks for its channels.
    const int16_t monitor[] = {0, 3, 5, 4};
    const int16_t adjust[] = {16, 17, 12, 13, 14, 11, 15, 18};
    for (std::size_t i = 0; i < kMonitorRows.size(); ++i)
        EXPECT_EQ(kMonitorRows[i].channel, monitor[i]);
    for (std::size_t i = 0; i < kAdjustRows.size(); ++i)
        EXPECT_EQ(kAdjustRows[i].channel, adjust[i]);
}

TEST(LiveReadings, Thermistor) {
    EXPECT_NEAR(*ThermistorCelsius(128), 9.27, 0.005);
    EXPECT_NEAR(*ThermistorCelsius(174), 25.21, 0.005);
    // The raw values 0 and 255 yield no temperature; only two points are checked for the rise.
    EXPECT_FALSE(ThermistorCelsius(0));
    EXPECT_FALSE(ThermistorCelsius(255));
    EXPECT_GT(*ThermistorCelsius(200), *ThermistorCelsius(100));  // rises with the reading
}

TEST(LiveReadings, AnswerChecks) {
    // The four bytes every answer must start with; CheckE8Answer returns true for a bad answer.
    const std::string prefix("\x26\x01\x01\x00", 4);
    struct Case {
        std::string answer;
        bool bad;
    } cases[] = {
        {prefix + "\x03"
                  "AA",
         false},
        {prefix + "\x03"
                  "0f",
         false},
        {prefix + "\x03"
                  "A",
         true},  // 6 bytes
        {prefix + "\x03"
                  "AAA",
         true},                                                 // 8 bytes
        {std::string("\x26\x01\x01\x01\x03", 5) + "AA", true},  // other identity
        {prefix + "\x03"
                  "G0",
         true},  // not hex
        {prefix + "\x03"
                  " 1",
         true},
        {"", true},
    };
    // A good answer is the prefix, 0x03, then exactly two hex digits of either case: 7 bytes in
    // all. A wrong length, a prefix differing in its last byte, a non-hex digit or an empty string
    // each fail.
    for (const auto& c : cases)
        EXPECT_EQ(CheckE8Answer(c.answer, prefix), c.bad) << c.answer;
    // The two hex digits are the value: "AA" is 170 and "0f" is 15.
    EXPECT_EQ(E8AnswerValue(prefix + "\x03"
                                     "AA"),
              170);
    EXPECT_EQ(E8AnswerValue(prefix + "\x03"
                                     "0f"),
              15);
}

TEST(LiveReadings, NamedReadingsFollowTheListsRows) {
    // Every reading names one row of one list, in the lists' order, and back.
    for (int16_t n = 0; n < kReadingCount; ++n) {
        // Every enum value from 0 below kReadingCount is visited, so a reading missing from either
        // list fails here.
        const auto reading = static_cast<Reading>(n);
        const int16_t list = ListOf(reading);
        const int16_t row = RowInList(reading);
        EXPECT_EQ(ReadingOf(list, row), reading) << n;
        // Addresses are compared, so ReadingRowOf must return the very table entry; at() fails the
        // test on a row past the end.
        EXPECT_EQ(&ReadingRowOf(reading), list == 0 ? &kMonitorRows.at(row) : &kAdjustRows.at(row))
            << n;
    }
    EXPECT_EQ(ReadingOf(0, 3), Reading::Sd);
    EXPECT_EQ(ReadingOf(1, 0), Reading::BpfT1);
    EXPECT_EQ(ReadingRowOf(Reading::Agc).channel, 18);
}

TEST(LiveReadings, ValuesInTheirUnits) {
    struct Case {
        Reading reading;
        int16_t raw;
        double value;
        const char* unit;
    } cases[] = {
        {Reading::Vin, 170, 13.333, "V"},   {Reading::Lvin, 51, 1.0, "V"},
        {Reading::Sd, 255, 5.0, "V"},       {Reading::ModBal, 255, 100.0, "%"},
        {Reading::SqlLev, 51, 20.0, "%"},   {Reading::Temps, 174, 25.21, "\u00B0C"},
        {Reading::BpfT1, 128, 2.5098, "V"},
    };
    // Scales seen here: raw * 20 / 255 volts for the supply, raw * 5 / 255 volts (128 gives
    // 2.5098), and raw * 100 / 255 percent (51 gives 20 %).
    for (const auto& c : cases) {
        const ReadingRow& row = ReadingRowOf(c.reading);
        const auto value = ReadingValue(row, c.raw);
        ASSERT_TRUE(value) << c.raw;
        EXPECT_NEAR(*value, c.value, 0.005) << row.label;
        EXPECT_STREQ(ReadingUnit(row.scale), c.unit) << row.label;
    }
    // A temperature at 0 or 255 has no value, as with its row text.
    EXPECT_FALSE(ReadingValue(ReadingRowOf(Reading::Temps), 0));
    EXPECT_FALSE(ReadingValue(ReadingRowOf(Reading::Temps), 255));
}

TEST(LiveReadings, AgeTexts) {
    struct Case {
        std::optional<int64_t> ageMs;
        bool live;
        const char* text;
        bool stale;
    } cases[] = {
        {std::nullopt, false, "Not read yet", false},
        {std::nullopt, true, "Not read yet", false},
        {0, false, "Read 0 s ago", false},
        {3999, false, "Read 3 s ago", false},
        {5000, false, "Read 5 s ago", false},
        {5001, false, "Read 5 s ago - press F5 to refresh", true},
        {12000, false, "Read 12 s ago - press F5 to refresh", true},
        {125000, false, "Read 2 min ago - press F5 to refresh", true},
        {7200000, false, "Read 2 h ago - press F5 to refresh", true},
        {0, true, "Live", false},
        {5000, true, "Live", false},
        // Live rounds paused (a procedure, keys): the age, never stale.
        {12000, true, "Read 12 s ago", false},
        {-20, false, "Read 0 s ago", false},
    };
    // Seconds round down (3999 ms reads 3 s), larger ages switch to minutes and hours, a negative
    // age reads 0 s, and a value is stale only above 5000 ms. While live, it reads "Live" at 5000
    // ms and the plain age, never stale, at 12000 ms.
    for (const auto& c : cases) {
        const ReadingsAge age = ReadingsAgeText(c.ageMs, c.live);
        EXPECT_EQ(age.text, c.text) << c.ageMs.value_or(-1) << (c.live ? " live" : "");
        EXPECT_EQ(age.stale, c.stale) << c.ageMs.value_or(-1) << (c.live ? " live" : "");
    }
}

// Each value has its own age: a list whose values are of different ages says which are old.
TEST(LiveReadings, ListAgeTextsFromTheOldestAndNewestValue) {
    struct Case {
        std::optional<int64_t> oldestMs;
        std::optional<int64_t> newestMs;
        bool moved;
        bool live;
        const char* text;
        bool stale;
    } cases[] = {
        // All of an age: as one value.
        {3000, 2500, false, false, "Read 3 s ago", false},
        {70000, 69500, false, false, "Read 1 min ago - press F5 to refresh", true},
        {std::nullopt, 100, false, false, "Not read yet", false},
        // A procedure reads the detector while the rest ages.
        {70000, 100, false, false, "Grey values read 1 min ago - press F5 to refresh", true},
        {70000, 5000, false, false, "Grey values read 1 min ago - press F5 to refresh", true},
        {70000, 5001, false, false, "Read 1 min ago - press F5 to refresh", true},
        // One round read a tick apart is of one age.
        {5400, 4900, false, false, "Read 5 s ago - press F5 to refresh", true},
        {7000, 5000, false, false, "Read 7 s ago - press F5 to refresh", true},
        {8000, 2400, false, false, "Grey values read 8 s ago - press F5 to refresh", true},
        // Live: the oldest's age, nothing greyed but a procedure's outputs.
        {70000, 100, false, true, "Read 1 min ago", false},
        {4000, 100, false, true, "Live", false},
        // An output set by a procedure since it was read.
        {1000, 100, true, false, "Grey values changed since they were read", true},
        {70000, 100, true, true, "Grey values changed since they were read", true},
    };
    // A list reads as one age when its values lie close: 7000 against 5000 ms is plain. It is
    // greyed when they lie apart, as 8000 against 2400 ms; still, 70000 against 5001 ms is plain.
    // A moved output wins over both age and live.
    for (const auto& c : cases) {
        const ReadingsAge age = ListReadingsAge(c.oldestMs, c.newestMs, c.moved, c.live);
        EXPECT_EQ(age, (ReadingsAge{c.text, c.stale}))
            << c.oldestMs.value_or(-1) << " " << c.newestMs.value_or(-1)
            << (c.moved ? " moved" : "") << (c.live ? " live" : "") << ": " << age.text;
    }
    struct ValueCase {
        std::optional<int64_t> ageMs;
        bool moved;
        bool live;
        bool stale;
    } values[] = {
        {std::nullopt, true, false, false},  // nothing shown to doubt
        {5000, false, false, false},        {5001, false, false, true},
        {60000, false, true, false},        {0, true, true, true},
    };
    // A value never read is not stale even if moved; a moved value is stale even while live.
    for (const auto& v : values)
        EXPECT_EQ(ReadingStale(v.ageMs, v.moved, v.live), v.stale)
            << v.ageMs.value_or(-1) << (v.moved ? " moved" : "") << (v.live ? " live" : "");
}

}  // namespace
}  // namespace calvex

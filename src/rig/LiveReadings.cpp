/*
 * Turns raw 8-bit readings into values, units and row texts, and turns reading ages into the
 * caption and grey flags under each monitor list. It also checks and decodes adjustment answers.
 * ListReadingsAge uses ReadingsAgeText of the oldest value, unless a value moved or
 * ReadingsOfMixedAge holds.
 */
#include "rig/LiveReadings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Common.h"
#include "base/FormatPattern.h"

namespace calvex {

std::optional<double> ThermistorCelsius(int16_t raw) {
    // At 0, u is zero and the division below fails. At 255, u is 5 V, q comes out 0, and its log
    // is not finite.
    if (raw <= 0 || raw >= 255) return std::nullopt;
    const double u = raw * 5.0 / 255.0;
    // q is the thermistor's resistance, 100 kOhm·(5−u)/u, over its 47 kOhm at 25 C, fed into the
    // B-equation. For example, raw 173 gives u ≈ 3.39 V, about 47.4 kOhm, q ≈ 1.01, and about 24.8
    // C.
    const double q = (500000.0 - 100000.0 * u) / u / 47000.0;
    return 1.0 / (std::log(q) / 4000.0 + 1.0 / 298.15) - 273.15;
}

std::string ReadingRowText(const ReadingRow& row, int16_t raw) {
    char rawPart[16];
    std::snprintf(rawPart, sizeof rawPart, "%3d:", raw);
    std::string text = std::string(row.label) + rawPart + IntToHex2(raw) + "h:";
    switch (row.scale) {
        case ReadingScale::Volts20:
            return text + AlignRight(FormatPattern(raw * 20.0 / 255.0, row.pattern), 7);
        case ReadingScale::Volts5:
            return text + AlignRight(FormatPattern(raw * 5.0 / 255.0, row.pattern), 7);
        case ReadingScale::Percent:
            // The text is formatted from the fraction 0..1, while ReadingValue gives the same
            // scale as 0..100.
            return text + AlignRight(FormatPattern(raw / 255.0, row.pattern), 7);
        case ReadingScale::Celsius:
            if (const auto t = ThermistorCelsius(raw)) {
                return text + AlignRight(FormatPattern(*t, row.pattern), 8);
            }
            return text + "*Error";
    }
    return text;
}

const char* ReadingUnit(ReadingScale scale) {
    switch (scale) {
        case ReadingScale::Volts20:
        case ReadingScale::Volts5:
            return "V";
        case ReadingScale::Percent:
            return "%";
        case ReadingScale::Celsius:
            return "\u00B0C";
    }
    return "";
}

std::optional<double> ReadingValue(const ReadingRow& row, int16_t raw) {
    switch (row.scale) {
        case ReadingScale::Volts20:
            return raw * 20.0 / 255.0;
        case ReadingScale::Volts5:
            return raw * 5.0 / 255.0;
        case ReadingScale::Percent:
            return raw * 100.0 / 255.0;
        case ReadingScale::Celsius:
            return ThermistorCelsius(raw);
    }
    return std::nullopt;
}

namespace {

// "12 s ago", "3 min ago", "2 h ago".
std::string AgoText(int64_t ageMs) {
    // Negative ages count as 0, and whole units are truncated: 119 s reads "1 min ago", and 7300 s
    // reads "2 h ago".
    const int64_t s = std::max<int64_t>(ageMs, 0) / 1000;
    if (s < 60) return std::to_string(s) + " s ago";
    if (s < 3600) return std::to_string(s / 60) + " min ago";
    return std::to_string(s / 3600) + " h ago";
}

constexpr const char* kRefreshHint = " - press F5 to refresh";

}  // namespace

ReadingsAge ReadingsAgeText(std::optional<int64_t> ageMs, bool live) {
    if (!ageMs) return {"Not read yet", false};
    const int64_t age = std::max<int64_t>(*ageMs, 0);
    // With live on, an older value shows its age but is never marked stale.
    if (live && age <= kReadingsStaleMs) return {"Live", false};
    std::string text = "Read " + AgoText(age);
    const bool stale = !live && age > kReadingsStaleMs;
    if (stale) text += kRefreshHint;
    return {text, stale};
}

bool ReadingStale(std::optional<int64_t> ageMs, bool moved, bool live) {
    if (!ageMs) return false;
    // A moved output is doubted whatever its age or the live setting.
    return moved || (!live && *ageMs > kReadingsStaleMs);
}

bool ReadingsOfMixedAge(std::optional<int64_t> oldestMs, std::optional<int64_t> newestMs,
                        bool live) {
    // For example, with live off, newest 1000 ms and oldest 9000 ms: the newest is fresh, the
    // oldest is past 5000, and the gap of 8000 exceeds 2500, so the ages are mixed.
    return !live && oldestMs && newestMs && *newestMs <= kReadingsStaleMs &&
           *oldestMs > kReadingsStaleMs && *oldestMs - *newestMs > kReadingsStaleMs / 2;
}

ReadingsAge ListReadingsAge(std::optional<int64_t> oldestMs, std::optional<int64_t> newestMs,
                            bool anyMoved, bool live) {
    // No oldest age means some value is not read yet, so the caption is "Not read yet".
    if (!oldestMs) return ReadingsAgeText(oldestMs, live);
    // A procedure's new setting is read again once it ends; F5 would stop it.
    if (anyMoved) return {"Grey values changed since they were read", true};
    if (!ReadingsOfMixedAge(oldestMs, newestMs, live)) return ReadingsAgeText(oldestMs, live);
    return {"Grey values read " + AgoText(*oldestMs) + kRefreshHint, true};
}

bool CheckE8Answer(const std::string& answer, const std::string& answerPrefix) {
    // A true result means the answer is invalid. The two hex digits of the value sit at offsets 5
    // and 6.
    if (answer.size() != 7) return true;
    if (answer.compare(0, answerPrefix.size(), answerPrefix) != 0) return true;
    return HexByteAt(answer, 5) < 0;
}

int16_t E8AnswerValue(const std::string& answer) {
    // Only the low byte is kept, so the result stays within 0..255.
    return static_cast<int16_t>(ByteStrHexToInt(answer.substr(5, 2)) & 0xFF);
}

}  // namespace calvex

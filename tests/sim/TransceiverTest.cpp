/*
 * Exercises the simulated transceiver on its own. Frames are handed in with a baud rate and a
 * time, then echoed and answered byte by byte at 10 bits a byte. toComputer returns what reached
 * the computer by a given millisecond. The fixture keeps one radio and a running clock, and its
 * helpers build clone reads and writes from the SimFrames helpers. Parameterised suites cover
 * paced input, the adapter's bursts and port changes, the rate switch, refused clone writes,
 * adjustments, readings and line formats. The fault tests switch on one fault each and check how
 * it shows on the wire.
 */
#include "model/Transceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <utility>

#include "model/BuiltInImage.h"
#include "sim/SimFrames.h"

using namespace simtest;
using velka::Fault;
using velka::Transceiver;

namespace {

// Clone reads carry the 1664-byte image in 16-byte blocks: 1664 / 16 = 104.
constexpr int kBlocks = 104;

class RadioTest : public ::testing::Test {
  protected:
    // Sends a frame at now and returns everything that reached the computer waitMs later.
    std::string exchange(const std::string& frame, int32_t baud = 9600, int64_t waitMs = 3000) {
        // The radio only learns the time from the calls it gets; nothing advances on its own, so
        // what comes back depends on the time passed to toComputer.
        radio.fromComputer(frame, baud, now);
        // now moves past the wait so the next exchange starts after this one's answer has ended,
        // keeping answers from overlapping.
        now += waitMs;
        return radio.toComputer(now);
    }
    std::vector<std::string> answers(const std::string& frame, int32_t baud = 9600) {
        // A 10 s wait covers a whole clone read at 9600, which takes about 5 s.
        return radioFrames(exchange(frame, baud, 10000));
    }
    // A whole clone read; the image it carries, the block bodies and the closing E5.
    struct CloneRead {
        std::vector<std::string> blocks;
        std::string e5;
        std::string image;
    };
    CloneRead cloneRead(int32_t baud = 9600) {
        CloneRead r;
        for (const std::string& body :
             radioFrames(exchange(request(0xE2, kIdentity), baud, 10000))) {
            if (at(body, 3) == 0xE4) {
                r.blocks.push_back(body);
                // After the three leading bytes the body is ASCII hex, with the address high and
                // low at offsets 0 and 2, the count at 4 and the data from 6, two digits a byte.
                // Bytes are appended in arrival order, so the image rebuilds only if blocks come
                // in address order.
                const std::string text = body.substr(3);
                const int n = hexValue(text, 4);
                for (int i = 0; i < n; ++i) {
                    r.image += static_cast<char>(hexValue(text, 6 + 2 * static_cast<size_t>(i)));
                }
            } else if (at(body, 3) == 0xE5) {
                r.e5 = body;
            }
        }
        return r;
    }
    // Builds one E3 request, 104 blocks at addresses 0, 16, … 1648, and the closing E5. The block
    // at badBlockAdr gets flag 1, the same flag the checksum case of BadCloneWriteTest uses for a
    // spoiled block. The default of -1 matches no address.
    std::string cloneWrite(const std::string& image, int badBlockAdr = -1) {
        std::string out = request(0xE3, kIdentity);
        for (int adr = 0; adr < 1664; adr += 16) {
            out += writeBlock(adr, image.substr(adr, 16), adr == badBlockAdr ? 1 : 0);
        }
        out += request(0xE5, kSignature);
        return out;
    }

    Transceiver radio;
    int64_t now = 1000;
};

// The body is 50 bytes with no FE or FD inside, so framing bytes never appear in it. Byte 8 holds
// the count from there to the end: 50 − 8 + 1 = 43.
TEST_F(RadioTest, IdentifiesItselfWithAFiftyByteAnswer) {
    const std::string req = identify();
    const std::string out = exchange(req);
    ASSERT_EQ(out.substr(0, req.size()), req) << "the cable echoes the request first";
    const auto frames = radioFrames(out);
    ASSERT_EQ(frames.size(), 1u);
    const std::string& e1 = frames[0];
    ASSERT_EQ(e1.size(), 50u);
    EXPECT_EQ(e1.substr(0, 7), bytes({0xEF, 0xEE, 0xE1, 0x26, 0x01, 0x01, 0x00}));
    EXPECT_EQ(at(e1, 8), 43) << "count of bytes from byte 8 to the end";
    EXPECT_EQ(at(e1, 43), 0x05);
    EXPECT_EQ(e1.find_first_of(bytes({0xFE, 0xFD})), std::string::npos);
}

// substr counts from 0, so substr(8, 8) is bytes 9..16 counting from 1. The default serial read
// here is the same one MustHoldEightCharacters sees after its refusals.
TEST_F(RadioTest, ReportsTheSerialNumberSet) {
    // Bytes 9..16 on the wire (counting from 1).
    EXPECT_EQ(radioFrames(exchange(identify()))[0].substr(8, 8), "20417735");
    radio.serial("31415926");
    EXPECT_EQ(radio.serial(), "31415926");
    const auto frames = radioFrames(exchange(identify()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 50u);
    EXPECT_EQ(frames[0].substr(8, 8), "31415926");
    EXPECT_EQ(at(frames[0], 17), 0x01) << "firmware follows the serial number";
}

TEST(RadioSerial, MustHoldEightCharacters) {
    Transceiver radio;
    // Empty, seven and nine characters all throw, and each refusal leaves the serial as it was.
    for (const char* bad : {"", "1234567", "123456789"}) {
        EXPECT_THROW(radio.serial(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(radio.serial(), "20417735");
}

TEST_F(RadioTest, AnswersArePacedAtTenBitsAByte) {
    radio.fromComputer(identify(), 9600, now);
    // 53 bytes (FE FE, 50-byte body, FD) at 9600 baud take 55.2 ms after a 2 ms turnaround.
    const std::string early = radio.toComputer(now + 30);
    // Unpaced, the 10-byte echo is there at once, and answer byte k ends 2 + 1.042 k ms after the
    // request. By 30 ms, 26 answer bytes have ended (27 would need 30.1 ms), and 52 have ended by
    // 57 ms. The 53rd ends at 57.2 ms and so shows at 58, after which nothing is pending.
    EXPECT_EQ(early.size(), identify().size() + 26);
    EXPECT_EQ(radio.toComputer(now + 57).size(), 53u - 26u - 1u);
    EXPECT_EQ(radio.toComputer(now + 58).size(), 1u);
    EXPECT_FALSE(radio.nextOutputMs().has_value());
}

TEST_F(RadioTest, PacedInputTakesTheWireTimeOfTheComputersBytes) {
    // The identification request is 10 bytes: 10.4 ms at 9600 baud, 10 bits a byte.
    ASSERT_EQ(identify().size(), 10u);
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "at once");
        Transceiver r;
        r.pacedInput(paced);
        r.fromComputer(identify(), 9600, now);
        // At once every byte is echoed as handed in; paced, the echo follows each byte's end.
        EXPECT_EQ(r.toComputer(now).size(), paced ? 0u : 10u);
        if (paced) {
            EXPECT_EQ(r.toComputer(now + 5).size(), 4u);  // bytes ending at 1.04..4.17 ms
            // Bytes 5..9 end at 5.21..9.38 ms.
            EXPECT_EQ(r.toComputer(now + 10).size(), 5u);
            EXPECT_EQ(r.toComputer(now + 11).size(), 1u);  // the FD, at 10.4 ms
        }
        // The answer starts 2 ms after the request's FD has crossed the wire: its first byte
        // ends 3.04 ms after the FD (at 0 ms, or at 10.4 ms paced).
        const int64_t firstByteBy = now + (paced ? 14 : 4);
        EXPECT_EQ(r.toComputer(firstByteBy - 1).size(), 0u);
        EXPECT_EQ(r.toComputer(firstByteBy).size(), 1u);
    }
}

// Wire time of n bytes at baud, 10 bits a byte, as the radio's line counts it (whole µs a byte).
int64_t wireUs(size_t n, int32_t baud) {
    // The byte time is rounded to whole µs first. At 9600 baud that is (10,000,000 + 4,800) /
    // 9,600 = 1042 µs, so 13 bytes take 13,546 µs rather than 13,541.
    return static_cast<int64_t>(n) * ((10'000'000 + baud / 2) / baud);
}

int64_t ceilMs(int64_t us) {
    // Rounds a time in µs up to whole milliseconds, giving the first toComputer time that can see
    // that moment.
    return (us + 999) / 1000;
}

// A frame the radio acts on without answering, and how its action shows.
struct HeardCase {
    const char* name;
    std::string frame;
    // Tells from the radio's public state whether the frame took effect, e.g. image byte 79
    // becoming 0xC8.
    std::function<bool(const Transceiver&)> acted;
    bool adapter;  // paced through the adapter rather than by pacedInput alone
};

// gtest prints a parameter through PrintTo; only the case name is printed here.
void PrintTo(const HeardCase& c, std::ostream* os) {
    *os << c.name;
}

class PacedHeardTest : public RadioTest, public ::testing::WithParamInterface<HeardCase> {};

TEST_P(PacedHeardTest, AFrameIsActedOnOnlyOnceItsEndHasCrossed) {
    const HeardCase& c = GetParam();
    if (c.adapter) {
        radio.adapter(true);
    } else {
        radio.pacedInput(true);
    }
    std::vector<int64_t> heardAt;
    radio.trace([&](int64_t ms, Transceiver::TraceKind kind, const std::string&) {
        if (kind == Transceiver::TraceKind::Received) {
            heardAt.push_back(ms);
        }
    });
    radio.fromComputer(c.frame, 9600, now);
    // fdUs is when the frame's last byte, the FD, has crossed. With 13 bytes and now at 1000, that
    // is 1,000,000 + 13,546 = 1,013,546 µs.
    const int64_t fdUs = now * 1000 + wireUs(c.frame.size(), 9600);
    // nextOutputMs points at the first byte's crossing, ceil(1,001,042 µs) = 1002 ms, not at the
    // frame's end.
    EXPECT_EQ(radio.nextOutputMs(), ceilMs(now * 1000 + wireUs(1, 9600)))
        << "wakes for the first byte to cross";
    EXPECT_FALSE(c.acted(radio)) << "handed in is not heard";
    // The floor of fdUs in ms (1013 in the example) is 546 µs short of the FD's end, so the frame
    // must not yet be acted on.
    radio.toComputer(fdUs / 1000);
    EXPECT_FALSE(c.acted(radio)) << "all but the FD has crossed";
    EXPECT_TRUE(heardAt.empty());
    radio.toComputer(ceilMs(fdUs));
    EXPECT_TRUE(c.acted(radio));
    // The Received trace is stamped with the floor of the FD's crossing time (1013), even though
    // the frame is acted on when the clock reaches 1014.
    EXPECT_EQ(heardAt, std::vector<int64_t>{fdUs / 1000}) << "traced at the time the FD crossed";
}

// The adapter cases use the adapter's pacing with pacedInput left off. The channel case expects 2
// from adjust(0, 3), since channel select carries channel + 1.
INSTANTIATE_TEST_SUITE_P(
    Frames, PacedHeardTest,
    ::testing::Values(HeardCase{"adjust", adjust(5, 0xC8),
                                [](const Transceiver& r) { return r.imageByte(79) == 0xC8; },
                                false},
                      HeardCase{"channel", adjust(0, 3),
                                [](const Transceiver& r) { return r.channel() == 2; }, false},
                      HeardCase{"adjust_mode_through_adapter", adjust(2, 1),
                                [](const Transceiver& r) { return r.adjustMode(); }, true},
                      HeardCase{"rate_switch_through_adapter", adjust(1, 0x0F),
                                [](const Transceiver& r) { return r.lastCommand() == 1; }, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Every call that passes the time delivers paced bytes whose end has come, including an empty
// fromComputer, takeCut and takeHangup. So byte 79 goes from 210 to 0xC8 exactly at fdMs and not a
// millisecond earlier.
TEST_F(RadioTest, PacedBytesAreHeardWhicheverCallGivesTheClock) {
    const std::string frame = adjust(5, 0xC8);
    const int64_t fdMs = ceilMs(now * 1000 + wireUs(frame.size(), 9600));
    const std::vector<std::pair<const char*, std::function<void(Transceiver&, int64_t)>>> clocks = {
        {"toComputer", [](Transceiver& r, int64_t ms) { r.toComputer(ms); }},
        {"fromComputer", [](Transceiver& r, int64_t ms) { r.fromComputer("", 9600, ms); }},
        {"takeCut", [](Transceiver& r, int64_t ms) { r.takeCut(ms); }},
        {"takeHangup", [](Transceiver& r, int64_t ms) { r.takeHangup(ms); }}};
    for (const auto& [name, giveClock] : clocks) {
        SCOPED_TRACE(name);
        Transceiver r;
        r.pacedInput(true);
        r.fromComputer(frame, 9600, now);
        giveClock(r, fdMs - 1);
        EXPECT_EQ(r.imageByte(79), 210);
        giveClock(r, fdMs);
        EXPECT_EQ(r.imageByte(79), 0xC8);
    }
}

struct PortChangeCase {
    const char* name;
    bool adapter;
    bool paced;
    int64_t afterMs;  // when the port changes, after the frame was handed in
    size_t echoed;    // bytes of the frame that crossed (and came back) before it
    // Whether the adjustment reached the image, seen at byte 79.
    bool acted;
};

void PrintTo(const PortChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class PortChangeTest : public RadioTest, public ::testing::WithParamInterface<PortChangeCase> {};

// Through the adapter, only the bytes that crossed before the port change are echoed and count.
// Without it, the whole frame crosses regardless of the change. For adapter_mid_frame at 6 ms, 5
// bytes have crossed (5.21 ms) and the sixth would end at 6.25 ms, so 5 are echoed and the
// adjustment is lost.
TEST_P(PortChangeTest, ThroughTheAdapterLosesWhatHasNotCrossed) {
    const PortChangeCase& c = GetParam();
    radio.adapter(c.adapter);
    radio.pacedInput(c.paced);
    std::vector<int64_t> heardAt;
    radio.trace([&](int64_t ms, Transceiver::TraceKind kind, const std::string&) {
        if (kind == Transceiver::TraceKind::Received) {
            heardAt.push_back(ms);
        }
    });
    const std::string frame = adjust(5, 0xC8);
    ASSERT_EQ(frame.size(), 13u);
    const int64_t startUs = now * 1000;
    radio.fromComputer(frame, 9600, now);
    now += c.afterMs;
    radio.computerPortChanged(now);
    EXPECT_EQ(radio.toComputer(now + 1000), frame.substr(0, c.echoed)) << "the echo stops there";
    EXPECT_EQ(radio.imageByte(79), c.acted ? 0xC8 : 210);

    // Through the adapter the next bytes start at once, not after those that were lost.
    heardAt.clear();
    radio.fromComputer(identify(), 9600, now);
    const auto frames = radioFrames(radio.toComputer(now + 1000));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(at(frames[0], 3), 0xE1);
    ASSERT_EQ(heardAt.size(), 1u);
    // When the identify frame starts: through the adapter, at once. Paced without the adapter, it
    // queues behind the 13 earlier bytes unless the change came later. For paced_without_adapter
    // at 6 ms that is startUs + 13,546, and its 10 bytes take another 10,420 µs. At once, it is
    // heard at now with no wire time.
    const int64_t nextStartUs = c.adapter ? now * 1000
                                : c.paced ? std::max(now * 1000, startUs + wireUs(13, 9600))
                                          : now * 1000;
    const int64_t crossUs = c.adapter || c.paced ? wireUs(identify().size(), 9600) : 0;
    EXPECT_EQ(heardAt[0], (nextStartUs + crossUs) / 1000);
}

// 13 bytes at 9600 baud: byte k has crossed 1.042 k ms after it was handed in.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortChangeTest,
    ::testing::Values(PortChangeCase{"adapter_mid_frame", true, false, 6, 5, false},
                      PortChangeCase{"adapter_before_any_byte", true, false, 0, 0, false},
                      PortChangeCase{"adapter_after_the_frame", true, false, 14, 13, true},
                      PortChangeCase{"paced_without_adapter", false, true, 6, 13, true},
                      PortChangeCase{"at_once_without_adapter", false, false, 6, 13, true}),
    [](const auto& p) { return std::string(p.param.name); });

struct SwitchCase {
    const char* name;
    bool adapter;
    int32_t baud;
    int64_t afterMs;  // from the switch command's FD to the next frame's hand-in
    // Whether the identify frame sent at next gets its answer.
    bool heard;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class RateSwitchDelayTest : public RadioTest, public ::testing::WithParamInterface<SwitchCase> {};

// adjust(1, 0x0F) moves the radio to 38400 once kRateSwitchMs have passed. Bytes arriving before
// then are ignored at either rate. After the switch only 38400 is heard, so old_rate_after_it gets
// no answer either. A second later the rate is still 38400, since an identify does not end the
// switch.
TEST_P(RateSwitchDelayTest, BytesInTheSwitchingTimeAreGarbage) {
    const SwitchCase& c = GetParam();
    radio.adapter(c.adapter);
    const std::string command = adjust(1, 0x0F);
    radio.fromComputer(command, 9600, now);
    // Through the adapter the command is heard only once its FD has crossed, so the delay counts
    // from ceilMs of that time; without it, from now.
    const int64_t fdMs = c.adapter ? ceilMs(now * 1000 + wireUs(command.size(), 9600)) : now;
    // Passing the clock up to fdMs lets the radio act on the command before the next frame is
    // handed in.
    radio.toComputer(fdMs);
    const int64_t next = fdMs + c.afterMs;
    // During the switching time rate() still reports 9600, yet high_rate_too_soon shows that 38400
    // is not heard then either.
    EXPECT_EQ(radio.rate(next), c.afterMs < Transceiver::kRateSwitchMs ? 9600 : 38400);
    radio.fromComputer(identify(), c.baud, next);
    const auto frames = radioFrames(radio.toComputer(next + 1000));
    EXPECT_EQ(frames.size(), c.heard ? 1u : 0u);
    EXPECT_EQ(radio.ignoredBytes() > 0, !c.heard);
    EXPECT_EQ(radio.rate(next + 1000), 38400);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateSwitchDelayTest,
    ::testing::Values(
        SwitchCase{"high_rate_too_soon", false, 38400, Transceiver::kRateSwitchMs - 1, false},
        SwitchCase{"high_rate_after_it", false, 38400, Transceiver::kRateSwitchMs + 1, true},
        SwitchCase{"old_rate_too_soon", false, 9600, Transceiver::kRateSwitchMs - 1, false},
        SwitchCase{"old_rate_after_it", false, 9600, Transceiver::kRateSwitchMs + 1, false},
        SwitchCase{"adapter_high_rate_too_soon", true, 38400, Transceiver::kRateSwitchMs - 1,
                   false},
        SwitchCase{"adapter_high_rate_after_it", true, 38400, Transceiver::kRateSwitchMs + 1,
                   true}),
    [](const auto& p) { return std::string(p.param.name); });

// One burst the adapter hands over: when its timer runs out (kAdapterLatencyMs after its first
// byte came due) or when its last byte makes a full packet; bytes are counted from 0.
struct Burst {
    bool timer;
    // For a timer burst, the byte whose due time starts the adapter's timer; for a full packet,
    // the packet's last byte.
    size_t byte;
    size_t size;
};

struct BurstCase {
    const char* name;
    int32_t baud;
    // How many 0x55 bytes are handed in at once.
    size_t count;
    std::vector<Burst> bursts;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class AdapterBurstTest : public RadioTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(AdapterBurstTest, HandsOverOnItsLatencyTimerOrAFullPacket) {
    const BurstCase& c = GetParam();
    radio.adapter(true);
    // Bytes outside a frame: the radio answers nothing, and only their echo comes back, each as
    // it crosses the wire (at another rate than the radio's too).
    radio.fromComputer(std::string(c.count, '\x55'), c.baud, now);
    // Byte i is due once i + 1 bytes have crossed at the case's baud rate: at 9600, byte 0 is due
    // 1,042 µs after now.
    auto dueUs = [&](size_t i) { return now * 1000 + wireUs(i + 1, c.baud); };
    std::vector<std::pair<int64_t, size_t>> expected;
    for (const Burst& b : c.bursts) {
        expected.emplace_back(
            ceilMs(dueUs(b.byte) + (b.timer ? Transceiver::kAdapterLatencyMs * 1000 : 0)), b.size);
    }
    // Until the last byte has crossed, nextOutputMs may tell of a byte to be heard first.
    const int64_t crossedMs = ceilMs(dueUs(c.count - 1));
    std::vector<std::pair<int64_t, size_t>> got;
    // Polls every millisecond for 200 ms and records each non-empty output with its size. Once
    // every byte has crossed, nextOutputMs must name the next expected burst exactly. Before that
    // it may name an earlier moment, a byte still to be heard, but never one later than that
    // burst. After the last burst nothing may be pending.
    for (int64_t t = now; t < now + 200; ++t) {
        if (const std::string out = radio.toComputer(t); !out.empty()) {
            got.emplace_back(t, out.size());
        }
        const auto next = std::find_if(expected.begin(), expected.end(),
                                       [&](const auto& b) { return b.first > t; });
        const auto due = radio.nextOutputMs();
        if (next == expected.end()) {
            EXPECT_FALSE(t >= crossedMs && due.has_value()) << "at " << t;
        } else if (t >= crossedMs) {
            EXPECT_EQ(due, next->first) << "nextOutputMs tells the next burst at " << t;
        } else {
            ASSERT_TRUE(due.has_value());
            EXPECT_LE(*due, next->first) << "at " << t;
        }
    }
    EXPECT_EQ(got, expected);
}

// Taken from the radio's constant, so the full_packet case follows the packet size wherever it is
// set.
constexpr size_t kPacket = Transceiver::kAdapterBurstBytes;

// In timer_twice, the second burst's timer starts when byte 16 comes due (17.7 ms). In
// full_packet, a byte at 115200 takes 87 µs, so byte kPacket − 1 is due at kPacket × 87 µs.
INSTANTIATE_TEST_SUITE_P(Cases, AdapterBurstTest,
                         ::testing::Values(
                             // Five bytes take 5.2 ms: the timer hands them over together.
                             BurstCase{"timer", 9600, 5, {{true, 0, 5}}},
                             // At 9600 a byte takes 1.04 ms: the timer runs out with 16 of 20 held.
                             BurstCase{"timer_twice", 9600, 20, {{true, 0, 16}, {true, 16, 4}}},
                             // At 115200 a full packet is due in 5.4 ms, well before the timer.
                             BurstCase{
                                 "full_packet",
                                 115200,
                                 100,
                                 {{false, kPacket - 1, kPacket}, {true, kPacket, 100 - kPacket}}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RadioTest, CloneReadSendsTheWholeBuiltInImage) {
    const CloneRead r = cloneRead();
    ASSERT_EQ(r.blocks.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        const std::string& b = r.blocks[static_cast<size_t>(i)];
        // 3 + 2 × (4 + 16) = 43: the three leading bytes, then 20 values as two hex digits each.
        // These are the 16 data bytes and four more: two address bytes, the count, and one value
        // that makes the sum of all 20 a multiple of 256.
        ASSERT_EQ(b.size(), 3u + 2 * (4 + 16)) << "block " << i;
        const std::string text = b.substr(3);
        EXPECT_EQ(hexValue(text, 0) * 256 + hexValue(text, 2), 16 * i);
        EXPECT_EQ(hexValue(text, 4), 16);
        int sum = 0;
        for (size_t p = 0; p < text.size(); p += 2) {
            sum += hexValue(text, p);
        }
        EXPECT_EQ(sum % 256, 0) << "checksum of block " << i;
    }
    EXPECT_TRUE(r.image == velka::builtInImage());
    // The E5 ends with the block count as ASCII hex: 0x68 = 104. The CountMismatch and
    // OutsideImage tests expect 69 there, which is 105.
    EXPECT_EQ(r.e5, bytes({0xEF, 0xEE, 0xE5}) + kSignature + "68");
}

TEST_F(RadioTest, BuiltInImageIsAPlausibleRadio) {
    const std::string img = velka::builtInImage();
    ASSERT_EQ(img.size(), 1664u);
    // at() counts from 1, so u32(adr) reads 0-based bytes adr..adr+3 big-endian.
    auto u32 = [&](int adr) {
        return (uint32_t{at(img, adr + 1)} << 24) | (uint32_t{at(img, adr + 2)} << 16) |
               (uint32_t{at(img, adr + 3)} << 8) | at(img, adr + 4);
    };
    int programmed = 0, txInhibited = 0, empty = 0, narrow = 0;
    std::set<int> powers;
    for (int ch = 0; ch < 8; ++ch) {
        // Channel records are 24 bytes apart from 606, so channel 7 starts at 774. The receive
        // frequency is the record's first four bytes, and a value of 0 marks an empty channel.
        const int rec = 606 + 24 * ch;
        const uint32_t rx = u32(rec);
        if (rx == 0) {
            ++empty;
            continue;
        }
        ++programmed;
        EXPECT_GE(rx, 136000000u);
        EXPECT_LE(rx, 174000000u);
        // at(img, rec + 5) is the 0-based byte rec + 4, the first byte of the transmit frequency.
        // Its top bit marks transmit inhibited, and the frequency is then not range-checked.
        if (at(img, rec + 5) & 0x80) {
            ++txInhibited;
        } else {
            EXPECT_GE(u32(rec + 4), 136000000u);
            EXPECT_LE(u32(rec + 4), 174000000u);
        }
        // The power is the low two bits of 0-based byte rec + 12; the narrow flag is the top bit
        // of byte rec + 15.
        powers.insert(at(img, rec + 13) & 0x03);
        narrow += (at(img, rec + 16) & 0x80) ? 1 : 0;
    }
    EXPECT_GE(programmed, 5);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(txInhibited, 1);
    EXPECT_GE(powers.size(), 3u);
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow, programmed);
    // 0-based bytes 92 and 93 hold 1360 big-endian.
    EXPECT_EQ(at(img, 93) * 256 + at(img, 94), 1360) << "base frequency 136 MHz";
    for (int k = 0; k < 20; ++k) {
        // Twenty areas of two bytes each, counted from 1-based byte 218; only the first byte of
        // each is checked.
        EXPECT_GT(at(img, 218 + 2 * k), 64) << "initial value of area " << k;
        EXPECT_LT(at(img, 218 + 2 * k), 192);
    }
}

TEST_F(RadioTest, CloneReadNeedsTheRadiosIdentity) {
    // Identities differing only in the last byte, or only in the second, get no answer at all, not
    // a refusal.
    EXPECT_TRUE(answers(request(0xE2, bytes({0x26, 0x01, 0x01, 0x01}))).empty());
    EXPECT_TRUE(answers(request(0xE2, bytes({0x26, 0x02, 0x01, 0x00}))).empty());
}

TEST_F(RadioTest, CloneWriteRoundTrip) {
    std::string img = velka::builtInImage();
    // Each byte becomes (i × 7 + 3) & 0xFF, so bytes 0, 1, 2 are 3, 10 and 17.
    for (size_t i = 0; i < img.size(); ++i) {
        img[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    const auto frames = answers(cloneWrite(img));
    ASSERT_EQ(frames.size(), 1u);
    // E6 with 00 accepts the write; the refusals below answer E6 with 01.
    EXPECT_EQ(frames[0], bytes({0xEF, 0xEE, 0xE6, 0x00}));
    EXPECT_TRUE(radio.image() == img);
    EXPECT_TRUE(cloneRead().image == img);
}

struct BadWriteCase {
    const char* name;
    std::string extra;  // a frame slipped in before the closing E5
};

class BadCloneWriteTest : public RadioTest, public ::testing::WithParamInterface<BadWriteCase> {};

TEST_P(BadCloneWriteTest, IsRefusedAndLeavesTheImage) {
    // One good block, the slipped-in frame, then a correct E5. The whole write is refused, and
    // even block 0 is left unwritten.
    std::string frames = request(0xE3, kIdentity) + writeBlock(0, std::string(16, '\x55')) +
                         GetParam().extra + request(0xE5, kSignature);
    const auto out = answers(frames);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], bytes({0xEF, 0xEE, 0xE6, 0x01}));
    EXPECT_TRUE(radio.image() == velka::builtInImage());
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BadCloneWriteTest,
    ::testing::Values(BadWriteCase{"checksum", writeBlock(0x10, std::string(16, 'x'), 1)},
                      BadWriteCase{"beyond_image", writeBlock(0x0678, std::string(16, 'x'))},
                      BadWriteCase{"not_hex", request(0xE4, "0010011G00")},
                      BadWriteCase{"count_wrong", request(0xE4, "00100241FF")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RadioTest, WrongSignatureFailsTheWrite) {
    std::string frames = request(0xE3, kIdentity) + writeBlock(0, std::string(16, 'x')) +
                         request(0xE5, bytes({0x56, 0x61, 0x72}));
    const auto out = answers(frames);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(at(out[0], 4), 0x01);
}

struct AdjustCase {
    int cmd;
    int value;
    int address;
};

class AdjustTest : public RadioTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustTest, LandsInTheImageAndTheNextCloneRead) {
    const AdjustCase c = GetParam();
    // A value equal to the current byte would pass without the command doing anything.
    ASSERT_NE(radio.imageByte(c.address), c.value) << "pick a value that changes something";
    EXPECT_TRUE(answers(adjust(c.cmd, c.value)).empty()) << "adjustments are not answered";
    EXPECT_EQ(radio.imageByte(c.address), c.value);
    EXPECT_EQ(radio.lastCommand(), c.cmd);
    // std::string::at counts from 0 like imageByte, unlike the helper at().
    EXPECT_EQ(static_cast<uint8_t>(cloneRead().image.at(static_cast<size_t>(c.address))), c.value);
}

// Each case pairs an adjustment command with the image address it writes.
INSTANTIATE_TEST_SUITE_P(Commands, AdjustTest,
                         ::testing::Values(AdjustCase{4, 0x33, 274}, AdjustCase{5, 0xC8, 79},
                                           AdjustCase{6, 0x70, 78}, AdjustCase{7, 0x30, 77},
                                           AdjustCase{8, 0x91, 72}, AdjustCase{9, 0x44, 73},
                                           AdjustCase{10, 0xA0, 106}, AdjustCase{11, 0x4F, 107},
                                           AdjustCase{12, 0xF0, 68}, AdjustCase{13, 0x7F, 69},
                                           AdjustCase{17, 0x1F, 76}, AdjustCase{18, 0x40, 86},
                                           AdjustCase{19, 0x90, 87}, AdjustCase{20, 0x05, 216},
                                           AdjustCase{21, 0xEE, 217}, AdjustCase{59, 0x00, 255}),
                         [](const auto& p) { return "command" + std::to_string(p.param.cmd); });

TEST_F(RadioTest, OtherCommandsChangeStateButNoParameter) {
    exchange(adjust(0, 3));
    EXPECT_EQ(radio.channel(), 2) << "channel select carries channel + 1";
    exchange(adjust(2, 1));
    EXPECT_TRUE(radio.adjustMode());
    exchange(adjust(60, 0x42));
    exchange(adjust(14, 0x42));
    // Commands 60 and 14 are taken without an image change; lastCommand keeps only the latest.
    EXPECT_EQ(radio.lastCommand(), 14);
    EXPECT_TRUE(radio.image() == velka::builtInImage());
    // A value that is not two hex digits is not taken.
    exchange(request(0xE8, kIdentity + bytes({5}) + "1X"));
    // Byte 79 keeps its built-in value of 210.
    EXPECT_EQ(radio.imageByte(79), 210);
}

struct ReadingCase {
    int channel;
    int raw;
};

class ReadingTest : public RadioTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ReadingTest, IsAnsweredAsTwoHexDigits) {
    const ReadingCase c = GetParam();
    const auto out = answers(adjust(3, c.channel));
    ASSERT_EQ(out.size(), 1u);
    // The answer is EF EE E8, the identity, 03, and the raw value as two ASCII hex digits, e.g.
    // 176 as "B0".
    EXPECT_EQ(out[0],
              bytes({0xEF, 0xEE, 0xE8}) + kIdentity + bytes({0x03}) + asciiHex(bytes({c.raw})));
}

// The built-in image on channel 0 (wide) at 25 degrees.
INSTANTIATE_TEST_SUITE_P(Channels, ReadingTest,
                         ::testing::Values(ReadingCase{0, 176},  // 13.8 V on a 20 V scale
                                           ReadingCase{3, 173},  // 25 degrees
                                           ReadingCase{5, 100}, ReadingCase{11, 80},
                                           ReadingCase{13, 150}, ReadingCase{14, 140},
                                           ReadingCase{15, 90}, ReadingCase{16, 138},
                                           ReadingCase{17, 104}, ReadingCase{18, 0x40},
                                           ReadingCase{7, 0}),
                         [](const auto& p) { return "channel" + std::to_string(p.param.channel); });

TEST_F(RadioTest, ReadingsFollowAdjustmentsAndChannelMode) {
    // 0xEC as a signed byte is 236 − 256 = −20.
    exchange(adjust(12, 0xEC));  // BPF T1 = -20
    exchange(adjust(0, 2));      // channel 1 is narrow
    // Readings 16, 13 and 14 move away from the ReadingTest values of 138, 150 and 140 once T1 and
    // the narrow channel are set.
    EXPECT_EQ(radio.reading(16, now), 108);
    EXPECT_EQ(radio.reading(13, now), 75) << "narrow balance";
    EXPECT_EQ(radio.reading(14, now), 70) << "narrow deviation";
}

TEST_F(RadioTest, TemperatureReadingFollowsTheThermistor) {
    for (double celsius : {-10.0, 0.0, 25.0, 45.0, 60.0}) {
        radio.temperature(celsius);
        const int raw = radio.reading(3, now);
        // Back through the conversion the program applies.
        const double u = raw * 5.0 / 255.0;
        const double q = (500000.0 - 100000.0 * u) / u / 47000.0;
        const double t = 1.0 / (std::log(q) / 4000.0 + 1.0 / 298.15) - 273.15;
        EXPECT_NEAR(t, celsius, 1.0) << "raw " << raw;
    }
}

TEST_F(RadioTest, TemperatureDriftsWhenAskedTo) {
    // A drift of 2 degrees a minute takes 25 to 25 + 2 × 10 = 45 after ten minutes.
    radio.temperature(25.0, 2.0);
    const int64_t start = now;  // the drift counts from the first time the radio sees the clock
    exchange(identify());
    const int before = radio.reading(3, start);
    EXPECT_NEAR(radio.temperatureAt(start + 10 * 60000), 45.0, 1e-9);
    EXPECT_GT(radio.reading(3, start + 10 * 60000), before) << "warmer reads higher";
}

TEST_F(RadioTest, SignalDetectorHasAFlatTopAtTheFilterOptimum) {
    // T2 is held at its best value while T1 sweeps all 256 signed values.
    exchange(adjust(13, Transceiver::kBpfT2Best & 0xFF));
    int best = -1, first = 0, last = 0;
    for (int t1 = -128; t1 <= 127; ++t1) {
        // The short 50 ms wait is enough for the unanswered 13-byte adjustment and keeps the
        // sweep's clock small.
        exchange(adjust(12, t1 & 0xFF), 9600, 50);
        const auto out = answers(adjust(3, 4));
        ASSERT_EQ(out.size(), 1u);
        // The raw value starts at 0-based offset 8, after EF EE E8, the 4-byte identity and 03.
        const int s = hexValue(out[0], 8);
        // first moves only on a new maximum, and last on any value equal to it. Together they
        // bound the top, and its midpoint must be kBpfT1Best.
        if (s > best) {
            first = t1;
            best = s;
        }
        if (s == best) {
            last = t1;
        }
    }
    EXPECT_EQ((first + last) / 2, Transceiver::kBpfT1Best);
    EXPECT_GE(last - first, 2) << "a flat top a few steps wide";
    EXPECT_LE(last - first, 6);
    EXPECT_GT(best, 200);
    // 0x80 is −128, the far end of the sweep.
    exchange(adjust(12, 0x80));
    EXPECT_LT(radio.reading(4, now), best / 2) << "far off the optimum the detector drops";
}

TEST_F(RadioTest, RateSwitchLastsUntilTheEndOfTheNextCloneRead) {
    exchange(adjust(1, 0x0F));
    EXPECT_EQ(radio.rate(now), 38400);
    EXPECT_TRUE(answers(identify(), 9600).empty()) << "at the old rate it hears garbage";
    EXPECT_GT(radio.ignoredBytes(), 0);
    EXPECT_EQ(answers(identify(), 38400).size(), 1u);

    // The whole image at 38400: 104 frames of 46 bytes plus E5 take about 1.3 s, at 9600 5 s.
    radio.fromComputer(bytes({0xFE, 0xFE, 0xFE}) + request(0xE2, kIdentity), 38400, now);
    const auto frames = radioFrames(radio.toComputer(now + 1500));
    ASSERT_EQ(frames.size(), static_cast<size_t>(kBlocks + 1));
    EXPECT_EQ(at(frames.back(), 3), 0xE5);
    now += 1500;
    // The switch ends with the clone read, so 9600 is back at once.
    EXPECT_EQ(radio.rate(now), 9600);
    EXPECT_TRUE(answers(identify(), 38400).empty());
    EXPECT_EQ(answers(identify(), 9600).size(), 1u);
}

TEST_F(RadioTest, RateSwitchAlsoEndsWithACloneWrite) {
    exchange(adjust(1, 0x0F));
    const auto out = answers(cloneWrite(velka::builtInImage()), 38400);
    ASSERT_EQ(out.size(), 1u);
    // The rate is 9600 again once the write is answered.
    EXPECT_EQ(radio.rate(now), 9600);
}

TEST_F(RadioTest, ComputerAtAnotherRateIsNotHeard) {
    const std::string out = exchange(identify(), 19200);
    EXPECT_EQ(out, identify()) << "only the cable's echo";
    // Every one of the 10 request bytes is counted as ignored.
    EXPECT_EQ(radio.ignoredBytes(), static_cast<int64_t>(identify().size()));
}

struct FormatCase {
    const char* name;
    Transceiver::LineFormat format;
    bool heard;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioFormatTest : public RadioTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RadioFormatTest, OnlyEightDataBitsNoParityOneStopBitAreHeard) {
    const FormatCase& c = GetParam();
    // LineFormat is data bits, parity, stop bits; anything other than 8N1 is ignored byte for
    // byte.
    radio.fromComputer(identify(), 9600, c.format, now);
    now += 3000;
    const std::string out = radio.toComputer(now);
    EXPECT_EQ(out.substr(0, identify().size()), identify()) << "the cable echoes in any format";
    EXPECT_EQ(radioFrames(out).size(), c.heard ? 1u : 0u);
    EXPECT_EQ(radio.ignoredBytes(), c.heard ? 0 : static_cast<int64_t>(identify().size()));
    // A wrong format leaves nothing behind: the next 8N1 frame is answered.
    EXPECT_EQ(answers(identify()).size(), 1u) << "8N1 is heard again at once";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RadioFormatTest,
    ::testing::Values(FormatCase{"8N1", {8, 'N', 1}, true}, FormatCase{"8E1", {8, 'E', 1}, false},
                      FormatCase{"8O1", {8, 'O', 1}, false}, FormatCase{"7N1", {7, 'N', 1}, false},
                      FormatCase{"8N2", {8, 'N', 2}, false}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

TEST_F(RadioTest, FramesForOthersAreIgnored) {
    for (const std::string& frame :
         {bytes({0xFE, 0xFE, 0xEF, 0xEE, 0xE0, 0x26, 0x01, 0x00, 0x00, 0xFD}),
          bytes({0xFE, 0xFE, 0xEE, 0xFD}), bytes({0xFE, 0xFE, 0xEE, 0xEF, 0xE7, 0x00, 0xFD})}) {
        // Each frame is only echoed; the radio answers none of them.
        EXPECT_EQ(exchange(frame), frame) << "only the echo";
    }
}

// Faults.

class FaultTest : public RadioTest {
  protected:
    // Each test gets a fresh radio, so a fault set here ends with the test.
    void with(Fault f) { radio.fault(f, true); }
};

TEST_F(FaultTest, SilentRadioOnlyEchoes) {
    with(Fault::Silent);
    EXPECT_EQ(exchange(identify()), identify());
    // Adjustment and reading frames are only echoed too.
    EXPECT_EQ(exchange(adjust(3, 0)), adjust(3, 0));
}

TEST_F(FaultTest, NoEcho) {
    with(Fault::NoEcho);
    const std::string out = exchange(identify());
    // The output starts straight with the answer's framing and E1.
    EXPECT_EQ(out.substr(0, 5), bytes({0xFE, 0xFE, 0xEF, 0xEE, 0xE1}));
    Transceiver quiet;
    quiet.echo(false);
    quiet.fromComputer(identify(), 9600, 0);
    // echo(false) gives the same result without the fault.
    EXPECT_EQ(quiet.toComputer(1000).substr(0, 5), bytes({0xFE, 0xFE, 0xEF, 0xEE, 0xE1}));
}

struct IdentityFaultCase {
    Fault fault;
    size_t pos;
    int expected;
};

class IdentityFaultTest : public FaultTest,
                          public ::testing::WithParamInterface<IdentityFaultCase> {};

TEST_P(IdentityFaultTest, ShowsInTheIdentificationAnswer) {
    with(GetParam().fault);
    const auto out = answers(identify());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(at(out[0], GetParam().pos), GetParam().expected);
    EXPECT_EQ(out[0].size(), 50u);
    // A radio that is not what the computer expects does not clone for it.
    EXPECT_TRUE(answers(request(0xE2, kIdentity)).empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, IdentityFaultTest,
                         ::testing::Values(IdentityFaultCase{Fault::WrongModel, 4, 0x27},
                                           IdentityFaultCase{Fault::SubCode, 7, 0x01}),
                         [](const auto& p) {
                             // gtest names take only letters, digits and underscores, so the first
                             // '-' of the fault name is removed.
                             std::string name = velka::faultName(p.param.fault);
                             name.erase(name.find('-'), 1);
                             return name;
                         });

TEST_F(FaultTest, Byte43IsNotFive) {
    with(Fault::Byte43);
    const auto out = answers(identify());
    ASSERT_EQ(out.size(), 1u);
    // In a good answer, byte 43 counting from 1 is 0x05.
    EXPECT_NE(at(out[0], 43), 0x05);
}

TEST_F(FaultTest, BadChecksumSpoilsExactlyOneBlock) {
    with(Fault::BadChecksum);
    const CloneRead r = cloneRead();
    ASSERT_EQ(r.blocks.size(), static_cast<size_t>(kBlocks));
    int bad = 0;
    for (const std::string& b : r.blocks) {
        int sum = 0;
        // Summing from body offset 3 covers the same 20 values as the block check in
        // CloneReadSendsTheWholeBuiltInImage.
        for (size_t p = 3; p < b.size(); p += 2) {
            sum += hexValue(b, p);
        }
        bad += sum % 256 != 0 ? 1 : 0;
    }
    EXPECT_EQ(bad, 1);
}

TEST_F(FaultTest, CountMismatchReportsOneBlockTooMany) {
    with(Fault::CountMismatch);
    const CloneRead r = cloneRead();
    EXPECT_EQ(r.blocks.size(), static_cast<size_t>(kBlocks));
    // 104 blocks arrive, but the E5 reports 0x69 = 105.
    EXPECT_EQ(r.e5.substr(12), "69");
}

TEST_F(FaultTest, OutsideImageSendsABlockBeyondTheEnd) {
    with(Fault::OutsideImage);
    const CloneRead r = cloneRead();
    ASSERT_EQ(r.blocks.size(), static_cast<size_t>(kBlocks + 1));
    const std::string& extra = r.blocks.back();
    // hexValue counts from 0, so body offsets 3 and 5 hold the address. It must lie past 0x067F
    // (1663), the image's last byte, while the E5 reports 105 blocks.
    EXPECT_GT(hexValue(extra, 3) * 256 + hexValue(extra, 5), 0x067F);
    EXPECT_EQ(r.e5.substr(12), "69");
}

TEST_F(FaultTest, WriteFailAnswersE6With01AndKeepsTheImage) {
    with(Fault::WriteFail);
    // Every block is valid, but the write is refused all the same.
    const auto out = answers(cloneWrite(std::string(1664, '\x11')));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], bytes({0xEF, 0xEE, 0xE6, 0x01}));
    EXPECT_TRUE(radio.image() == velka::builtInImage());
}

TEST_F(FaultTest, SlowAnswersAfterFifteenHundredMilliseconds) {
    with(Fault::Slow);
    radio.fromComputer(identify(), 9600, now);
    // Nothing by 1400 ms, the answer by 1600.
    EXPECT_TRUE(radioFrames(radio.toComputer(now + 1400)).empty());
    EXPECT_EQ(radioFrames(radio.toComputer(now + 1600)).size(), 1u);
}

TEST_F(FaultTest, BadReadingSpoilsLengthPrefixAndDigitsInTurn) {
    with(Fault::BadReading);
    std::vector<std::string> readings;
    for (int i = 0; i < 3; ++i) {
        const auto out = answers(adjust(3, 0));
        ASSERT_EQ(out.size(), 1u);
        // From byte 4 on, a good reading is 7 characters: the 4-byte identity, 03, and two hex
        // digits.
        readings.push_back(out[0].substr(3));  // what the program checks: from byte 4 on
    }
    // The first answer is one character too long.
    EXPECT_EQ(readings[0].size(), 8u);
    EXPECT_EQ(readings[1].size(), 7u);
    // The second answer has the right length but a wrong prefix.
    EXPECT_NE(readings[1].substr(0, 4), kIdentity);
    EXPECT_EQ(readings[2].substr(0, 5), kIdentity + bytes({0x03}));
    // The third answer has a good prefix, but its first digit is not hex.
    EXPECT_EQ(readings[2].find_first_not_of("0123456789ABCDEF", 5), 5u);
}

TEST_F(FaultTest, DropBytesLosesSomeBytesOfAnswers) {
    // The size counts the echo and the whole clone read answer together.
    const size_t whole = exchange(request(0xE2, kIdentity), 9600, 10000).size();
    with(Fault::DropBytes);
    const std::string out = exchange(request(0xE2, kIdentity), 9600, 10000);
    EXPECT_LT(out.size(), whole);
    // More than nine tenths of it still arrives.
    EXPECT_GT(out.size(), whole * 9 / 10);
}

TEST_F(FaultTest, HangupCutsTheLineInTheMiddleOfACloneRead) {
    with(Fault::Hangup);
    radio.fromComputer(request(0xE2, kIdentity), 9600, now);
    int64_t cutAt = -1;
    std::string out;
    // Polls every 10 ms until takeHangup reports the cut. The loop ends there, so out holds only
    // what came before it.
    for (int64_t t = now; t < now + 10000 && cutAt < 0; t += 10) {
        out += radio.toComputer(t);
        if (radio.takeHangup(t)) {
            cutAt = t;
        }
    }
    ASSERT_GT(cutAt, now);
    const auto frames = radioFrames(out);
    EXPECT_GT(frames.size(), 10u);
    EXPECT_LT(frames.size(), static_cast<size_t>(kBlocks));
    EXPECT_EQ(at(frames.back(), 3), 0xE4) << "no closing E5";
    EXPECT_FALSE(radio.takeHangup(cutAt + 10)) << "reported once";
    now = cutAt + 10;
    // After the cut the radio answers an identify again.
    EXPECT_EQ(answers(identify()).size(), 1u) << "serves again afterwards";
}

TEST(RadioImage, RefusesAnImageOfTheWrongSize) {
    // Both the constructor and the setter take only exactly 1664 bytes.
    EXPECT_THROW(Transceiver(std::string(1663, '\0')), std::invalid_argument);
    Transceiver radio;
    EXPECT_THROW(radio.image(std::string(1665, '\0')), std::invalid_argument);
    EXPECT_NO_THROW(radio.image(std::string(1664, '\0')));
}

}  // namespace

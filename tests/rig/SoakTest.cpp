// Thousands of random technician steps against the simulated transceiver, with line cuts and
// reconnects among them: whatever happens, what the radio holds and what the program shows
// agree, and nothing but a lost line is ever reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "rig/FlowBench.h"
#include "rig/IRigBackups.h"

namespace calvex {
namespace {

using testing::FlowBench;
using testing::SameImage;

// Every EEPROM address an adjustment, a procedure or a level store can change.
std::vector<int32_t> AdjustedAddresses() {
    std::vector<int32_t> a = {68, 69, 72, 73, 76, 77, 78, 79, 86, 87, 106, 107, 274};
    for (int32_t k = 216; k <= 255; ++k)
        a.push_back(k);
    return a;
}

class Soak : public FlowBench {
  public:
    explicit Soak(uint32_t seed) : rng_(seed) {}

    int random(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

    // Runs until nothing is waiting to be sent and no operation is under way.
    bool settle() {
        return tickUntil([&] { return state() == 19 && !anyChanged() && !core.seq.OpRunning(); },
                         4000);
    }

    // The radio holds what the program's image holds, and every console value is its byte.
    void expectAgreement(const char* when) {
        SCOPED_TRACE(when);
        for (int32_t adr : AdjustedAddresses()) {
            EXPECT_EQ(radio.imageByte(adr), core.radio.eepImage.ReadByte(adr)) << "address " << adr;
        }
        for (int16_t i = 0; i < console.ListCount(); ++i) {
            const int32_t adr = console.EeAdr(i);
            if (adr < 0) continue;
            int v = core.radio.eepImage.ReadByte(adr);
            if (console.EeDataSigned(i) && v >= 128) v -= 256;
            v = std::clamp(v, static_cast<int>(console.Min(i)), static_cast<int>(console.Max(i)));
            EXPECT_EQ(console.Value(i), v) << console.Title(i);
        }
    }

    // The device goes away for a while; the radio notices its line is dead.
    void cutLine() {
        ++cuts;
        radio.lineCut(peer.nowMs());
        port.failOpen("No such file or directory");
        port.loseDevice("Input/output error");
        for (int i = random(10); i >= 0; --i)
            tick();
        port.failOpen("");
    }

    // Every message so far must be about the lost line (a stopped procedure's trial values
    // going back is told on the status line); then the technician connects again.
    void reconnectIfNeeded() {
        for (; seenMessages < messages.size(); ++seenMessages) {
            const std::string& m = messages[seenMessages];
            EXPECT_EQ(m.rfind("Cannot access COM 1.", 0), 0u) << m;
        }
        if (state() != 0) return;
        ASSERT_TRUE(connect()) << "connect after a cut";
        ++reconnects;
        expectAgreement("after a reconnect");
    }

    void step() {
        const int r = random(100);
        if (r < 55) {
            if (!rig.RigVelkaProp_EditEnabled()) return;
            const auto item = static_cast<int16_t>(random(console.ListCount()));
            const int16_t size = random(4) == 0 ? 5 : 1;  // Shift steps by 5
            console.UpDown(item, random(2) == 0 ? size : static_cast<int16_t>(-size));
        } else if (r < 62) {
            if (rig.RigVelkaProp_EditEnabled())
                enter(static_cast<int16_t>(random(console.ListCount())));
        } else if (r < 67) {
            rig.RigOpFunc_ClickCmd00(1);  // Reload (F5)
        } else if (r < 71) {
            rig.RigOpFunc_ClickCmd00(2);  // Disp para, and back
        } else if (r < 75) {
            core.ComAutoRelease(static_cast<int16_t>(random(6)));
        } else if (r < 76 && cuts < 8) {
            cutLine();
        }
        for (int i = random(6); i >= 0; --i)
            tick();
    }

    std::size_t seenMessages = 0;
    int cuts = 0;
    int reconnects = 0;

  private:
    std::mt19937 rng_;
};

TEST(SoakTest, RandomStepsAndLineCutsLoseNothing) {
    // CALVEX_SOAK_SEED replays one run.
    std::vector<uint32_t> seeds = {1, 2, 3, 4, 5};
    if (const char* s = std::getenv("CALVEX_SOAK_SEED")) {
        seeds = {static_cast<uint32_t>(std::strtoul(s, nullptr, 10))};
    }
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (CALVEX_SOAK_SEED=" + std::to_string(seed) +
                     " replays it)");
        Soak b(seed);
        ASSERT_TRUE(b.connect());
        for (int n = 0; n < 5000 && !::testing::Test::HasFatalFailure(); ++n) {
            b.step();
            b.reconnectIfNeeded();
        }
        // The last word: stop whatever runs, let everything go out, compare.
        if (b.rig.RigVelkaProp_DispPara()) b.rig.RigOpFunc_ClickCmd00(2);
        b.rig.RigOpFunc_ClickCmd00(1);
        b.reconnectIfNeeded();
        ASSERT_TRUE(b.settle());
        b.reconnectIfNeeded();
        ASSERT_TRUE(b.settle());
        b.expectAgreement("at the end");
        EXPECT_GT(b.cuts, 0);
        EXPECT_GT(b.adjustments.size(), 100u);
    }
}

// On a line like a real one (every byte its wire time, a USB adapter with its own queue and
// its latency, a radio that takes a moment to change its rate), with the cable's echo and
// without: Connect after Connect with live readings on, and restore after restore, all succeed.
struct LineKind {
    const char* name;
    bool adapter;  // a USB adapter; else a plain UART, handing over each byte as it comes
    bool echo;
};

void PrintTo(const LineKind& l, std::ostream* os) {
    *os << l.name;
}

class RealLine : public FlowBench, public ::testing::TestWithParam<LineKind> {
  protected:
    RealLine() {
        radio.pacedInput(true);
        radio.adapter(GetParam().adapter);
        radio.echo(GetParam().echo);
        // What arrives is taken in every millisecond, as the port's receive event does, so that
        // steps run between ticks too.
        pollsPerTick = 50;
        core.onNotice([this](const Notice& n) {
            if (auto r = RestoreResultOf(n)) restores.push_back(*r);
        });
        // Whenever the port is closed or set to another rate, every frame written since the
        // last such change has crossed the wire whole and, on a cable that echoes, its echo is
        // in: nothing was cut. Connect pressed cuts what was under way, as any reset does.
        tap.onWire = [this](char direction, const std::string& bytes) {
            if (direction == '>') {
                framesSent += std::count(bytes.begin(), bytes.end(), kEndOfFrame);
                return;
            }
            for (const char c : bytes) {
                received += c;
                if (c != kEndOfFrame) continue;
                if (received.find(kOwnFrameStart) != std::string::npos) ++echoesIn;
                received.clear();
            }
        };
        onHeard = [this](const std::string&) { ++framesHeard; };
        tap.onPortChanged = [this] {
            if (pressingConnect) {
                // What was in flight may still cross, or be lost with the reset.
                framesSent = echoesIn = framesHeard;
                return;
            }
            ++portChanges;
            if (framesHeard < framesSent || (GetParam().echo && echoesIn < framesSent)) {
                ++cutChanges;
            }
        };
    }
    // Connect pressed at this moment, then run to its end.
    bool pressConnect() {
        pressingConnect = true;
        rig.RigOpFunc_ClickCmd00(0);
        pressingConnect = false;
        return tickUntil([&] { return state() == 19 && !anyChanged(); });
    }
    std::string said() const { return messages.empty() ? "" : messages.back(); }
    std::vector<RestoreResult> restores;

    static constexpr char kEndOfFrame = '\xFD';
    inline static const std::string kOwnFrameStart{"\xFE\xFE\xEE\xEF"};
    std::string received;
    long framesSent = 0, framesHeard = 0, echoesIn = 0;
    bool pressingConnect = false;
    int portChanges = 0, cutChanges = 0;
};

TEST_P(RealLine, EveryConnectAndEveryRestoreSucceeds) {
    constexpr int kConnects = 40;
    std::mt19937 rng(7);
    ASSERT_TRUE(connect()) << said();
    rig.RigOpFunc_LiveReadings(true);
    for (int n = 1; n < kConnects; ++n) {
        // Connect pressed at any moment of the live rounds.
        for (int i = static_cast<int>(rng() % 30); i > 0; --i)
            tick();
        ASSERT_TRUE(pressConnect()) << "Connect " << n << ": " << said();
        ASSERT_TRUE(messages.empty()) << "Connect " << n << ": " << said();
    }
    EXPECT_GT(adjustmentsOf(3), 12 * kConnects) << "live rounds ran between";

    constexpr int kRestores = 3;
    const std::string backup = core.backups.List()->back().name;
    const std::string asRead = radio.image();
    for (int n = 0; n < kRestores; ++n) {
        console.UpDown(kPowerHi, +1);
        ASSERT_TRUE(tickUntil([&] { return radio.image() != asRead; }));
        ASSERT_TRUE(core.StartRestore(backup));
        ASSERT_TRUE(tickUntil([&] { return restores.size() == static_cast<std::size_t>(n + 1); }));
        ASSERT_EQ(restores.back().outcome, RestoreResult::Outcome::Restored)
            << restores.back().text;
        EXPECT_TRUE(SameImage(radio.image(), asRead));
        ASSERT_TRUE(pressConnect()) << said();
    }
    EXPECT_TRUE(messages.empty()) << said();
    EXPECT_GT(portChanges, 2 * (kConnects + kRestores));
    EXPECT_EQ(cutChanges, 0) << "of " << portChanges << " closes and changes of rate";
}

INSTANTIATE_TEST_SUITE_P(Soak, RealLine,
                         ::testing::Values(LineKind{"AdapterEcho", true, true},
                                           LineKind{"AdapterNoEcho", true, false},
                                           LineKind{"UartEcho", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace calvex

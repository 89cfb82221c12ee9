/*
 * Drives the Velka rig's console events on the fixture's simulated radio and console. Each item's
 * line is drawn from channel records written into the radio's image and from procedure state set
 * through Access. A channel send is queued, and it counts only once its frame goes out. Enter
 * starts, confirms or leaves alone the guided procedures, depending on the step they are at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/RigVelkaFixture.h"

namespace calvex {
namespace {

using testing::RigVelkaFixture;

constexpr int16_t kChNo = Index(VelkaItem::ChNo);
constexpr int16_t kBpfAll = Index(VelkaItem::BpfAll);
constexpr int16_t kBpfT1 = Index(VelkaItem::BpfT1);
constexpr int16_t kBpfT2 = Index(VelkaItem::BpfT2);
constexpr int16_t kTxf = Index(VelkaItem::Txf);

class RigEvents : public RigVelkaFixture {
  protected:
    // Stores hz big-endian in four bytes from adr: 150000000 (0x08F0D180) becomes 08 F0 D1 80.
    void writeFreq(int32_t adr, uint32_t hz) {
        for (int k = 3; k >= 0; --k) {
            radio.eepImage.WriteByte(adr++, static_cast<uint8_t>(hz >> (8 * k)));
        }
    }
    // Channel ch with its RX and TX words (top bit: inhibit), power byte and mode byte.
    void channel(int16_t ch, uint32_t rx, uint32_t tx, uint8_t power, uint8_t mode) {
        // Channel records are 24 bytes apiece from 606, so channel 3 starts at 678; RX sits at +0,
        // TX at +4, power at +12 and mode at +15.
        const int32_t base = 606 + 24 * ch;
        writeFreq(base, rx);
        writeFreq(base + 4, tx);
        radio.eepImage.WriteByte(base + 12, power);
        radio.eepImage.WriteByte(base + 15, mode);
    }
    // Shows list entry v on the channel item.
    std::string channelLine(int16_t v) {
        // Entry 8 is the last of the nine-entry channel list, so the maximum is set to it before
        // the value.
        console.Max(kChNo, 8);
        console.Value(kChNo, v);
        console.Disp(kChNo);
        return window.console.lines[kChNo];
    }
    std::string line(int16_t i) {
        console.Disp(i);
        return window.console.lines[static_cast<std::size_t>(i)];
    }
};

TEST_F(RigEvents, ChannelLine) {
    const uint32_t inhibit = 0x80000000u;
    struct Case {
        int16_t ch;
        uint32_t rx, tx;
        uint8_t power, mode;
        const char* expected;
    } cases[] = {
        {0, 150000000, 150000000, 0x03, 0x00,
         "    CH No.: 01 RX = 150.000000, TX =   <-        RF Power: High  Mode: Wide"},
        {1, 150000000, 155012500, 0x02, 0x80,
         "    CH No.: 02 RX = 150.000000, TX = 155.012500  RF Power: Low2  Mode: Narrow"},
        {8, inhibit, 146520000, 0x00, 0x00,
         "    CH No.: 09 RX = Inhibit   , TX = 146.520000  RF Power: Low1  Mode: Wide"},
        {9, inhibit, inhibit, 0x01, 0x00,
         "    CH No.: 10 RX = Inhibit   , TX = Inhibit     RF Power: Low1  Mode: Wide"},
        {2, 446006250, inhibit | 5, 0x03, 0x00,
         "    CH No.: 03 RX = 446.006250, TX = Inhibit     RF Power: High  Mode: Wide"},
    };
    // The cases show the channel numbered from one and a TX equal to the RX drawn as an arrow. The
    // top bit alone marks a word inhibited, so inhibit | 5 still reads Inhibit. Mode 0x80 shows as
    // Narrow, and power 0x00 and 0x01 both show as Low1.
    for (const auto& c : cases) {
        channel(c.ch, c.rx, c.tx, c.power, c.mode);
        // The list entry names the channel, so the line shows c.ch + 1, whatever the entry's
        // position.
        Access::chList(rig)[4] = c.ch;
        EXPECT_EQ(channelLine(4), c.expected);
    }
}

TEST_F(RigEvents, ChannelSendUsesTheListAndNumbersFromOne) {
    // Entry 2 of the list is channel 5, which goes out as 003036, carrying 06, the channel
    // numbered from one; later, channel 2 goes out carrying 03.
    Access::chList(rig) = {0, 2, 5, 0, 0, 0, 0, 0, 0};
    console.Max(kChNo, 2);
    console.Value(kChNo, 2);
    seq.sentNoAnswer.clear();
    console.SendE8(kChNo);
    EXPECT_TRUE(seq.sentNoAnswer.empty()) << "queued for the task";
    EXPECT_EQ(Access::curChannel(rig), 0) << "not on the channel before it is sent";
    Access::sendQueued(rig);
    EXPECT_EQ(seq.sentNoAnswer, std::vector<std::string>{"003036"});
    EXPECT_EQ(Access::curChannel(rig), 5);

    console.Value(kChNo, 1);
    Access::chList(rig)[1] = 2;
    seq.sentNoAnswer.clear();
    console.SendE8(kChNo);
    seq.framesSent = 0;  // never reached the line
    Access::sendQueued(rig);
    EXPECT_EQ(seq.sentNoAnswer, std::vector<std::string>{"003033"});
    // With the frame counted as not sent, the current channel stays at 5.
    EXPECT_EQ(Access::curChannel(rig), 5);
    console.SendE8(kChNo);
    // Without the override the send counts, and the current channel follows the list to 2.
    seq.framesSent.reset();
    Access::sendQueued(rig);
    EXPECT_EQ(Access::curChannel(rig), 2);
}

TEST_F(RigEvents, TxfLine) {
    channel(3, 150000000, 150000000, 0x03, 0x00);
    Access::curChannel(rig) = 3;
    console.Value(kTxf, 128);
    EXPECT_EQ(line(kTxf), "       TXF: [Enter] to Start");

    // At step 3 the line shows the setting with a 20-mark bar: 128 fills ten marks and 5 fills
    // none. The second phase shows a frequency 1.5 kHz above the channel's TX.
    Access::setProcStep(rig, 3);
    EXPECT_EQ(line(kTxf),
              "       TXF: 1st TX Freq = 150.000000MHz, Setting = 128 [##########----------]");
    Access::txfSecondPhase(rig) = true;
    console.Value(kTxf, 5);
    EXPECT_EQ(line(kTxf),
              "       TXF: 2nd TX Freq = 150.001500MHz, Setting =   5 [--------------------]");
    channel(3, 150000000, 0x80000000u, 0x03, 0x00);
    EXPECT_EQ(line(kTxf),
              "       TXF: 2nd TX Freq = Inhibit, Setting =   5 [--------------------]");
}

TEST_F(RigEvents, FilterLines) {
    EXPECT_EQ(line(kBpfAll), "   BPF ALL: [Enter] to Sweep");
    EXPECT_EQ(line(kBpfT1), "    BPF T1:   0 [##########----------] [Enter] to Sweep");

    // During the sweep only the filters flagged in bpfSweep say Sweeping, and BPF ALL says it
    // unless a single filter's item started the sweep.
    Access::setProcStep(rig, 12);
    Access::bpfSweep(rig) = {false, true, false};
    EXPECT_EQ(line(kBpfAll), "   BPF ALL: Sweeping");
    EXPECT_EQ(line(kBpfT1), "    BPF T1:   0 [##########----------]");
    EXPECT_EQ(line(kBpfT2), "    BPF T2:   0 [##########----------] Sweeping");

    Access::bpfStartedBy(rig) = kBpfT2;  // a single-filter sweep
    EXPECT_EQ(line(kBpfAll), "   BPF ALL: [Enter] to Sweep");
}

TEST_F(RigEvents, RssiAndUnknownDisplayEvents) {
    int16_t index = kTxf;
    EXPECT_EQ(rig.ConsEv_Disp(console, index, 4, 0), "       TXF: [Enter] to Start");
    Access::setProcStep(rig, 7);
    EXPECT_EQ(rig.ConsEv_Disp(console, index, 4, 0), "       TXF: RSSI S3 Level ");
    Access::rssiS1Phase(rig) = true;
    EXPECT_EQ(rig.ConsEv_Disp(console, index, 4, 0), "       TXF: RSSI S1 Level ");
    EXPECT_EQ(rig.ConsEv_Disp(console, index, 5, 0), "???");
    EXPECT_EQ(rig.ConsEv_Disp(console, index, -1, 0), "???");
}

TEST_F(RigEvents, EnterStartsOrConfirmsTheProcedures) {
    struct Case {
        int16_t stepBefore;
        int16_t index;
        int16_t eventNo;
        int16_t stepAfter;
        bool confirmed;             // the running procedure was confirmed
        std::array<bool, 3> sweep;  // the filters a sweep afterwards sweeps
    } cases[] = {
        {0, kTxf, 0, 1, false, {}},
        {4, kTxf, 0, 4, true, {}},    // confirms
        {10, kTxf, 0, 1, false, {}},  // ends the sweep
        {0, kTxf, 1, 6, false, {}},
        {7, kTxf, 1, 7, true, {}},
        {0, kBpfT1, 2, 9, false, {true, false, false}},
        {0, kBpfT2, 3, 9, false, {false, true, false}},
        {3, kBpfAll, 4, 9, false, {true, true, false}},
        {11, kBpfT2, 3, 11, false, {true, true, false}},  // sweep running: ignored
        {2, kTxf, 7, 2, false, {}},                       // no such event
    };
    const auto inRange = [](int16_t step, int16_t first, int16_t last) {
        return step >= first && step <= last;
    };
    // The cases share one rig and run in order: the ignored Enter at step 11 expects the filters
    // left by the BPF ALL case before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.stepBefore << " event " << c.eventNo);
        Access::setProcStep(rig, c.stepBefore);
        // A procedure already in its second phase: one started afresh begins at the first.
        if (inRange(c.stepBefore, 1, 5)) {
            Access::txfSecondPhase(rig) = true;
            Access::txfWriteAll(rig) = true;
        }
        if (inRange(c.stepBefore, 6, 8)) Access::rssiS1Phase(rig) = true;
        int16_t index = c.index;
        rig.ConsEv_Enter(console, index, c.eventNo, 0);
        ASSERT_EQ(Access::procStep(rig), c.stepAfter);
        // A changed step means a fresh start, which must clear the phase flags; a kept step means
        // a confirmation or an ignored Enter, which leaves the flags as set.
        const bool started = c.stepAfter != c.stepBefore;
        // Steps 1 to 5 belong to TXF, 6 to 8 to the RSSI procedure, and any other step here to a
        // filter sweep.
        if (inRange(c.stepAfter, 1, 5)) {
            EXPECT_EQ(Access::txfNext(rig), c.confirmed);
            EXPECT_EQ(Access::txfSecondPhase(rig), !started);
            EXPECT_EQ(Access::txfWriteAll(rig), !started);
        } else if (inRange(c.stepAfter, 6, 8)) {
            EXPECT_EQ(Access::rssiNext(rig), c.confirmed);
            EXPECT_EQ(Access::rssiS1Phase(rig), !started);
        } else {
            EXPECT_EQ(Access::bpfSweep(rig), c.sweep);
            const auto* sweep = rig.RunningProcedure<BpfSweepOperation>();
            ASSERT_NE(sweep, nullptr);
            EXPECT_EQ(sweep->all(), c.sweep[0] && c.sweep[1]);
            // Only a fresh start sets who started the sweep; an ignored Enter keeps the earlier
            // one.
            if (started) {
                EXPECT_EQ(sweep->startedBy(), c.index);
            }
        }
    }
}

TEST_F(RigEvents, EnterOnBpfAllThroughTheConsole) {
    // Pushes, clears the flag and executes in the task's order; the sweep then starts at step 9
    // and every filter line says Sweeping.
    console.EnterPushed(kBpfAll);
    console.flgEnterOn(kBpfAll, false);  // the task clears the flag before executing
    console.EnterExec(kBpfAll);
    EXPECT_EQ(Access::procStep(rig), 9);
    EXPECT_EQ(window.console.lines[kBpfAll], "   BPF ALL: Sweeping");
    EXPECT_EQ(line(kBpfT1), "    BPF T1:   0 [##########----------] Sweeping");
    EXPECT_EQ(line(kBpfT2), "    BPF T2:   0 [##########----------] Sweeping");
}

}  // namespace
}  // namespace calvex

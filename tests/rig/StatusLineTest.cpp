// The status line through each procedure: its step, what to do next, then how it ended.
#include <gtest/gtest.h>

#include <string>

#include "rig/FlowBench.h"

namespace calvex {
namespace {

using testing::FlowBench;

// True when part occurs anywhere in line. The tests check each phase only by the pieces of wording
// that matter, not by the whole line.
bool Says(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

TEST(StatusLine, TxfSaysWhatToDoInEachPhaseThenWhatItWrote) {
    FlowBench b;
    ASSERT_TRUE(b.connect());
    EXPECT_EQ(b.core.StatusLine(), "");
    b.enter(FlowBench::kTxf);
    // Waits for step 3 or 5 of the running procedure before reading the first-phase line;
    // tickUntil returns false if neither comes.
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() == 3 || b.procStep() == 5; }));
    const std::string first = b.core.StatusLine();
    EXPECT_TRUE(Says(first, "TXF 1st setting ")) << first;
    EXPECT_TRUE(Says(first, "key the transmitter into the dummy load")) << first;
    EXPECT_TRUE(Says(first, "Enter")) << first;
    b.console.Value(FlowBench::kTxf, 120);
    // This wait is left unchecked, so if the number never appears the next expectation is the one
    // that reports it.
    b.tickUntil([&] { return Says(b.core.StatusLine(), "setting 120:"); });
    EXPECT_TRUE(Says(b.core.StatusLine(), "TXF 1st setting 120:")) << b.core.StatusLine();

    b.enter(FlowBench::kTxf);
    // The second Enter has to move the procedure into its second phase and bring it back to step 3
    // or 5; both are required, so a first-phase line is never read here by mistake.
    ASSERT_TRUE(b.tickUntil([&] {
        return FlowBench::Access::txfSecondPhase(b.rig) && (b.procStep() == 3 || b.procStep() == 5);
    }));
    EXPECT_TRUE(Says(b.core.StatusLine(), "TXF 2nd setting 142: ")) << b.core.StatusLine();
    EXPECT_TRUE(Says(b.core.StatusLine(), "10 ppm above")) << b.core.StatusLine();
    b.enter(FlowBench::kTxf);
    bool writing = false;
    // The writing line shows only on some ticks before the procedure returns to step 0, so it is
    // latched in writing instead of being read once at the end.
    ASSERT_TRUE(b.tickUntil([&] {
        writing = writing || Says(b.core.StatusLine(), "TXF: writing the table, position ");
        return b.procStep() == 0;
    }));
    EXPECT_TRUE(writing);
    const std::string end = b.core.StatusLine();
    // rfind with position 0 matches only at the start, so this is a prefix test on the finished
    // line.
    EXPECT_EQ(end.rfind("TXF finished: setting 120 at the channel frequency, 142 10 ppm above, "
                        "temperature area ",
                        0),
              0u)
        << end;
    EXPECT_TRUE(Says(end, "table written")) << end;
    // The temperature the table was computed at.
    EXPECT_TRUE(Says(end, " (TEMPS ") && Says(end, " \u00B0C), table written")) << end;
    // The note stays until the next key.
    for (int i = 0; i < 40; ++i)
        b.tick();
    // Forty idle ticks must leave the finished note unchanged; the key press on the next line
    // clears it.
    EXPECT_EQ(b.core.StatusLine(), end);
    b.core.StepItem(FlowBench::kPowerHi, 1);
    EXPECT_EQ(b.core.StatusLine(), "");
}

TEST(StatusLine, ASweepShowsItsProgressAndTheSettingChosen) {
    FlowBench b;
    ASSERT_TRUE(b.connect());
    b.enter(FlowBench::kBpfT1);
    ASSERT_TRUE(b.tickUntil([&] { return Says(b.core.StatusLine(), "BPF T1: sweeping, "); }));
    const std::string progress = b.core.StatusLine();
    // The progress line names the total, the item's console maximum.
    EXPECT_TRUE(Says(progress, " of " + std::to_string(b.console.Max(FlowBench::kBpfT1))))
        << progress;
    // A whole sweep takes far more ticks than the default limit, so 20000 are allowed.
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() == 0; }, 20000));
    EXPECT_EQ(b.core.StatusLine(),
              "BPF finished: BPF T1 set to " + std::to_string(b.console.Value(FlowBench::kBpfT1)));
}

TEST(StatusLine, AStopSaysSoAndWhileTheTrialValuesGoBack) {
    FlowBench b;
    ASSERT_TRUE(b.connect());
    b.enter(FlowBench::kBpfT2);
    ASSERT_TRUE(b.tickUntil([&] { return Says(b.core.StatusLine(), "BPF T2: sweeping, "); }));
    b.core.rig.RigOpFunc_StopProcedure();
    // The put-back wording is already there right after the stop, before any tick.
    EXPECT_EQ(b.core.StatusLine(), "Putting back the values the BPF procedure tried");
    ASSERT_TRUE(b.tickUntil([&] { return !b.core.rig.RigVelkaProp_PuttingBack(); }));
    // Told there, not in a box.
    EXPECT_EQ(b.core.StatusLine(),
              "BPF stopped before its end; the values it tried have been put back: the transceiver "
              "holds what it held before.");
    // The streamed messages[0] is evaluated only when the expectation fails, that is, when at
    // least one message exists.
    EXPECT_TRUE(b.messages.empty()) << b.messages[0];
}

}  // namespace
}  // namespace calvex

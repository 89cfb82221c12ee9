// Taking changes back against the simulated transceiver: Undo and the put-backs as found go out
// as key presses do, and the radio ends up holding what it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/FlowBench.h"

namespace calvex {
namespace {

using testing::FlowBench;

class TakeBack : public FlowBench, public ::testing::Test {
  protected:
    // Every change has reached the radio.
    bool sent() {
        return tickUntil([&] { return state() == 19 && !anyChanged() && !core.seq.OpRunning(); });
    }
    int held(int16_t item) {
        return static_cast<uint8_t>(
            radio.image().at(static_cast<std::size_t>(console.EeAdr(item))));
    }
};

TEST_F(TakeBack, UndoAndPutBackAsFoundGoOutAsKeyPressesDo) {
    ASSERT_TRUE(connect());
    const std::string found = radio.image();
    const int16_t power = console.Value(kPowerHi);
    for (int i = 0; i < 3; ++i)
        core.StepItem(kPowerHi, +1);
    ASSERT_TRUE(sent());
    EXPECT_EQ(held(kPowerHi), power + 3);
    EXPECT_EQ(core.ChangedItems(), std::vector<int16_t>{kPowerHi});

    ASSERT_TRUE(core.Undo(kPowerHi));
    ASSERT_TRUE(sent());
    EXPECT_EQ(held(kPowerHi), power + 2);
    EXPECT_EQ(adjustments.back(), std::make_pair(5, power + 2));

    ASSERT_TRUE(core.PutBackAsFound(kPowerHi));
    ASSERT_TRUE(sent());
    EXPECT_EQ(held(kPowerHi), power);
    EXPECT_TRUE(core.ChangedItems().empty());
    EXPECT_FALSE(core.PutBackAsFound(kPowerHi)) << "as found already";
    ASSERT_TRUE(core.Undo(kPowerHi)) << "a put-back can be undone";
    ASSERT_TRUE(sent());
    EXPECT_EQ(held(kPowerHi), power + 2);

    // Every item, a wide level with its narrow one among them: the radio's memory as found.
    core.StepItem(kBalW, -4);
    core.StepItem(kBalRatio, -9);
    core.StepItem(kPowerHi, +5);
    ASSERT_TRUE(sent());
    ASSERT_NE(radio.image(), found);
    EXPECT_EQ(core.PutBackEveryItemAsFound(), 3);
    ASSERT_TRUE(sent());
    EXPECT_EQ(radio.image(), found);
    EXPECT_TRUE(core.ChangedItems().empty());
}

// After Connect again in the same visit the narrow levels the radio holds are no longer the
// found ones; a wide level and ratio back as found still send the narrow level as found.
TEST_F(TakeBack, EveryItemAsFoundAfterConnectAgain) {
    // A narrow level no ratio carries: above its wide level.
    std::string memory = radio.image();
    const auto narrowAdr = static_cast<std::size_t>(RowOf(VelkaItem::BalRatio).narrowAdr);
    const auto wideAdr = static_cast<std::size_t>(RowOf(VelkaItem::BalW).eeAdr);
    memory[narrowAdr] = static_cast<char>(static_cast<uint8_t>(memory[wideAdr]) + 7);
    radio.image(memory);
    ASSERT_TRUE(connect());
    const std::string found = radio.image();
    core.StepItem(kBalW, -4);
    core.StepItem(kBalRatio, -9);
    ASSERT_TRUE(sent());
    core.Click(0);
    ASSERT_TRUE(connect());
    ASSERT_NE(radio.image(), found);
    EXPECT_EQ(core.PutBackEveryItemAsFound(), 2);
    ASSERT_TRUE(sent());
    EXPECT_EQ(radio.image(), found);
}

TEST_F(TakeBack, NothingIsTakenBackWhileAProcedureRunsOrUnconnected) {
    EXPECT_FALSE(core.TakeBackAllowed()) << "no verified read";
    ASSERT_TRUE(connect());
    core.StepItem(kPowerHi, +1);
    ASSERT_TRUE(sent());
    enter(kTxf);
    ASSERT_TRUE(tickUntil([&] { return procStep() != 0; }));
    EXPECT_FALSE(core.TakeBackAllowed());
    EXPECT_FALSE(core.CanUndo(kPowerHi));
    EXPECT_FALSE(core.Undo(kPowerHi));
    EXPECT_FALSE(core.PutBackAsFound(kPowerHi));
    EXPECT_EQ(core.PutBackEveryItemAsFound(), 0);
    const int heardBefore = static_cast<int>(adjustments.size());
    for (int i = 0; i < 5; ++i)
        tick();
    for (std::size_t k = static_cast<std::size_t>(heardBefore); k < adjustments.size(); ++k)
        EXPECT_NE(adjustments[k].first, 5) << "nothing of Power(Hi) went out";
}

}  // namespace
}  // namespace calvex

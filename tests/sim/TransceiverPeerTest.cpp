/*
 * Checks the peer that joins the simulated radio to the program's serial line. fromComputer hands
 * bytes in together with the baud rate they were sent at. toComputer returns whatever has come
 * back by the fake tick source's current time. portChanged drops what an adapter had not yet
 * passed on. The tests cover the tick counter wrapping, a computer at the wrong rate, and a port
 * change in the middle of a frame.
 */
#include "model/TransceiverPeer.h"

#include <gtest/gtest.h>

#include <limits>

#include "link/FakeTickSource.h"
#include "sim/SimFrames.h"

using namespace simtest;

namespace {

// The in-process line, driven by the program's (fake) tick source, across the tick's wrap.
TEST(TransceiverPeer, AnswersOnTheFakeClockAcrossTheTickWrap) {
    // Starting 20 ms below the int32 maximum makes the 40 ms advance wrap the tick counter. nowMs
    // still reads 40 because the peer counts from the tick it started at, so the answer still
    // comes due.
    calvex::testing::FakeTickSource ticks(std::numeric_limits<int32_t>::max() - 20);
    velka::Transceiver radio;
    velka::TransceiverPeer peer(radio, ticks);

    peer.fromComputer(identify(), 9600);
    // Right after sending, only the cable's echo is back; the answer still needs its turnaround
    // and wire time.
    EXPECT_EQ(peer.toComputer(), identify()) << "only the echo so far";
    ticks.advance(40);
    EXPECT_EQ(peer.nowMs(), 40);
    std::string out = peer.toComputer();
    ticks.advance(30);
    out += peer.toComputer();
    const auto frames = radioFrames(out);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(at(frames[0], 3), 0xE1);
}

// Sent at 38400 while the radio listens at 9600, the frame is never heard, so even 500 ms later
// only the echo returns.
TEST(TransceiverPeer, HearsOnlyAtTheRadiosRate) {
    calvex::testing::FakeTickSource ticks;
    velka::Transceiver radio;
    velka::TransceiverPeer peer(radio, ticks);
    peer.fromComputer(identify(), 38400);
    ticks.advance(500);
    EXPECT_EQ(peer.toComputer(), identify());
}

// The program closes its port 5 ms into a 13-byte adjustment (1.04 ms a byte at 9600).
TEST(TransceiverPeer, PortChangedLosesWhatTheAdapterHadNotSent) {
    // With the adapter, the 4 bytes that crossed in the first 5 ms (1.04 ms each) are echoed and
    // the rest is lost, so byte 79 keeps 210. Paced alone, the whole frame still crosses and the
    // adjustment lands.
    for (const bool adapter : {false, true}) {
        SCOPED_TRACE(adapter ? "adapter" : "paced only");
        calvex::testing::FakeTickSource ticks;
        velka::Transceiver radio;
        radio.pacedInput(true);
        radio.adapter(adapter);
        velka::TransceiverPeer peer(radio, ticks);
        const std::string frame = adjust(5, 0xC8);
        peer.fromComputer(frame, 9600);
        ticks.advance(5);
        peer.portChanged();
        ticks.advance(100);
        EXPECT_EQ(peer.toComputer(), adapter ? frame.substr(0, 4) : frame);
        EXPECT_EQ(radio.imageByte(79), adapter ? 210 : 0xC8);
    }
}

}  // namespace

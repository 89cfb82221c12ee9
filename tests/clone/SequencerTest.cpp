/*
 * Drives the clone sequencer through a simulated bench and checks the bytes on the line, the baud
 * rates, the port state and the messages shown. Each test builds a fresh CloneBench, starts an
 * operation on its sequencer, then advances it with tick or runUntilIdle while the scripted
 * transceiver records every write and frame it receives. The tests cover identification, full
 * clone read and write, E8 command frames with and without answers, automatic port release, and
 * binding to one radio's identity. Parameterised suites cover failure messages, line changes that
 * undo a confirmed identity, and devices lost at each step. Later tests also depend on a tick
 * being 50 ms of bench time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "clone/CloneBench.h"

namespace calvex {
namespace {

using testing::CloneBench;
using testing::Lines;
using testing::ScriptedTransceiver;

// Turns a hex text into raw bytes so expectations can be written as readable hex.
std::string Hex(const std::string& text) {
    return HexStrToByteStr(text);
}
// A run of n 0xFE bytes; the clone read writes such runs as its preambles, for example 39 at 38400
// baud and 11 at 9600.
std::string Fe(std::size_t n) {
    return std::string(n, '\xFE');
}

// The exact message expected when the transceiver stays silent; tests compare it line for line.
const std::string kNoAnswer =
    Lines({"No answer from transceiver.", "", "Check the following:", "- The COM port settings.",
           "- Cloning cable connections.", "- Transceiver power is ON."});

// Identification alone: the frame goes out at 9600 baud during start, and the answer fills ansInfo
// plus the two name fields.
TEST(Sequencer, IdentifiesTheTransceiver) {
    CloneBench b;
    b.seq.Operation(clsCmcCln3Sequence::kOpIdentify);
    b.seq.start();
    EXPECT_TRUE(b.seq.OpRunning());  // the first frame went out within start
    ASSERT_EQ(b.peer.writes.size(), 1u);
    EXPECT_EQ(b.peer.writes[0].bytes, Hex("FEFEEEEFE026010000FD"));
    EXPECT_EQ(b.peer.writes[0].baud, 9600);
    ASSERT_TRUE(b.runUntilIdle());
    // The whole identity answer is kept unchanged, so it can later be passed to bindIdentity and
    // compared.
    EXPECT_EQ(b.seq.ansInfo(), b.peer.identity());
    EXPECT_EQ(b.seq.ansNameM(), "2601");
    EXPECT_EQ(b.seq.ansNameS(), "0100");
    EXPECT_TRUE(b.messages.empty());
    // The port stays open after a successful operation unless a release time is set.
    EXPECT_TRUE(b.com.comOpen());
}

// A full read writes exactly five times: identify and rate switch at 9600, preamble and read
// request at 38400, then a closing preamble back at 9600.
TEST(Sequencer, WholeCloneReadByteForByte) {
    CloneBench b;
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_TRUE(b.messages.empty()) << b.messages.front();

    const auto& w = b.peer.writes;
    // Any extra write, such as a resend, would break this count.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].bytes, Hex("FEFEEEEFE026010000FD"));
    EXPECT_EQ(w[0].baud, 9600);
    EXPECT_EQ(w[1].bytes, Hex("FEFEEEEFE826010100013046FD"));
    EXPECT_EQ(w[1].baud, 9600);
    EXPECT_EQ(w[2].bytes, Fe(39));
    EXPECT_EQ(w[2].baud, 38400);
    EXPECT_EQ(w[3].bytes, Hex("FEFEEEEFE226010100FD"));
    EXPECT_EQ(w[3].baud, 38400);
    EXPECT_EQ(w[4].bytes, Fe(11));
    EXPECT_EQ(w[4].baud, 9600);

    // The opening settings tell the rate story: identify and switch, bulk, preamble back.
    EXPECT_EQ(b.port.openedWith(),
              (std::vector<std::string>{"9600,N,8,1", "38400,N,8,1", "9600,N,8,1"}));
    // 1664 bytes is the whole image: 104 blocks of 16, the same count the write test sends.
    EXPECT_EQ(b.radio.eepImage.ReadBlock(0, 1664), b.peer.memory.ReadBlock(0, 1664));
    // The last address written is 1663, one below the image size, so no block landed past the end.
    EXPECT_EQ(b.line.cln3D().lastEeAdr(), 1663);
    EXPECT_TRUE(b.com.comOpen());
    EXPECT_EQ(b.com.comBaud(), 9600);
    EXPECT_EQ(b.radio.radionameS(), "0100");
}

// When the transceiver reports a sub code it accepts, the read keeps going, stores that code as
// the radio's name and puts it in its read request.
TEST(Sequencer, CloneReadAdoptsAcceptedSubCode) {
    CloneBench b;
    b.peer.sub = std::string("\x02\x00", 2);
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(b.radio.radionameS(), "0200");
    // The read request carries the adopted code.
    EXPECT_EQ(b.peer.frames.back(), Hex("EEEFE226010200"));
}

// Fills the local image with a pattern that differs from byte to byte, so a misplaced or skipped
// block shows up in the final comparison.
TEST(Sequencer, WholeImageCloneWrite) {
    CloneBench b;
    for (int32_t a = 0; a < 1664; ++a)
        b.radio.eepImage.WriteByte(a, static_cast<uint8_t>(a ^ 0x5A));
    b.peer.memory.eeSize(1664);
    b.seq.easyCloneWrite();
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_TRUE(b.messages.empty()) << b.messages.front();

    const auto& f = b.peer.frames;
    // Expected frames: one identify, one write start, 104 data blocks of 16 bytes and one closing
    // frame.
    ASSERT_EQ(f.size(), 1u + 1u + 104u + 1u);
    EXPECT_EQ(f[0], Hex("EEEFE026010000"));
    EXPECT_EQ(f[1], Hex("EEEFE326010100"));
    for (int i = 0; i < 104; ++i) {
        // Each data block body is a 3-byte header plus 40 bytes of hex text, which begins with the
        // block's address.
        const std::string& body = f[static_cast<std::size_t>(2 + i)];
        ASSERT_EQ(body.size(), 3u + 40u);
        EXPECT_EQ(body.substr(0, 3), Hex("EEEFE4"));
        // The first four hex characters must give the address built from i >> 4 and i << 4; for
        // block 1 that is 0x0010, which is 16, the block size.
        EXPECT_EQ(HexStrToByteStr(body.substr(3, 4)), Hex(IntToHex2(static_cast<int16_t>(i >> 4)) +
                                                          IntToHex2(static_cast<int16_t>(i << 4))));
    }
    // The closing frame carries the driver's signature after its three header bytes.
    EXPECT_EQ(f.back(), Hex("EEEFE5") + clsCmcCln3Drv::signature());
    EXPECT_EQ(b.peer.badBlocks, std::vector<std::string>{});
    EXPECT_EQ(b.peer.memory.ReadBlock(0, 1664), b.radio.eepImage.ReadBlock(0, 1664));
    EXPECT_FALSE(b.line.cln3D().Running());
    EXPECT_EQ(b.line.cln3D().lastError(), DriverError::None);
}

// A no-answer E8 is sent at once and needs no tick to finish; the driver is already idle when the
// call returns.
TEST(Sequencer, E8WithoutAnswerEndsAtOnce) {
    CloneBench b;
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_EQ(b.peer.writes.size(), 1u);
    EXPECT_EQ(b.peer.writes[0].bytes, Hex("FEFEEEEFE8260101000B3146FD"));
    EXPECT_FALSE(b.line.cln3D().Running());
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_TRUE(b.messages.empty());
    // Running to idle sends nothing more: there is no resend and no identification afterwards.
    EXPECT_EQ(b.peer.writes.size(), 1u);
}

// With an answer requested, the driver stays busy until the reply comes, then keeps it in
// varLastE8Answer.
TEST(Sequencer, E8WithAnswerKeepsTheResult) {
    CloneBench b;
    b.seq.easySendE8ReqAnswer("0B3146");
    EXPECT_TRUE(b.line.cln3D().Running());
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(b.line.cln3D().varLastE8Answer(), Hex("260101000B3041"));
}

// With the peer never answering E8, the frame is sent once and resent twice, then the operation
// ends with the no-answer message and closes the port.
TEST(Sequencer, E8WithAnswerResendsThenGivesUp) {
    CloneBench b;
    b.peer.answerE8 = false;
    b.seq.easySendE8ReqAnswer("0B3146");
    int ticks = 0;
    while (b.seq.OpRunning() && ticks < 200) {
        b.tick();
        ++ticks;
    }
    EXPECT_EQ(b.peer.frames.size(), 3u);  // 1 + 2 resends
    // Each wait counts from the frame's echo, which the line brings back on the next tick.
    EXPECT_EQ(ticks, 3 * (1200 / 50 + 1));
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], kNoAnswer);
    EXPECT_FALSE(b.com.comOpen());
    EXPECT_FALSE(b.seq.OpRunning());
}

// The script answers every frame with an empty string, so the transceiver stays silent; the
// identify frame is still not resent.
TEST(Sequencer, IdentifyIsNotResent) {
    CloneBench b;
    b.peer.script = [](const std::string&) { return std::optional<std::string>(""); };
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_EQ(b.peer.frames.size(), 1u);
    EXPECT_EQ(b.messages, std::vector<std::string>{kNoAnswer});
}

// With a hold time of 3000 ms, the port closes by itself once that time has passed with no
// activity.
TEST(Sequencer, AutomaticPortRelease) {
    CloneBench b;
    b.seq.comHoldReload(3000);
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_TRUE(b.com.comOpen());
    int ticks = 0;
    while (b.com.comOpen() && ticks < 200) {
        b.tick();
        ++ticks;
    }
    // The last active pass restarted the count-down; 3000 ms later the port goes.
    EXPECT_GE(ticks * 50, 3000);
    EXPECT_LE(ticks * 50, 3100);
    EXPECT_TRUE(b.messages.empty());
}

// If the device is lost while the port waits for its release, the loss is reported as it happened,
// with a "Cannot access" message.
TEST(Sequencer, TheReleaseLeavesAPortThatClosedByItselfToItsReport) {
    CloneBench b;
    b.seq.comHoldReload(1000);
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_TRUE(b.com.comOpen());
    // The device goes away while the port waits for its release; the next tick comes after
    // the release time.
    b.port.loseDevice("Input/output error");
    // Moving the clock past the release time before the tick makes release and loss fall in the
    // same pass.
    b.clock.advance(1000);
    b.tick();
    EXPECT_EQ(b.messages,
              std::vector<std::string>{Lines(
                  {"Cannot access COM 1.", "", "Check the following:", "- The COM port settings.",
                   "- Cloning cable connections.", "- Transceiver power is ON."})});
}

// With no hold time set, 200 ticks (10 s) leave the port open.
TEST(Sequencer, PortStaysOpenWithReleaseOff) {
    CloneBench b;
    b.seq.easySendE8NoAnswer("0B3146");
    for (int i = 0; i < 200; ++i)
        b.tick();
    EXPECT_TRUE(b.com.comOpen());
}

// The radio on the cable after the port was released, and what reaches it of one adjustment.
struct BoundCase {
    // Used as the suffix of the test name.
    const char* name;
    // The serial the transceiver reports after the port was released and opened again.
    const char* serialOnTheLine;
    // True when the E8 frame should follow the new identification.
    bool adjusted;
};

class BoundIdentity : public ::testing::TestWithParam<BoundCase> {};

// Binds to the radio read at first, lets the port release, then sends an adjustment; reopening the
// port forces identification first, and a different serial stops the frame.
TEST_P(BoundIdentity, AfterAReleaseOnlyTheBoundRadioIsChanged) {
    CloneBench b;
    b.peer.serial = "AAAA1111";
    b.seq.comHoldReload(1000);
    b.seq.Operation(clsCmcCln3Sequence::kOpIdentify);
    b.seq.start();
    ASSERT_TRUE(b.runUntilIdle());
    // Binding uses the whole identity answer just received.
    b.seq.bindIdentity(b.seq.ansInfo());
    // Runs until the release time set above has closed the port.
    while (b.com.comOpen())
        b.tick();

    b.peer.serial = GetParam().serialOnTheLine;
    // Only frames after this point belong to the adjustment under test.
    const std::size_t before = b.peer.frames.size();
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_TRUE(b.runUntilIdle());
    std::vector<std::string> sent(b.peer.frames.begin() + static_cast<std::ptrdiff_t>(before),
                                  b.peer.frames.end());
    std::vector<std::string> expected = {Hex("EEEFE026010000")};
    if (GetParam().adjusted) {
        expected.push_back(Hex("EEEFE8260101000B3146"));
        EXPECT_TRUE(b.messages.empty());
    } else {
        ASSERT_EQ(b.messages.size(), 1u);
        EXPECT_EQ(b.messages[0],
                  Lines({"Another transceiver is on the cable.", "",
                         "The transceiver read at Connect has serial number "
                         "AAAA1111; the one answering now has serial number "
                         "BBBB2222. Nothing was sent to it.",
                         "", "Press Connect to read the transceiver on the cable."}));
        // The mismatch also closes the port, so the next action has to open it again.
        EXPECT_FALSE(b.com.comOpen());
    }
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Clone, BoundIdentity,
                         ::testing::Values(BoundCase{"SameUnit", "AAAA1111", true},
                                           BoundCase{"AnotherUnit", "BBBB2222", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// While the port stays open, the bound identity still holds, so the E8 goes out on its own with no
// identify in front of it.
TEST(Sequencer, WithThePortOpenABoundRadioIsNotIdentifiedAgain) {
    CloneBench b;
    b.seq.Operation(clsCmcCln3Sequence::kOpIdentify);
    b.seq.start();
    ASSERT_TRUE(b.runUntilIdle());
    b.seq.bindIdentity(b.seq.ansInfo());
    const std::size_t before = b.peer.frames.size();
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_EQ(b.peer.frames.size(), before + 1);
    EXPECT_EQ(b.peer.frames.back(), Hex("EEEFE8260101000B3146"));
}

// Binds to the default transceiver's identity while the one on the line reports another serial;
// the write stops after identifying, and the peer's memory stays as it was.
TEST(Sequencer, ACloneWriteGoesOnlyIntoTheBoundRadio) {
    CloneBench b;
    b.peer.memory.eeSize(1664);
    const std::string memory = b.peer.memory.ReadBlock(0, 1664);
    b.peer.serial = "BBBB2222";
    b.seq.bindIdentity(ScriptedTransceiver().identity());
    b.seq.easyCloneWrite();
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_EQ(b.peer.frames, std::vector<std::string>{Hex("EEEFE026010000")});
    ASSERT_EQ(b.messages.size(), 1u);
    // rfind at position 0 checks that the message begins with this sentence; the rest names
    // serials that this test does not pin down.
    EXPECT_EQ(b.messages[0].rfind("Another transceiver is on the cable.", 0), 0u);
    EXPECT_EQ(b.peer.memory.ReadBlock(0, 1664), memory);
}

// While an operation runs, every entry point returns 1 and sends nothing; the setter for Operation
// also leaves the running operation in place.
TEST(Sequencer, AStartWhileAnOperationRunsIsRefusedAndChangesNothing) {
    CloneBench b;
    b.peer.answerE8 = false;
    // The peer never answers E8, so this operation stays on the line through all its resends.
    ASSERT_EQ(b.seq.easySendE8ReqAnswer("0B3146"), 0);
    ASSERT_TRUE(b.seq.OpRunning());
    b.seq.Operation(clsCmcCln3Sequence::kOpIdentify);
    EXPECT_EQ(b.seq.Operation(), clsCmcCln3Sequence::kOpE8) << "not replaced under its feet";
    EXPECT_EQ(b.seq.start(), 1);
    EXPECT_EQ(b.seq.easySendE8NoAnswer("053030"), 1);
    EXPECT_EQ(b.seq.easySendE8Frames({"053030"}), 1);
    EXPECT_EQ(b.seq.easyConfirmIdentity(), 1);
    EXPECT_EQ(b.seq.easyCloneRead(), 1);
    EXPECT_EQ(b.seq.easyCloneWrite(), 1);
    EXPECT_EQ(b.peer.frames.size(), 1u);
    // The operation on the line goes on as it was: it waits for its answer, resends, gives up.
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], kNoAnswer);
    // Three copies of the first frame: the original and two resends, with nothing from the refused
    // calls mixed in.
    EXPECT_EQ(std::count(b.peer.frames.begin(), b.peer.frames.end(), Hex("EEEFE8260101000B3146")),
              3);
}

// Puts the driver itself to work on a frame sent directly, outside the sequencer, so it is busy
// when start is called.
TEST(Sequencer, StartWhileDriverBusyOnlyArms) {
    CloneBench b;
    b.com.comOpen(true);
    clsCmcCln3Drv& drv = b.line.cln3D();
    drv.workMode(5);
    drv.waitAnswer(true);
    drv.Send(Hex("E82601010003"));
    ASSERT_TRUE(drv.Running());
    b.seq.Operation(clsCmcCln3Sequence::kOpIdentify);
    // start accepts (returns 0) but only sets up the operation: it is not running and writes no
    // frame while the driver is busy.
    EXPECT_EQ(b.seq.start(), 0);
    EXPECT_FALSE(b.seq.OpRunning());
    EXPECT_EQ(b.peer.frames.size(), 1u);
}

// Frames queued together go out in order after one identification: a wide level and the narrow
// level that follows it, with the port released in between.
TEST(Sequencer, QueuedFramesGoOutInOrderAfterOneIdentification) {
    // Sets the bound identity and lets the port release, so the queued frames must first identify
    // again.
    CloneBench b;
    b.peer.serial = "AAAA1111";
    b.seq.comHoldReload(1000);
    ASSERT_EQ(b.seq.easyConfirmIdentity(), 0);
    ASSERT_TRUE(b.runUntilIdle());
    b.seq.bindIdentity(b.seq.ansInfo());
    while (b.com.comOpen())
        b.tick();
    // The release ends the confirmation, since a reopened line may have another radio on it.
    EXPECT_FALSE(b.seq.identityConfirmed());

    const std::size_t before = b.peer.frames.size();
    ASSERT_EQ(b.seq.easySendE8Frames({"0A3830", "0B3631"}), 0);
    // A second sender in the same pass waits its turn.
    EXPECT_EQ(b.seq.easySendE8NoAnswer("053030"), 1);
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_TRUE(b.messages.empty());
    const std::vector<std::string> sent(b.peer.frames.begin() + static_cast<std::ptrdiff_t>(before),
                                        b.peer.frames.end());
    EXPECT_EQ(sent, (std::vector<std::string>{Hex("EEEFE026010000"), Hex("EEEFE8260101000A3830"),
                                              Hex("EEEFE8260101000B3631")}));
    // Counts only the two E8 frames; the identify frame is not counted.
    EXPECT_EQ(b.seq.e8FramesSent(), 2u);
    EXPECT_TRUE(b.seq.identityConfirmed());
}

// What the sequencer knows of the radio on the line lasts as long as the line: any open, close,
// loss or other port, and a quiet spell before a frame that changes the radio, ask again.
struct LineChange {
    // Used as the suffix of the test name.
    const char* name;
    // Acts on the bench after the identity is confirmed.
    std::function<void(CloneBench&)> change;
    // Whether the next E8 has to be preceded by an identify frame.
    bool identifiedAgain;
    // Only the line's changes undo the confirmation at once; a quiet spell is found by the
    // frame that follows it.
    bool lineChanged = identifiedAgain;
};

class ConfirmedIdentity : public ::testing::TestWithParam<LineChange> {};

// Confirms and binds, applies one change, then checks both the confirmation flag and whether the
// next frame identifies again.
TEST_P(ConfirmedIdentity, HoldsOnlyWhileTheLineIsTheSame) {
    CloneBench b;
    ASSERT_EQ(b.seq.easyConfirmIdentity(), 0);
    ASSERT_TRUE(b.runUntilIdle());
    b.seq.bindIdentity(b.seq.ansInfo());
    ASSERT_TRUE(b.seq.identityConfirmed());
    GetParam().change(b);
    EXPECT_EQ(b.seq.identityConfirmed(), !GetParam().lineChanged);

    const std::size_t before = b.peer.frames.size();
    b.seq.easySendE8NoAnswer("0B3146");
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_GT(b.peer.frames.size(), before);
    // Index before is the first frame sent after the change; it is the identify frame only in the
    // cases that ask again.
    EXPECT_EQ(b.peer.frames[before] == Hex("EEEFE026010000"), GetParam().identifiedAgain);
    EXPECT_EQ(b.peer.frames.back(), Hex("EEEFE8260101000B3146"));
    EXPECT_TRUE(b.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Clone, ConfirmedIdentity,
                         ::testing::Values(LineChange{"Nothing", [](CloneBench&) {}, false},
                                           LineChange{"ShortPause",
                                                      [](CloneBench& b) {
                                                          // 38 ticks is 1900 ms, short enough that the
                                                          // confirmation still holds.
                                                          for (int i = 0; i < 38; ++i)
                                                              b.tick();
                                                      },
                                                      false},
                                           LineChange{"QuietSpell",
                                                      [](CloneBench& b) {
                                                          // 41 ticks is 2050 ms, long enough that the next
                                                          // frame identifies again; identityConfirmed stays
                                                          // true until that frame, which is why lineChanged is
                                                          // false.
                                                          for (int i = 0; i < 41; ++i)
                                                              b.tick();
                                                      },
                                                      true, false},
                                           LineChange{"CloseAndReopen",
                                                      [](CloneBench& b) {
                                                          // Closing and reopening the same port counts as a
                                                          // new line.
                                                          b.com.comOpen(false);
                                                          b.com.comOpen(true);
                                                      },
                                                      true},
                                           LineChange{"AnotherPortAndBack",
                                                      [](CloneBench& b) {
                                                          // Switching to another port number and back also
                                                          // counts, even with no frame sent in between.
                                                          b.com.comPortNum(2);
                                                          b.com.comPortNum(1);
                                                      },
                                                      true},
                                           LineChange{"ReleasedAndReopened",
                                                      [](CloneBench& b) {
                                                          // A short hold time makes the port release itself
                                                          // during the loop below.
                                                          b.seq.comHoldReload(100);
                                                          while (b.com.comOpen())
                                                              b.tick();
                                                          b.com.comOpen(true);
                                                      },
                                                      true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Losing the device clears the confirmation at once, without waiting for a tick or another frame.
TEST(Sequencer, ALostLineIsNoLongerTheConfirmedOne) {
    CloneBench b;
    ASSERT_EQ(b.seq.easyConfirmIdentity(), 0);
    ASSERT_TRUE(b.runUntilIdle());
    b.seq.bindIdentity(b.seq.ansInfo());
    b.port.loseDevice("Input/output error");
    EXPECT_FALSE(b.seq.identityConfirmed());
}

// A frame counts as sent once the port has handed all of it on with no fault; the next one
// waits for that. Lost while still in the port's buffer, it never reached the radio.
TEST(Sequencer, FramesSentCountsOnlyWholeFrames) {
    // With autoDrain off, written bytes stay in the port's buffer until drain is called, so the
    // test controls when a frame counts as delivered.
    CloneBench b;
    b.port.autoDrain(false);
    ASSERT_EQ(b.seq.easySendE8Frames({"0A3830", "0B3631", "053030"}), 0);
    // After one tick the first frame is still in the buffer; nothing has reached the peer.
    b.tick();
    EXPECT_TRUE(b.peer.frames.empty());
    EXPECT_TRUE(b.seq.OpRunning()) << "the second frame waits for the first";
    b.port.drain();
    // task runs a single pass by hand, so the drained frame is counted before any other tick.
    b.seq.task();
    ASSERT_EQ(b.peer.frames.size(), 1u);
    EXPECT_EQ(b.seq.e8FramesSent(), 1u);
    // The device is lost while the second frame is still in the buffer; it must not be counted and
    // never reaches the peer.
    b.port.loseDevice("Input/output error");
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_EQ(b.seq.e8FramesSent(), 1u);
    EXPECT_EQ(b.peer.frames.size(), 1u);
    ASSERT_EQ(b.messages.size(), 1u);

    // A port that takes nothing more ends the operation as one that cannot be reached.
    CloneBench c;
    // This port never drains, so the first frame is never handed on.
    c.port.autoDrain(false);
    ASSERT_EQ(c.seq.easySendE8Frames({"0A3830", "0B3631"}), 0);
    ASSERT_TRUE(c.runUntilIdle());
    EXPECT_EQ(c.seq.e8FramesSent(), 0u);
    ASSERT_EQ(c.messages.size(), 1u);
    // This begins with "Cannot access COM port", unlike the numbered "COM 1" message in other
    // tests.
    EXPECT_EQ(c.messages[0].rfind("Cannot access COM port", 0), 0u) << c.messages[0];
}

// A live round's identification: the same radio confirms it, another ends it with one message.
TEST(Sequencer, ConfirmIdentityComparesTheWholeAnswer) {
    // The same steps run twice: once with the bound radio still on the line, once with another
    // one.
    for (const char* serial : {"AAAA1111", "BBBB2222"}) {
        SCOPED_TRACE(serial);
        CloneBench b;
        b.peer.serial = "AAAA1111";
        ASSERT_EQ(b.seq.easyConfirmIdentity(), 0);
        ASSERT_TRUE(b.runUntilIdle());
        b.seq.bindIdentity(b.seq.ansInfo());
        b.peer.serial = serial;
        // A second confirmation while bound compares the new answer with the bound one.
        ASSERT_EQ(b.seq.easyConfirmIdentity(), 0);
        ASSERT_TRUE(b.runUntilIdle());
        const bool same = std::string(serial) == "AAAA1111";
        EXPECT_EQ(b.seq.identityConfirmed(), same);
        EXPECT_EQ(b.messages.size(), same ? 0u : 1u);
        if (!same) {
            EXPECT_EQ(b.messages[0].rfind("Another transceiver is on the cable.", 0), 0u);
        }
    }
}

// Each failure ends the operation with one message, the port closed and the system idle.
struct FailureCase {
    // Used as the suffix of the test name.
    const char* name;
    // Sets the bench up to fail before the operation starts.
    std::function<void(CloneBench&)> arrange;
    bool write;  // clone write instead of clone read
    // The sequencer's error code expected after the failure: 0 for faults found past
    // identification or at the port, 1 to 4 for identity checks.
    int16_t seqError;
    std::string message;
};

class SequencerFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs the read or write to idle, then ticks 40 more times (2 s) to show that the single message
// is not shown again.
TEST_P(SequencerFailure, ShowsItsMessage) {
    const FailureCase& c = GetParam();
    CloneBench b;
    c.arrange(b);
    if (c.write) {
        b.seq.easyCloneWrite();
    } else {
        b.seq.easyCloneRead();
    }
    ASSERT_TRUE(b.runUntilIdle());
    for (int i = 0; i < 40; ++i)
        b.tick();  // nothing is reported twice
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], c.message);
    // The box came after the reset: the system behind it was idle and its fault cleared.
    EXPECT_EQ(b.atMessage[0].resets, 1);
    EXPECT_FALSE(b.atMessage[0].opRunning);
    EXPECT_FALSE(b.atMessage[0].totalError);
    EXPECT_EQ(static_cast<int16_t>(b.seq.error()), c.seqError);
    EXPECT_EQ(b.resets, 1);
    EXPECT_FALSE(b.com.comOpen());
    EXPECT_FALSE(b.line.totalError());
}

// Builds the common three-item check list under a given first line.
std::string CheckList3(const char* statement) {
    return Lines({statement, "", "Check the following:", "- The COM port settings.",
                  "- Cloning cable connections.", "- Transceiver power is ON."});
}

INSTANTIATE_TEST_SUITE_P(
    Clone, SequencerFailure,
    ::testing::Values(
        FailureCase{"BadChecksum",
                    [](CloneBench& b) {
                        // Flips the last hex character of block 7 between '0' and '1', so the data
                        // no longer matches what the block carries for checking.
                        b.peer.editBlock = [](int i, std::string block) {
                            if (i == 7) block.back() = block.back() == '0' ? '1' : '0';
                            return block;
                        };
                    },
                    false, 0, CheckList3("Illegal data.")},
        FailureCase{"CountMismatch", [](CloneBench& b) { b.peer.e5CountOffset = -1; }, false, 0,
                    CheckList3("Data counter error.")},
        FailureCase{"BlockOutsideImage",
                    [](CloneBench& b) {
                        // Replaces the last block, 103, with one at 0x671 = 1649; its 16 bytes
                        // would reach 1665, past the 1664-byte image.
                        b.peer.editBlock = [](int i, std::string block) {
                            if (i != 103) return block;
                            // Returns the replacement block in place of the normal one.
                            return ScriptedTransceiver::dataBlock(0x671, std::string(16, 'x'));
                        };
                    },
                    false, 0, CheckList3("Data overflow.")},
        FailureCase{"WriteRejected", [](CloneBench& b) { b.peer.e6Result = 0x01; }, true, 0,
                    Lines({"Cannot write cloning data.", "", "Check the following:",
                           "- Cloning cable connections.", "- Transceiver power is ON."})},
        FailureCase{"ModelMismatch",
                    [](CloneBench& b) { b.peer.model = std::string("\x26\x02", 2); }, false, 1,
                    CheckList3("Cannot Clone.")},
        FailureCase{"SubCodeRejected",
                    [](CloneBench& b) { b.peer.sub = std::string("\x09\x00", 2); }, true, 2,
                    Lines({"Version number does not match", "for this transceiver."})},
        FailureCase{
            "Byte43", [](CloneBench& b) { b.peer.byte43 = 0x04; }, false, 3,
            Lines({"Connected transceiver is not compatible model.", "", "Check the following:",
                   "- Appropriate cloning software for the transceiver is being used.",
                   "- The revision number of the transceiver."})},
        FailureCase{"BadIdentity",
                    [](CloneBench& b) {
                        // Answers only the identify frame itself and leaves the other frames to
                        // the transceiver's normal handling.
                        b.peer.script = [](const std::string& body) -> std::optional<std::string> {
                            if (body[2] != '\xE0') return std::nullopt;
                            std::string id = ScriptedTransceiver{}.identity();
                            // Index 7 is the identity's count byte; setting it to 1 makes it
                            // disagree with the answer's real length.
                            id[7] = 1;  // count byte disagrees with the length
                            return ScriptedTransceiver::frame(id);
                        };
                    },
                    false, 4, CheckList3("Illegal data.")},
        FailureCase{"CannotOpen",
                    [](CloneBench& b) {
                        // Port 3 is chosen so the message shows that it names the port in use.
                        b.seq.ComPortNo(3);
                        b.port.failOpen("Permission denied");
                    },
                    // The port fault ends the read before its identity is checked.
                    false, 0, CheckList3("Cannot access COM 3.")}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// When several identity checks fail at once, the code kept is the one checked last.
TEST(Sequencer, IdentityCodesOverwriteInOrder) {
    // A rejected sub code wins over a model and byte 43 mismatch.
    CloneBench b;
    b.peer.model = std::string("\x26\x02", 2);
    b.peer.byte43 = 0x00;
    b.peer.sub = std::string("\x09\x00", 2);
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    // The sub code check comes after the model and byte 43 checks, so its code replaces theirs.
    EXPECT_EQ(b.seq.error(), SequenceError::SubCode);
    // Model wrong and byte 43 wrong, sub code fine: 3.
    CloneBench c;
    c.peer.model = std::string("\x26\x02", 2);
    c.peer.byte43 = 0x00;
    c.seq.easyCloneRead();
    ASSERT_TRUE(c.runUntilIdle());
    // Without the sub code fault, the byte 43 code replaces the model code.
    EXPECT_EQ(c.seq.error(), SequenceError::Byte43);
}

// A failed open records the device name and the system's reason on the COM object right away.
TEST(Sequencer, CannotOpenNamesTheDevice) {
    CloneBench b;
    b.port.failOpen("Device or resource busy");
    b.seq.easySendE8NoAnswer("0B3146");
    EXPECT_TRUE(b.com.errCannotOpen());
    EXPECT_EQ(b.com.openErrorDevice(), "COM1");
    EXPECT_EQ(b.com.openErrorReason(), "Device or resource busy");
    // The message shows only after the run to idle and one more tick.
    b.runUntilIdle();
    b.tick();
    EXPECT_EQ(b.messages, std::vector<std::string>{CheckList3("Cannot access COM 1.")});
}

// Interrupts a read right after the rate switch, then starts again with a peer back at 9600; the
// new read must send the switch again.
TEST(Sequencer, ReadInterruptedAfterTheSwitchSendsItAgain) {
    // A reset between the rate switch and the high-rate step (a fault, the user) must not
    // leave the next read believing the switch is already done.
    CloneBench b;
    b.seq.easyCloneRead();
    const std::string kSwitch = Hex("EEEFE826010100013046");
    // Ticks until the switch frame is the last one received, so the reset comes between the switch
    // and the high-rate step.
    while (b.peer.frames.empty() || b.peer.frames.back() != kSwitch)
        b.tick();
    b.seq.easyReset(1);
    b.peer.rate = 9600;  // the transceiver was switched off and on
    b.peer.frames.clear();
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_TRUE(b.messages.empty()) << b.messages.front();
    // Three frames: identify, switch and read request, with the switch in the middle.
    ASSERT_EQ(b.peer.frames.size(), 3u);
    EXPECT_EQ(b.peer.frames[1], kSwitch);
}

namespace lost {

// The message shown for a device lost while the port is open; the bench uses port 1.
const std::string kLost =
    Lines({"Cannot access COM 1.", "", "Check the following:", "- The COM port settings.",
           "- Cloning cable connections.", "- Transceiver power is ON."});

// Where the device goes away: after the program's write that this predicate recognises.
struct CutCase {
    // Used as the suffix of the test name.
    const char* name;
    bool cloneRead;  // else one E8 command
    // Matches the write after which the device goes away.
    std::function<bool(const ScriptedTransceiver::Write&)> after;
};

// True for a framed write whose byte at index 4 equals cmd; the size check keeps that index in
// range, and preamble runs do not match because their fifth byte is 0xFE.
bool FrameOf(const ScriptedTransceiver::Write& w, uint8_t cmd) {
    return w.bytes.size() > 4 && w.bytes[0] == '\xFE' && static_cast<uint8_t>(w.bytes[4]) == cmd;
}

class LostDevice : public ::testing::TestWithParam<CutCase> {};

// Cuts the line after the chosen write, then checks the single message, the closed port and the
// cleared flags, and that a later read works once the line is back.
TEST_P(LostDevice, EndsTheOperationWithItsMessageAndNothingMoreIsSent) {
    const CutCase& c = GetParam();
    CloneBench b;
    b.peer.cutWhen = c.after;
    if (c.cloneRead) {
        b.seq.easyCloneRead();
    } else {
        b.seq.easySendE8NoAnswer("0B3146");
    }
    ASSERT_TRUE(b.runUntilIdle());
    for (int i = 0; i < 10; ++i)
        b.tick();

    // Fails if the operation never reached the chosen write, which would make the case test
    // nothing.
    ASSERT_TRUE(b.peer.cutAfter) << "the cut point was never reached";
    EXPECT_EQ(b.messages, std::vector<std::string>{kLost});
    // Nothing but the one write that found the line dead.
    EXPECT_LE(b.peer.writesAfterCut, 1u);
    EXPECT_FALSE(b.com.comOpen());
    // A read cut at any step must not count as verified.
    EXPECT_FALSE(b.seq.cloneReadVerified());
    EXPECT_FALSE(b.line.totalError());

    // With the device back, a plain read works.
    b.restoreLine();
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    // Still one message: the successful read adds none to the one from the loss.
    EXPECT_EQ(b.messages.size(), 1u);
    EXPECT_TRUE(b.seq.cloneReadVerified());
}

INSTANTIATE_TEST_SUITE_P(
    Clone, LostDevice,
    ::testing::Values(CutCase{"Identify", true, [](const auto& w) { return FrameOf(w, 0xE0); }},
                      CutCase{"RateSwitch", true, [](const auto& w) { return FrameOf(w, 0xE8); }},
                      CutCase{"HighSpeedPreamble", true,
                              [](const auto& w) { return w.baud == 38400 && w.bytes == Fe(39); }},
                      CutCase{"Read", true, [](const auto& w) { return FrameOf(w, 0xE2); }},
                      CutCase{"ClosingPreamble", true,
                              [](const auto& w) { return w.baud == 9600 && w.bytes == Fe(11); }},
                      CutCase{"Adjustment", false, [](const auto& w) { return FrameOf(w, 0xE8); }}),
    [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

// Cuts the line after the read request and ticks until the bench records the loss, at most 100
// ticks.
TEST(Sequencer, ALostLineEndsTheWaitForAnAnswerAtOnce) {
    CloneBench b;
    b.peer.cutWhen = [](const auto& w) { return FrameOf(w, 0xE2); };
    b.seq.easyCloneRead();
    for (int i = 0; i < 100 && !b.writesAfterCutAtLoss; ++i)
        b.tick();
    ASSERT_TRUE(b.writesAfterCutAtLoss);
    // The tick that learnt of the loss ended the read; it did not wait out the answer time.
    EXPECT_FALSE(b.seq.OpRunning());
    EXPECT_EQ(b.messages, std::vector<std::string>{kLost});
}

TEST(Sequencer, AnOverflowInTheReadIsReportedNotClearedByItsNextStep) {
    CloneBench b;
    b.peer.script = [](const std::string& body) -> std::optional<std::string> {
        // Answers the read request with 40000 bytes, which is more than the COM buffer can hold.
        if (static_cast<uint8_t>(body[2]) == 0xE2) return std::string(40000, '\x55');
        return std::nullopt;
    };
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_EQ(b.messages,
              std::vector<std::string>{Lines(
                  {"COM buffer overflow.", "", "Check the following:", "- The COM port settings.",
                   "- Cloning cable connections.", "- Transceiver power is ON."})});
    // The overflow must leave the read unverified; the step after the overflow must not clear the
    // fault.
    EXPECT_FALSE(b.seq.cloneReadVerified());
}

// A read counts as verified only when each of the 104 blocks arrived, checked by address, not just
// by count.
TEST(Sequencer, ReadIsVerifiedOnlyWithEveryBlockOfThisRead) {
    struct Case {
        const char* name;
        std::function<void(CloneBench&)> arrange;
        bool verified;
    } cases[] = {
        {"whole image", [](CloneBench&) {}, true},
        // The count still matches: only the addresses show that block 5 never came.
        {"one block twice, another missing",
         [](CloneBench& b) {
             // Block 5 is sent again as block 4 (address 64 = 4 × 16 with block 4's data), so the
             // count still reaches 104 while address 80 is missing.
             b.peer.editBlock = [&b](int i, std::string block) {
                 return i == 5 ? ScriptedTransceiver::dataBlock(64, b.peer.memory.ReadBlock(64, 16))
                               : std::move(block);
             };
         },
         false},
    };
    for (const auto& c : cases) {
        CloneBench b;
        c.arrange(b);
        b.seq.easyCloneRead();
        ASSERT_TRUE(b.runUntilIdle()) << c.name;
        EXPECT_TRUE(b.messages.empty()) << c.name;
        EXPECT_EQ(b.seq.cloneReadVerified(), c.verified) << c.name;
    }
}

// A new read clears the verified flag as soon as it starts, so a failed second read cannot inherit
// the first one's result.
TEST(Sequencer, AnEarlierVerifiedReadDoesNotVouchForTheNextOne) {
    CloneBench b;
    b.seq.easyCloneRead();
    ASSERT_TRUE(b.runUntilIdle());
    ASSERT_TRUE(b.seq.cloneReadVerified());
    b.peer.script = [](const std::string& body) -> std::optional<std::string> {
        // An empty answer to identify stands for silence; other frames are left to the normal
        // script.
        if (static_cast<uint8_t>(body[2]) == 0xE0) return std::string();  // silent
        return std::nullopt;
    };
    b.seq.easyCloneRead();
    // Checked before any tick: starting the read already clears the flag.
    EXPECT_FALSE(b.seq.cloneReadVerified());
    ASSERT_TRUE(b.runUntilIdle());
    EXPECT_EQ(b.messages, std::vector<std::string>{kNoAnswer});
    EXPECT_FALSE(b.seq.cloneReadVerified());
}

}  // namespace lost

}  // namespace
}  // namespace calvex

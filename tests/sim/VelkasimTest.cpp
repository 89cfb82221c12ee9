// Runs the velkasim program itself on a pseudo-terminal. Waits are bounded polls, never timing
// assertions.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "model/BuiltInImage.h"
#include "sim/SimFrames.h"

using namespace simtest;

namespace {

// Upper bound on every wait. waitFor steps in 10 ms, so it tries about 1000 times before giving
// up.
constexpr int kPatienceMs = 10000;

// Calls done every 10 ms until it returns true or kPatienceMs has passed. It checks once more
// after the loop, so a state reached during the last sleep still counts. The result is returned so
// that callers assert on the condition, never on elapsed time.
bool waitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < kPatienceMs; waited += 10) {
        if (done()) {
            return true;
        }
        // A poll with no descriptors acts as a plain 10 ms sleep.
        poll(nullptr, 0, 10);
    }
    return done();
}

// Looks for velkasim in the same directory as the running test binary, found through
// /proc/self/exe. If readlink fails, path is empty and rfind gives npos; npos + 1 wraps to 0, so
// the result is just "velkasim", relative to the working directory.
std::string programPath() {
    char self[4096] = {};
    // readlink does not add a terminator, so the length n is used rather than the buffer's
    // contents.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "velkasim";
}

// Fixture for running velkasim as a child process. Each test gets its own temporary directory
// holding the link that velkasim is told to create. TearDown kills and reaps any child, closes its
// output pipe, and removes the registered files, the link and then the directory, so rmdir finds
// the directory empty.
class VelkasimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velkasim-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX in tmpl in place, so afterwards tmpl holds the created
        // directory's path.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        link_ = dir_ + "/velka";
        // A missing or non-executable program fails every test here at setup, and the message
        // names the path that was tried.
        ASSERT_EQ(access(programPath().c_str(), X_OK), 0) << programPath();
    }
    void TearDown() override {
        // pid_ is already -1 when a test reaped the child itself. Otherwise SIGKILL plus waitpid
        // ensures no child or zombie outlives the test.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
        // files_ holds every path handed out by writeFile and fileFor, whether or not the program
        // ever created it. Unlinking a missing one simply fails.
        for (const std::string& f : files_) {
            unlink(f.c_str());
        }
        unlink(link_.c_str());
        rmdir(dir_.c_str());
    }

    // Forks and execs velkasim with --link set to this fixture's link, followed by options. The
    // child's standard output goes into a pipe whose read end becomes out_. Only one child is
    // tracked: a second start overwrites pid_ and out_, so looping tests reap and close before
    // starting again.
    void start(std::vector<std::string> options = {}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string program = programPath();
        std::vector<std::string> args{"velkasim", "--link", link_};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv keeps raw pointers into args, so args must stay unchanged and alive until execv.
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // In the child, stdout becomes the pipe's write end. Both original pipe descriptors
            // are then closed, so stdout is the only writer left.
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit ends the child with status 127 without running
            // the copied test process's exit handlers.
            _exit(127);
        }
        // The parent drops its write end so that reads on out_ see end of file once the child
        // exits.
        close(fds[1]);
        out_ = fds[0];
    }

    // Where the link points, or "" when there is none.
    std::string linkTarget() const {
        // readlink does not terminate the string, so one byte is held back. A missing link gives
        // -1 and therefore "".
        char target[256] = {};
        const ssize_t n = readlink(link_.c_str(), target, sizeof(target) - 1);
        return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
    }

    // Opens the link as a serial port at 9600 baud, raw.
    int openLine() {
        // O_NONBLOCK makes every later read return at once, as -1 when nothing is waiting, which
        // the polling loops rely on. O_NOCTTY keeps the pty from becoming the test's controlling
        // terminal.
        const int fd = open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            return fd;
        }
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line editing and byte translation on this side, so frames pass
        // byte for byte.
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(fd, TCSANOW, &t);
        return fd;
    }

    // Sets the terminal side's character format (CSIZE, PARENB, CSTOPB bits); false when the
    // pty does not keep it.
    static bool setFormat(int fd, tcflag_t format) {
        termios t{};
        tcgetattr(fd, &t);
        // Clears the size, parity, odd-parity and stop-bit fields before adding format. For
        // example, CS8 | CSTOPB leaves eight data bits, no parity and two stop bits.
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | format;
        tcsetattr(fd, TCSANOW, &t);
        // Reads the settings back, because tcsetattr can succeed while the driver drops some of
        // the bits.
        termios now{};
        tcgetattr(fd, &now);
        return (now.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB)) == format;
    }

    // Waits until velkasim's standard output, from where the last wait stopped, holds one of
    // the texts; returns the one that comes first ("" if none came), and moves past it.
    std::string waitForOutput(const std::vector<std::string>& texts) {
        std::string found;
        // stdout_ keeps growing across calls. Each step drains whatever is ready without blocking,
        // then searches only from outSeen_, so text matched by an earlier wait is not found again.
        waitFor([&] {
            char buf[4096];
            pollfd p{out_, POLLIN, 0};
            while (poll(&p, 1, 0) > 0) {
                const ssize_t n = read(out_, buf, sizeof(buf));
                // End of file (n == 0) means velkasim has exited, so draining stops.
                if (n <= 0) {
                    break;
                }
                stdout_.append(buf, static_cast<size_t>(n));
            }
            size_t first = std::string::npos;
            for (const std::string& t : texts) {
                const size_t pos = stdout_.find(t, outSeen_);
                // npos is the largest size_t, so a text that is not found never wins. Because the
                // comparison is strict, an exact tie keeps the text listed first.
                if (pos < first) {
                    first = pos;
                    found = t;
                }
            }
            if (first == std::string::npos) {
                return false;
            }
            // Moves the search start past the match. With stdout_ "a ignored b" and texts
            // {"PC->radio", "ignored"}, the first match ends at 9, so the next call starts there.
            outSeen_ = first + found.size();
            return true;
        });
        return found;
    }

    // Sends frame (if any) and reads until a frame from the radio with command cmd has come;
    // the radio's frames read on the way, that one last (none if it never came).
    std::vector<std::string> sendUntil(int fd, const std::string& frame, int cmd) {
        // Writing an empty frame writes 0 bytes, which equals its size. This lets sendUntil(fd,
        // "", cmd) serve as a pure read.
        EXPECT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        std::string got;
        waitFor([&] {
            char buf[4096];
            // The fd is non-blocking, so this returns -1 when nothing is waiting and the wait just
            // tries again on the next step.
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            }
            // All of got is parsed again on every step. Only the last parsed frame's byte at index
            // 3 is compared with cmd, so earlier frames, such as blocks still arriving, are
            // allowed to precede it.
            const auto frames = radioFrames(got);
            return !frames.empty() && at(frames.back(), 3) == cmd;
        });
        // If cmd never came, this still returns whatever frames were read, so callers check the
        // size or the last frame.
        return radioFrames(got);
    }

    // The serial number in the answer to an identification; "" when none came.
    std::string serialOn(int fd) {
        // The answer counts only when the last frame has command 0xE1 and is exactly 50 bytes
        // long. The serial is the 8 bytes starting at offset 8.
        const auto frames = sendUntil(fd, identify(), 0xE1);
        return !frames.empty() && frames.back().size() == 50u ? frames.back().substr(8, 8) : "";
    }

    // Writes content into the temporary directory and registers the path for removal in TearDown.
    std::string writeFile(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }
    // Names a path in the temporary directory for the program to write, and registers it for
    // cleanup without creating it.
    std::string fileFor(const std::string& name) {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Asks velkasim to end with SIGTERM, reaps it, and expects exit status 0. pid_ is cleared so
    // that TearDown does not signal a reaped process id.
    void stop() {
        ASSERT_EQ(kill(pid_, SIGTERM), 0);
        int status = -1;
        ASSERT_TRUE(waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }));
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // Reads fd until the terminal side hangs up (end of file or EIO); what came before it.
    std::string readUntilHangup(int fd, bool& hungUp) {
        std::string got;
        // hungUp is true only when read reports end of file or EIO. poll runs first so that read
        // happens only when data or a hangup is reported. Any other read error keeps the wait
        // going until patience runs out.
        hungUp = waitFor([&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) {
                return false;
            }
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                return false;
            }
            return n == 0 || errno == EIO;
        });
        return got;
    }

    // Sends an identification and waits for the first radio frame of any command. Before parsing,
    // it skips as many bytes as the request had, both while waiting and in the returned result.
    std::vector<std::string> identifyOn(int fd) {
        const std::string req = identify();
        EXPECT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
        std::string got;
        waitFor([&] {
            char buf[256];
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            }
            return !radioFrames(got.substr(std::min(got.size(), req.size()))).empty();
        });
        return radioFrames(got.substr(std::min(got.size(), req.size())));
    }

    // Temporary directory made by mkdtemp in SetUp.
    std::string dir_;
    std::string link_;
    // Paths that TearDown unlinks.
    std::vector<std::string> files_;
    // Child process id, or -1 when none is running or it has been reaped.
    pid_t pid_ = -1;
    // Read end of the child's stdout pipe, or -1 once closed.
    int out_ = -1;
    // Everything read from velkasim's standard output so far.
    std::string stdout_;
    // Offset in stdout_ where the next waitForOutput search begins.
    size_t outSeen_ = 0;
};

// The serial the tests expect from the unit that answers first. kSerialB is handed to the other
// unit through --other.
constexpr const char* kSerialA = "20417735";
constexpr const char* kSerialB = "31415926";

// Checks that the link is a symlink to the device velkasim prints, that it answers two separate
// openings, and that SIGTERM gives exit 0 and removes the link.
TEST_F(VelkasimTest, ServesAPtyUntilTerminatedThenRemovesTheLink) {
    start();
    struct stat st {};
    ASSERT_TRUE(waitFor([&] { return lstat(link_.c_str(), &st) == 0; })) << "link never appeared";
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // The device path it prints is where the link points.
    std::string printed;
    // Reads one byte at a time up to the first newline, so nothing past that line is consumed.
    // This text does not pass through stdout_.
    waitFor([&] {
        char c;
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && read(out_, &c, 1) == 1) {
            if (c == '\n') {
                return true;
            }
            printed += c;
        }
        return false;
    });
    char target[256] = {};
    ASSERT_GT(readlink(link_.c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(printed, target);

    // Identify, let go of the port, and identify again: the program reopens between steps.
    for (int round = 0; round < 2; ++round) {
        const int fd = openLine();
        ASSERT_GE(fd, 0) << "round " << round;
        const auto frames = identifyOn(fd);
        ASSERT_EQ(frames.size(), 1u) << "round " << round;
        EXPECT_EQ(frames[0].substr(0, 7), bytes({0xEF, 0xEE, 0xE1, 0x26, 0x01, 0x01, 0x00}));
        close(fd);
    }

    // The same steps as stop(), written inline so that st stays at hand for the final lstat.
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }));
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(lstat(link_.c_str(), &st), 0) << "link left behind";
}

// With a cut, the port hangs up without answering. The link is then deleted and recreated pointing
// at a different /dev/pts device, and that device answers normally.
TEST_F(VelkasimTest, CutDropsTheDeviceAndServesANewOneAtTheSameLink) {
    start({"--cut", "identify@300"});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const std::string first = linkTarget();

    // Changes to the link are watched, so that its short absence cannot be missed.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_DELETE catches the removal. IN_CREATE or IN_MOVED_TO catches the return, whether the link
    // is made in place or renamed over.
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_DELETE | IN_CREATE | IN_MOVED_TO), 0);

    const int fd = openLine();
    ASSERT_GE(fd, 0);
    const std::string req = identify();
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));

    // The terminal side hangs up, with no answer to the frame that was cut.
    bool hungUp = false;
    const std::string got = readUntilHangup(fd, hungUp);
    EXPECT_TRUE(hungUp) << "the port never hung up";
    EXPECT_TRUE(radioFrames(got).empty());

    // The link goes away, then comes back pointing at another device.
    bool removed = false;
    bool back = false;
    waitFor([&] {
        // Aligned so that the cast to inotify_event below is valid.
        alignas(inotify_event) char events[4096];
        ssize_t n;
        // The watch is non-blocking, so this loop ends with -1 once all queued events have been
        // read.
        while ((n = read(watch, events, sizeof(events))) > 0) {
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + off);
                const std::string name = e->len > 0 ? e->name : "";
                if (name == "velka" && (e->mask & IN_DELETE) != 0) {
                    removed = true;
                } else if (name == "velka" && (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    // A creation counts only after a removal has been seen, so an earlier creation
                    // event does not end the wait.
                    back = removed;
                }
                // Events are packed: each is the fixed header followed by len bytes of name.
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return back;
    });
    close(watch);
    EXPECT_TRUE(removed) << "the link was never removed";
    ASSERT_TRUE(back) << "the link never came back";
    struct stat st {};
    ASSERT_EQ(lstat(link_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string second = linkTarget();
    // rfind starting at position 0 checks for a prefix.
    EXPECT_EQ(second.rfind("/dev/pts/", 0), 0u) << second;
    EXPECT_NE(second, first);
    close(fd);

    // The new device is served as usual.
    const int again = openLine();
    ASSERT_GE(again, 0);
    const auto frames = identifyOn(again);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].substr(0, 7), bytes({0xEF, 0xEE, 0xE1, 0x26, 0x01, 0x01, 0x00}));
    close(again);
}

// With the hangup fault, a clone read must deliver between 11 and 103 frames, the last with
// command 0xE4, before the port hangs up. Then the link must move to a new target that answers.
TEST_F(VelkasimTest, HangupFaultServesANewPtyAtTheSameLinkAtOnce) {
    start({"--fault", "hangup"});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const std::string first = linkTarget();
    const int fd = openLine();
    ASSERT_GE(fd, 0);
    const std::string req = request(0xE2, kIdentity);
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    bool hungUp = false;
    const auto frames = radioFrames(readUntilHangup(fd, hungUp));
    EXPECT_TRUE(hungUp) << "the port never hung up";
    ASSERT_GT(frames.size(), 10u);
    EXPECT_LT(frames.size(), 104u);
    EXPECT_EQ(at(frames.back(), 3), 0xE4) << "no closing E5";
    ASSERT_TRUE(waitFor([&] { return linkTarget() != first && !linkTarget().empty(); }));
    close(fd);
    const int again = openLine();
    ASSERT_GE(again, 0);
    EXPECT_EQ(identifyOn(again).size(), 1u);
    close(again);
}

TEST_F(VelkasimTest, RefusesACutItCannotMake) {
    // Each malformed --cut must make the program exit with status 2. The child is reaped and out_
    // closed on every round because start overwrites both.
    for (const char* option : {"nowhere", "identify:0", "read:x", "adjust@", "reading@-5", ":2"}) {
        start({"--cut", option});
        int status = -1;
        ASSERT_TRUE(waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) << option;
        pid_ = -1;
        close(out_);
        out_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << option;
    }
    // Checked once after every round: none of the runs left a link.
    EXPECT_TRUE(linkTarget().empty());
}

TEST_F(VelkasimTest, Sigusr1SwapsTheUnitOnTheLineAndEachKeepsItsImage) {
    // The other unit starts from an image of its own; power Hi lives at EEPROM 79.
    std::string imageB = velka::builtInImage();
    // One byte is changed so that image B differs from the built-in image. The saved B file can
    // then only match if the unit was loaded from fileB.
    imageB[600] = '\x5A';
    const std::string fileB = writeFile("b.img", imageB);
    const std::string saveA = fileFor("a-saved.img");
    const std::string saveB = fileFor("b-saved.img");
    // --other gives the second unit's serial and image file. --save and --other-save name where
    // each unit's image is written.
    start({"--trace", "--other", std::string(kSerialB) + ":" + fileB, "--save", saveA,
           "--other-save", saveB});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const int fd = openLine();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(serialOn(fd), kSerialA);

    ASSERT_EQ(kill(pid_, SIGUSR1), 0);
    // waitForOutput returns the matched text, so comparing for equality asserts that it was found.
    ASSERT_EQ(waitForOutput({std::string("unit ") + kSerialB + " on the line"}),
              std::string("unit ") + kSerialB + " on the line");
    EXPECT_EQ(serialOn(fd), kSerialB);
    // Sent while unit B is on the line. No answer is awaited; the identification that follows is
    // answered after it.
    const std::string power = adjust(5, 0xC8);
    ASSERT_EQ(write(fd, power.data(), power.size()), static_cast<ssize_t>(power.size()));
    EXPECT_EQ(serialOn(fd), kSerialB) << "the adjustment was heard before this answer";

    ASSERT_EQ(kill(pid_, SIGUSR1), 0);
    ASSERT_FALSE(waitForOutput({std::string("unit ") + kSerialA + " on the line"}).empty());
    EXPECT_EQ(serialOn(fd), kSerialA);
    close(fd);
    stop();

    // The files are read after stop, once the program has exited. A keeps the built-in image. B
    // has only byte 79 changed, to 0xC8, so the adjustment reached just the unit that was on the
    // line.
    EXPECT_EQ(readFile(saveA), velka::builtInImage()) << "the first unit was never adjusted";
    std::string expectedB = imageB;
    expectedB[79] = '\xC8';
    EXPECT_EQ(readFile(saveB), expectedB);
}

// Starts a clone read, swaps units in the middle of it, then swaps back. The first unit must not
// resume the interrupted read.
TEST_F(VelkasimTest, SwapEndsACloneReadAsALineCut) {
    start({"--trace", "--other", kSerialB});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const int fd = openLine();
    ASSERT_GE(fd, 0);
    ASSERT_FALSE(sendUntil(fd, request(0xE2, kIdentity), 0xE4).empty()) << "no clone read";

    ASSERT_EQ(kill(pid_, SIGUSR1), 0);
    ASSERT_FALSE(waitForOutput({std::string("unit ") + kSerialB + " on the line"}).empty());
    // Blocks already on their way may come first.
    EXPECT_EQ(serialOn(fd), kSerialB);

    // Back on the line, the first unit sends nothing more of the read it was cut off from.
    ASSERT_EQ(kill(pid_, SIGUSR1), 0);
    ASSERT_FALSE(waitForOutput({std::string("unit ") + kSerialA + " on the line"}).empty());
    const auto frames = sendUntil(fd, identify(), 0xE1);
    // Exactly one frame means nothing from the abandoned read came before the identification
    // answer.
    ASSERT_EQ(frames.size(), 1u) << "left over from the read: " << frames.size() - 1;
    EXPECT_EQ(frames[0].substr(8, 8), kSerialA);
    close(fd);
}

// With no --other unit, SIGUSR1 leaves kSerialA answering. stop() still expects exit status 0, so
// the signal did not end the program.
TEST_F(VelkasimTest, WithoutAnOtherUnitSigusr1ChangesNothing) {
    start({"--trace"});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const int fd = openLine();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(kill(pid_, SIGUSR1), 0);
    EXPECT_EQ(serialOn(fd), kSerialA);
    close(fd);
    stop();
}

// Covers serials of seven and nine digits, a serial followed by an empty file name, and
// --other-save given alone. Each must give exit status 2 and no link.
TEST_F(VelkasimTest, RefusesAnOtherUnitItCannotMake) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--other", "1234567"},
                                                    {"--other", "123456789"},
                                                    {"--other", "20417735:"},
                                                    {"--other-save", "/dev/null"}}) {
        start(options);
        int status = -1;
        ASSERT_TRUE(waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) << options[1];
        pid_ = -1;
        close(out_);
        out_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << options[1];
    }
    EXPECT_TRUE(linkTarget().empty());
}

// The computer's character format as the pty carries it. A Linux pty forces 8 data bits and
// no parity whatever is asked, so of the settings a wrong port could have only the stop bits
// reach velkasim; the radio model itself is checked against every format in TransceiverTest.
struct LineFormatCase {
    const char* name;
    tcflag_t format;
    // Whether the trace should show the identification as PC->radio rather than ignored.
    bool heard;
    // Trace text expected when the bytes are ignored. It is empty for the case that is heard.
    const char* ignoredAs;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LineFormatCase& c, std::ostream* os) {
    *os << c.name;
}

class VelkasimFormatTest : public VelkasimTest,
                           public ::testing::WithParamInterface<LineFormatCase> {};

// The first of "PC->radio" or "ignored" in the trace decides the case. When the request is heard,
// sendUntil is given an empty frame so it only collects the answer already on its way.
TEST_P(VelkasimFormatTest, OnlyEightNoneOneIsHeard) {
    const LineFormatCase& c = GetParam();
    start({"--trace"});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    const int fd = openLine();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(setFormat(fd, c.format)) << "the pty did not keep the setting";
    const std::string req = identify();
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    ASSERT_EQ(waitForOutput({"PC->radio", "ignored"}), c.heard ? "PC->radio" : "ignored");
    if (c.heard) {
        EXPECT_EQ(sendUntil(fd, "", 0xE1).size(), 1u);
    } else {
        EXPECT_FALSE(waitForOutput({c.ignoredAs}).empty()) << c.ignoredAs;
    }

    // The setting is read again when the next bytes arrive: back at 8N1 the radio hears them.
    ASSERT_TRUE(setFormat(fd, CS8));
    EXPECT_EQ(sendUntil(fd, identify(), 0xE1).size(), 1u);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VelkasimFormatTest,
    ::testing::Values(LineFormatCase{"8N1", CS8, true, ""},
                      LineFormatCase{"8N2", CS8 | CSTOPB, false, "at 9600 baud 8N2"}),
    [](const ::testing::TestParamInfo<LineFormatCase>& p) { return std::string(p.param.name); });

// What the computer does while a long frame is still crossing the wire at 9600 baud.
enum class PortChange { None, Rate, Reopen };

struct PortChangeCase {
    const char* name;
    const char* line;  // --adapter or --paced
    PortChange change;
    // Whether the power adjustment must show in the saved image.
    bool acted;
};

void PrintTo(const PortChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class VelkasimPortChangeTest : public VelkasimTest,
                               public ::testing::WithParamInterface<PortChangeCase> {};

// Writes a long frame, waits for its first echo, and then changes the rate, reopens the port, or
// does nothing. After an identification, it stops the program and checks the saved image for the
// adjustment.
TEST_P(VelkasimPortChangeTest, ThroughTheAdapterLosesTheFrameStillCrossing) {
    const PortChangeCase& c = GetParam();
    const std::string saved = fileFor("saved.img");
    start({c.line, "--save", saved});
    ASSERT_TRUE(waitFor([&] { return !linkTarget().empty(); })) << "link never appeared";
    int fd = openLine();
    ASSERT_GE(fd, 0);
    // 400 bytes of preamble (over 400 ms on the wire) ahead of an adjustment of power Hi.
    const std::string frame = std::string(400, '\xFE') + adjust(5, 0xC8);
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    // Each call starts with an empty got, so a condition only sees bytes read during that call.
    auto readUntil = [&](const std::function<bool(const std::string&)>& done) {
        std::string got;
        return waitFor([&] {
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            }
            return done(got);
        });
    };
    // Its first echo shows that velkasim has taken the frame.
    ASSERT_TRUE(readUntil([](const std::string& got) { return !got.empty(); }));
    auto setSpeed = [&](speed_t speed) {
        termios t{};
        tcgetattr(fd, &t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
    };
    if (c.change == PortChange::Rate) {
        setSpeed(B38400);
        const char marker = 0x55;  // found nowhere in the frame
        ASSERT_EQ(write(fd, &marker, 1), 1);
        // Seeing the marker come back shows that the byte sent at 38400 reached velkasim before
        // the rate is restored.
        ASSERT_TRUE(readUntil([&](const std::string& got) {
            return got.find(marker) != std::string::npos;
        })) << "velkasim takes the byte at 38400 before the rate goes back";
        setSpeed(B9600);
    } else if (c.change == PortChange::Reopen) {
        // Closing drops the old descriptor, so the reopened one starts with a fresh raw 9600 setup
        // from openLine.
        close(fd);
        fd = openLine();
        ASSERT_GE(fd, 0);
    }
    // The identification queues behind whatever of the frame still crosses.
    EXPECT_EQ(sendUntil(fd, identify(), 0xE1).size(), 1u);
    close(fd);
    stop();
    // The image is read only after stop has reaped the program.
    const std::string image = readFile(saved);
    ASSERT_EQ(image.size(), 1664u);
    EXPECT_EQ(at(image, 80), c.acted ? 0xC8 : 210) << "power Hi (79)";
}

// Through --adapter, changing the rate or reopening loses the adjustment, while leaving the port
// alone lets it land. With --paced, the adjustment lands in both changed cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, VelkasimPortChangeTest,
    ::testing::Values(PortChangeCase{"adapter_rate", "--adapter", PortChange::Rate, false},
                      PortChangeCase{"adapter_reopen", "--adapter", PortChange::Reopen, false},
                      PortChangeCase{"adapter_unchanged", "--adapter", PortChange::None, true},
                      PortChangeCase{"paced_rate", "--paced", PortChange::Rate, true},
                      PortChangeCase{"paced_reopen", "--paced", PortChange::Reopen, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

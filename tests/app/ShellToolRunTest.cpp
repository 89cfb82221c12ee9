// calvexadj-cli as a shell runs it, against velkasim on a pseudo-terminal: each command's output
// and exit status, and what it refuses. Its settings, backups and journals live in the test's
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/TempDir.h"
#include "link/PortLock.h"
#include "memory/BackupFile.h"
#include "memory/IdentityAnswer.h"
#include "rig/VelkaItems.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string ProgramBeside(const std::string& name) {
    return (fs::canonical("/proc/self/exe").parent_path() / name).string();
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts the tool with args, its home, settings, data and runtime folder in dir, nothing on
// its standard input; its output goes to files named by tag.
pid_t StartTool(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& tag = "tool",
                const std::vector<std::pair<std::string, std::string>>& env = {},
                const std::string& exe = CALVEXADJ_CLI_EXE, bool startedIgnoringInterrupt = false) {
    const std::string out = dir.file(tag + ".out");
    const std::string err = dir.file(tag + ".err");
    const std::string run = dir.file("run");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // As a script's background job starts: Ctrl+C at the terminal is not for it.
        ::signal(SIGINT, startedIgnoringInterrupt ? SIG_IGN : SIG_DFL);
        ::dup2(in, STDIN_FILENO);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        for (const char* v : {"CALVEXADJ_COM1", "CALVEXADJ_COM2", "DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(v);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> all = {"calvexadj-cli"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the tool started as tag to end.
Ran Collect(const TempDir& dir, pid_t pid, const std::string& tag = "tool") {
    Ran ran;
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = TempDir::read(dir.file(tag + ".out"));
    ran.err = TempDir::read(dir.file(tag + ".err"));
    return ran;
}

Ran RunTool(const TempDir& dir, const std::vector<std::string>& args) {
    return Collect(dir, StartTool(dir, args));
}

// velkasim on a link in the test's folder, tracing every frame; saves its image when stopped.
class Velkasim {
  public:
    Velkasim(const TempDir& dir, std::vector<std::string> more = {})
        : link_(dir.file("velka")), trace_(dir.file("velka.trace")) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(trace_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            std::vector<std::string> args = {"velkasim", "--link", link_, "--trace"};
            args.insert(args.end(), more.begin(), more.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const std::string program = ProgramBeside("velkasim");
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 1000 && !fs::exists(link_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Velkasim() { stop(); }
    Velkasim(const Velkasim&) = delete;
    Velkasim& operator=(const Velkasim&) = delete;

    const std::string& link() const { return link_; }
    // Puts the other unit (--other) on the line in place of the one there.
    void swapUnits() const { ::kill(pid_, SIGUSR1); }
    // The frames the radio took in from the computer, one line each.
    std::vector<std::string> heard() const {
        std::vector<std::string> lines;
        std::istringstream in(TempDir::read(trace_));
        std::string line;
        while (std::getline(in, line))
            if (line.find("PC->radio") != std::string::npos) lines.push_back(line);
        return lines;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string link_, trace_;
    pid_t pid_ = -1;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The E8 frames the radio heard other than the clone read's rate switch (command 01): the
// adjustments and the adjustment mode a restore must never send.
std::vector<std::string> AdjustmentsHeard(const std::vector<std::string>& heard) {
    std::vector<std::string> adjustments;
    for (const std::string& line : heard) {
        std::istringstream words(line.substr(line.find("PC->radio") + 9));
        std::vector<std::string> bytes;
        for (std::string b; words >> b;)
            bytes.push_back(b);
        if (bytes.size() > 9 && bytes[4] == "E8" && bytes[9] != "01") adjustments.push_back(line);
    }
    return adjustments;
}

// The radio is read and named; nothing follows the read, and its memory is as it was.
TEST(ShellTool, IdentifyNamesTheRadioAndWritesNothing) {
    TempDir dir;
    { Velkasim untouched(dir, {"--save", dir.file("before.img")}); }
    Velkasim sim(dir, {"--image", dir.file("before.img"), "--save", dir.file("after.img")});
    ASSERT_TRUE(fs::exists(sim.link()));
    const Ran text = RunTool(dir, {"identify", "--port", sim.link()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Has(text.out, "model: 2601\nsub: 0100\nserial: 20417735\nidentification: "))
        << text.out;
    EXPECT_TRUE(Has(text.out, "\ndevice: " + sim.link() + "\n")) << text.out;
    // A COM number names the device the program's settings (here its environment) give it.
    const Ran json = Collect(dir, StartTool(dir, {"identify", "--port", "1", "--json"}, "tool",
                                            {{"CALVEXADJ_COM1", sim.link()}}));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"model\": \"2601\", \"sub\": \"0100\", \"serial\": \"20417735\", "
                             "\"identification\": \"",
                             0),
              0u)
        << json.out;
    EXPECT_TRUE(Has(json.out, ", \"device\": \"" + sim.link() + "\"}")) << json.out;
    // No backup for a look at the radio.
    EXPECT_FALSE(fs::exists(dir.file("data/calvexadj/backups")) &&
                 !fs::is_empty(dir.file("data/calvexadj/backups")));
    sim.stop();
    const std::vector<std::string> heard = sim.heard();
    ASSERT_FALSE(heard.empty());
    // The last frame the radio heard is the read's request, the same as the first read's.
    const auto frame = [](const std::string& line) { return line.substr(line.find("PC->radio")); };
    EXPECT_EQ(frame(heard.back()), frame(heard[heard.size() / 2 - 1]));
    EXPECT_EQ(TempDir::read(dir.file("after.img")), TempDir::read(dir.file("before.img")));
}

// A backup lands where the window keeps them, private, and names itself; two of one memory
// compare the same, and a changed memory differs item by item.
TEST(ShellTool, BackupThenCompare) {
    TempDir dir;
    std::string first;
    {
        Velkasim sim(dir, {"--save", dir.file("found.img")});
        const Ran ran = RunTool(dir, {"backup", "--port", sim.link()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        first = ran.out.substr(0, ran.out.find('\n'));
        EXPECT_EQ(first.rfind(dir.file("data/calvexadj/backups/26010100-20417735-"), 0), 0u)
            << first;
        ASSERT_TRUE(fs::exists(first));
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(TempDir::read(first).rfind("Calvex ADJ backup", 0), 0u);
        // The read is a visit of its own in the journal.
        EXPECT_FALSE(fs::is_empty(dir.file("data/calvexadj/visits")));
        EXPECT_FALSE(Has(ran.err, "no new file")) << ran.err;
        // Read again unchanged: the same file, and it says so.
        const Ran again = RunTool(dir, {"backup", "--port", sim.link()});
        EXPECT_EQ(again.out, first + "\n");
        EXPECT_TRUE(Has(again.err, "holds what its newest backup holds; no new file was written"))
            << again.err;
        const Ran json = RunTool(dir, {"backup", "--port", sim.link(), "--json"});
        EXPECT_TRUE(Has(json.out, "{\"file\": \"" + first + "\"")) << json.out;
        EXPECT_TRUE(Has(json.out, ", \"unchanged\": true}")) << json.out;
    }
    // The same radio with Power(Hi) set otherwise.
    std::string image = TempDir::read(dir.file("found.img"));
    ASSERT_EQ(image.size(), 1664u);
    const auto adr = static_cast<std::size_t>(RowOf(VelkaItem::PowerHi).eeAdr);
    image[adr] = static_cast<char>(image[adr] == 0 ? 1 : image[adr] - 1);
    TempDir::write(dir.file("changed.img"), image);
    std::string second;
    {
        // A second later: the newer backup.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        Velkasim sim(dir, {"--image", dir.file("changed.img")});
        const Ran ran = RunTool(dir, {"backup", "--port", sim.link(), "--dir", dir.file("own")});
        ASSERT_EQ(ran.status, 0) << ran.err;
        second = ran.out.substr(0, ran.out.find('\n'));
        EXPECT_EQ(second.rfind(dir.file("own/26010100-20417735-"), 0), 0u) << second;
    }

    const Ran same = RunTool(dir, {"compare", first, first});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Has(same.out, "The two backups hold the same memory")) << same.out;

    // Given newer first, the older is still shown first.
    const Ran other = RunTool(dir, {"compare", second, first});
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_EQ(other.out.rfind("Older: " + first + ", ", 0), 0u) << other.out;
    EXPECT_TRUE(Has(other.out, "\nNewer: " + second + ", ")) << other.out;
    EXPECT_TRUE(Has(other.out, "\nPower(Hi) ")) << other.out;
    const Ran csv = RunTool(dir, {"compare", first, second, "--csv"});
    EXPECT_EQ(csv.status, 1) << csv.err;
    EXPECT_EQ(csv.out.rfind("Group,Item,", 0), 0u) << csv.out;
    EXPECT_TRUE(Has(csv.out, "\r\n")) << csv.out;
    // For a script: the status alone.
    for (const auto& [a, b, status] : {std::tuple{first, first, 0}, std::tuple{first, second, 1}}) {
        const Ran quiet = RunTool(dir, {"compare", "-q", a, b});
        EXPECT_EQ(quiet.status, status) << quiet.err;
        EXPECT_TRUE(quiet.out.empty()) << quiet.out;
    }
}

// What it refuses, each with one line on the standard error and status 2.
TEST(ShellTool, RefusesWithOneLineAndStatusTwo) {
    TempDir dir;
    TempDir::write(dir.file("notes.vbk"), "not a backup\n");
    // A good backup, then the same cut short and with one byte of its image altered.
    BackupRecord record;
    record.identity = BackupIdentity::FromAnswer(testing::IdentityAnswer("AAAA1111"));
    record.utcSeconds = 1714564800;
    record.program = "test";
    record.image = std::string(1664, '\x11');
    const std::string good = FormatBackupFile(record);
    TempDir::write(dir.file("good.vbk"), good);
    TempDir::write(dir.file("cut.vbk"), good.substr(0, good.size() - 100));
    std::string altered = good;
    altered[altered.size() - 10] = static_cast<char>(altered[altered.size() - 10] ^ 0x01);
    TempDir::write(dir.file("altered.vbk"), altered);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"identify"}, "identify needs --port DEV"},
        {{"compare", "a.vbk"}, "compare needs two backup files"},
        {{"ports", "--csv"}, "--csv is for compare"},
        {{"ports", "-q"}, "-q is for compare"},
        {{"identify", "--port", "ttyUSB0"}, "--port takes a device path (/dev/ttyUSB0) or a COM"},
        {{"identify", "--port", "0"}, "--port takes a device path"},
        // A path is named as such, never as a COM number.
        {{"identify", "--port", dir.file("no-such-device")},
         "Cannot access " + dir.file("no-such-device") + "."},
        {{"compare", dir.file("notes.vbk"), dir.file("notes.vbk")}, "notes.vbk"},
        {{"compare", dir.file("missing.vbk"), dir.file("notes.vbk")}, "cannot be read"},
        {{"compare", dir.file("good.vbk"), dir.file("cut.vbk")}, "truncated"},
        {{"compare", dir.file("altered.vbk"), dir.file("good.vbk")},
         "the checksum does not match the image"},
        {{"restore", "--port", dir.file("no-such-device"), dir.file("cut.vbk"), "--yes"},
         "truncated"},
    };
    for (const auto& c : cases) {
        const Ran ran = RunTool(dir, c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(ran.status, 2) << shown << ": " << ran.err;
        EXPECT_TRUE(Has(ran.err, c.says)) << shown << ": " << ran.err;
        EXPECT_EQ(ran.err.rfind("calvexadj-cli: ", 0), 0u) << shown << ": " << ran.err;
        EXPECT_TRUE(ran.out.empty()) << shown << ": " << ran.out;
    }
}

// A radio of another model answers: refused in the program's words.
TEST(ShellTool, AnotherModelIsRefused) {
    TempDir dir;
    Velkasim sim(dir, {"--fault", "wrong-model"});
    const Ran ran = RunTool(dir, {"backup", "--port", sim.link()});
    EXPECT_EQ(ran.status, 2) << ran.out;
    EXPECT_TRUE(Has(ran.err, "calvexadj-cli: ")) << ran.err;
    EXPECT_TRUE(ran.out.empty()) << ran.out;
    EXPECT_FALSE(fs::exists(dir.file("data/calvexadj/backups")) &&
                 !fs::is_empty(dir.file("data/calvexadj/backups")));
}

// A COM number reaches only the device it maps to, and the window's settings are read, never
// written: COM 12 with nothing there is refused, even with another radio on COM 1.
TEST(ShellTool, AComNumberReachesItsOwnDeviceAndTheSettingsStayAsTheyWere) {
    TempDir dir;
    Velkasim sim(dir, {});
    // A copy of the tool with the window's settings beside it, as a shop's bench has them.
    fs::create_directories(dir.file("bin"));
    const std::string tool = dir.file("bin/calvexadj-cli");
    fs::copy_file(CALVEXADJ_CLI_EXE, tool);
    const std::string settings = "; bench 2\n[OPTION]\nComPort=3\nComAutoRelease=2\n";
    TempDir::write(dir.file("bin/CALVEXADJ.rs"), settings);
    const std::vector<std::pair<std::string, std::string>> com1 = {{"CALVEXADJ_COM1", sim.link()}};
    const Ran far = Collect(dir, StartTool(dir, {"identify", "--port", "12"}, "tool", com1, tool));
    EXPECT_EQ(far.status, 2) << far.out;
    EXPECT_TRUE(Has(far.err, "Cannot access COM 12. (/dev/ttyUSB11: ")) << far.err;
    EXPECT_TRUE(far.out.empty()) << far.out;
    const Ran near = Collect(dir, StartTool(dir, {"identify", "--port", "1"}, "tool", com1, tool));
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_EQ(TempDir::read(dir.file("bin/CALVEXADJ.rs")), settings);
    sim.stop();
    // Only the read on COM 1 reached the radio: one identification and one read.
    std::size_t reads = 0;
    for (const std::string& line : sim.heard())
        reads += Has(line, "EE EF E2");
    EXPECT_EQ(reads, 1u);
}

// While one copy talks to a radio, a second on the same device is refused, naming the first.
TEST(ShellTool, ASecondCopyOnThePortIsRefusedNamingTheFirst) {
    TempDir dir;
    // A radio that never answers keeps the first copy on the line for a while.
    Velkasim sim(dir, {"--fault", "silent"});
    const pid_t first = StartTool(dir, {"identify", "--port", sim.link()}, "first");
    const std::string lock = PortLock::FileOf(dir.file("run/calvexadj/ports"), sim.link());
    for (int i = 0; i < 1000 && TempDir::read(lock).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Ran second = RunTool(dir, {"backup", "--port", sim.link()});
    EXPECT_EQ(second.status, 2);
    EXPECT_TRUE(Has(second.err, "in use by calvexadj-cli (process " + std::to_string(first) + ")"))
        << second.err;
    const Ran ran = Collect(dir, first, "first");
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(Has(ran.err, "No answer from transceiver.")) << ran.err;
    // Once it has ended, the port is free again.
    EXPECT_FALSE(Has(RunTool(dir, {"identify", "--port", sim.link()}).err, "in use by"));
}

// Ctrl+C during the read: it says so, keeps nothing, and the port is free at once. Sent by name
// (kill -INT) it is honoured also by a tool started with it ignored, as a script's background
// job is.
TEST(ShellTool, InterruptedDuringTheReadKeepsNothing) {
    for (const bool startedIgnoring : {false, true}) {
        SCOPED_TRACE(startedIgnoring ? "started ignoring Ctrl+C" : "started as from a terminal");
        TempDir dir;
        // A radio that never answers keeps the read going until it is interrupted.
        Velkasim sim(dir, {"--fault", "silent"});
        const pid_t tool = StartTool(dir, {"backup", "--port", sim.link()}, "tool", {},
                                     CALVEXADJ_CLI_EXE, startedIgnoring);
        const std::string lock = PortLock::FileOf(dir.file("run/calvexadj/ports"), sim.link());
        for (int i = 0; i < 1000 && TempDir::read(lock).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(tool, SIGINT);
        const Ran ran = Collect(dir, tool);
        EXPECT_EQ(ran.status, 2);
        EXPECT_TRUE(
            Has(ran.err, "calvexadj-cli: interrupted before the read ended; nothing was kept"))
            << ran.err;
        EXPECT_TRUE(!fs::exists(dir.file("data/calvexadj/backups")) ||
                    fs::is_empty(dir.file("data/calvexadj/backups")));
        std::string why;
        EXPECT_NE(PortLock::Take(dir.file("run/calvexadj/ports"), sim.link(), "test", why), nullptr)
            << why;
    }
}

// The intake: the cable is asked each second which radio is on it, with one identification and
// nothing else; a unit is read whole when it comes (the first time, or back after another was
// on the cable) and not while it stays; Ctrl+C sums it up.
TEST(ShellTool, WatchReadsEachUnitAsItComes) {
    TempDir dir;
    Velkasim sim(dir, {"--other", "ABCD5678"});
    const pid_t tool =
        StartTool(dir, {"backup", "--port", sim.link(), "--watch", "--dir", dir.file("intake")});
    const auto lines = [&] {
        const std::string out = TempDir::read(dir.file("tool.out"));
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    };
    const auto waitForLines = [&](int n) {
        for (int i = 0; i < 3000 && lines() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return lines() >= n;
    };
    const auto count = [&](const std::string& command) {
        int n = 0;
        for (const std::string& frame : sim.heard())
            n += Has(frame, "FE FE EE EF " + command + " ") ? 1 : 0;
        return n;
    };
    const auto reads = [&] { return count("E2"); };
    const auto others = [&] { return static_cast<int>(sim.heard().size()) - count("E0"); };
    // Three more questions of the cable, and nothing else sent to the radio meanwhile.
    const auto askedThriceAlone = [&] {
        const int from = count("E0");
        const int othersFrom = others();
        for (int i = 0; i < 3000 && count("E0") < from + 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count("E0") >= from + 3 && others() == othersFrom;
    };
    ASSERT_TRUE(waitForLines(1));
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(askedThriceAlone());
    sim.swapUnits();
    ASSERT_TRUE(waitForLines(2));
    EXPECT_TRUE(askedThriceAlone());
    // The first unit back on the cable is read again: it holds what its backup holds.
    sim.swapUnits();
    ASSERT_TRUE(waitForLines(3));
    EXPECT_TRUE(askedThriceAlone());
    EXPECT_EQ(reads(), 3);
    ::kill(tool, SIGINT);
    const Ran ran = Collect(dir, tool);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::istringstream out(ran.out);
    std::string first, second, third, summary, more;
    std::getline(out, first);
    std::getline(out, second);
    std::getline(out, third);
    std::getline(out, summary);
    EXPECT_FALSE(std::getline(out, more)) << more;
    EXPECT_EQ(first.rfind("20417735\t" + dir.file("intake/26010100-20417735-"), 0), 0u) << first;
    EXPECT_EQ(second.rfind("ABCD5678\t" + dir.file("intake/26010100-ABCD5678-"), 0), 0u) << second;
    EXPECT_EQ(third.substr(0, third.rfind('\t')), first.substr(0, first.rfind('\t')));
    EXPECT_EQ(summary, "2 radios, 2 files, 0 failures");
    int files = 0;
    for (const auto& f : fs::directory_iterator(dir.file("intake")))
        files += f.path().extension() == ".vbk" ? 1 : 0;
    EXPECT_EQ(files, 2);
    // Waiting for radios is no failure, and says nothing; the unchanged unit is named.
    EXPECT_EQ(ran.err,
              "calvexadj-cli: 20417735 holds what its newest backup holds; no new file was "
              "written\n");
}

// A device that is not there: the watch is refused at once, or with --wait-for-port said once
// and waited for, until a radio comes on it.
TEST(ShellTool, WatchOnADeviceNotThereIsRefusedOrWaitedFor) {
    TempDir dir;
    const std::string link = dir.file("velka");
    // Refused at once: a watch that waited would never end by itself.
    const pid_t first = StartTool(dir, {"backup", "--port", link, "--watch"}, "refused");
    int status = 0;
    int ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = ::waitpid(first, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) ::kill(first, SIGKILL);
    ASSERT_NE(ended, 0) << "it waits";
    const Ran refused{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                      TempDir::read(dir.file("refused.out")),
                      TempDir::read(dir.file("refused.err"))};
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "calvexadj-cli: " + link + " is not there (--wait-for-port waits for it)\n");
    EXPECT_TRUE(refused.out.empty()) << refused.out;

    const pid_t tool = StartTool(
        dir, {"backup", "--port", link, "--watch", "--wait-for-port", "--dir", dir.file("intake")});
    const std::string waiting = "calvexadj-cli: " + link + " is not there; waiting for it\n";
    for (int i = 0; i < 1000 && TempDir::read(dir.file("tool.err")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked a few more times before the radio comes: said once all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(TempDir::read(dir.file("tool.err")), waiting);
    {
        Velkasim sim(dir);
        for (int i = 0; i < 3000 && TempDir::read(dir.file("tool.out")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(tool, SIGINT);
    const Ran ran = Collect(dir, tool);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.rfind("20417735\t", 0), 0u) << ran.out;
    EXPECT_TRUE(Has(ran.out, "1 radio, 1 file, 0 failures\n")) << ran.out;
    EXPECT_EQ(ran.err.rfind(waiting, 0), 0u) << ran.err;
}

// A fixture of two memories of one radio: the backup made of the first, and a radio holding the
// second (Power(Hi) set otherwise), to restore the backup to.
class ShellToolRestore : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            Velkasim sim(dir, {"--save", dir.file("found.img")});
            const Ran ran = RunTool(dir, {"backup", "--port", sim.link(), "--dir", dir.file("b")});
            ASSERT_EQ(ran.status, 0) << ran.err;
            backup = ran.out.substr(0, ran.out.find('\n'));
        }
        std::string image = TempDir::read(dir.file("found.img"));
        ASSERT_EQ(image.size(), 1664u);
        const auto adr = static_cast<std::size_t>(RowOf(VelkaItem::PowerHi).eeAdr);
        image[adr] = static_cast<char>(image[adr] == 0 ? 1 : image[adr] - 1);
        TempDir::write(dir.file("changed.img"), image);
    }
    // The backups of the radio's reads kept in the program's folder.
    int keptReads() const {
        const std::string folder = dir.file("data/calvexadj/backups");
        if (!fs::exists(folder)) return 0;
        int n = 0;
        for (const auto& f : fs::directory_iterator(folder))
            n += f.path().extension() == ".vbk" ? 1 : 0;
        return n;
    }
    TempDir dir;
    std::string backup;
};

TEST_F(ShellToolRestore, WritesTheBackupOnlyWhenConfirmedAndReadsItBack) {
    {
        // Nobody to ask and no --yes: refused before the port is opened.
        Velkasim sim(dir, {"--image", dir.file("changed.img"), "--save", dir.file("after.img")});
        const Ran ran = RunTool(dir, {"restore", "--port", sim.link(), backup});
        EXPECT_EQ(ran.status, 1) << ran.err;
        EXPECT_TRUE(Has(ran.err, "not confirmed: nothing was written")) << ran.err;
        sim.stop();
        EXPECT_TRUE(sim.heard().empty()) << sim.heard().front();
    }
    EXPECT_EQ(TempDir::read(dir.file("after.img")), TempDir::read(dir.file("changed.img")));
    // At the wire's pace, as through a real cable: the write takes seconds to leave.
    Velkasim sim(dir,
                 {"--image", dir.file("changed.img"), "--save", dir.file("after.img"), "--paced"});
    const int before = keptReads();
    const Ran ran = RunTool(dir, {"restore", "--port", sim.link(), backup, "--yes"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "The backup has been restored: the transceiver's memory matches it byte for byte.\n");
    sim.stop();
    EXPECT_EQ(TempDir::read(dir.file("after.img")), TempDir::read(dir.file("found.img")));
    // Identified, read, written, read back: no adjustment and no adjustment mode, before the
    // write or after it.
    EXPECT_EQ(AdjustmentsHeard(sim.heard()), std::vector<std::string>{});
    // Its memory as found was kept before the write.
    EXPECT_GT(keptReads(), before);
}

// As through a real USB adapter and cable (every byte its wire time, the adapter's own queue
// cut by a close or a change of rate, its latency, a radio that takes a moment to change its
// rate), with the cable's echo and without: every read succeeds, and a restore without echo
// completes and is verified.
TEST_F(ShellToolRestore, EveryReadAndTheRestoreSucceedOnAnAdapterLine) {
    constexpr int kReads = 5;  // many more in process: the soak of tests/rig
    for (const bool echo : {true, false}) {
        std::vector<std::string> line = {"--image", dir.file("changed.img"), "--adapter"};
        if (!echo) line.push_back("--no-echo");
        Velkasim sim(dir, line);
        for (int n = 0; n < kReads; ++n) {
            const Ran ran = RunTool(dir, {"identify", "--port", sim.link()});
            ASSERT_EQ(ran.status, 0)
                << (echo ? "echo" : "no echo") << ", read " << n << ": " << ran.err;
        }
    }
    Velkasim sim(dir, {"--image", dir.file("changed.img"), "--save", dir.file("after.img"),
                       "--adapter", "--no-echo"});
    const Ran ran = RunTool(dir, {"restore", "--port", sim.link(), backup, "--yes"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(Has(ran.out, "matches it byte for byte")) << ran.out;
    sim.stop();
    EXPECT_EQ(TempDir::read(dir.file("after.img")), TempDir::read(dir.file("found.img")));
}

TEST_F(ShellToolRestore, AnotherUnitOnlyWhenAskedForAndAnotherSubCodeNever) {
    Velkasim sim(
        dir, {"--image", dir.file("changed.img"), "--other", "ABCD5678:" + dir.file("changed.img"),
              "--other-save", dir.file("other.img")});
    sim.swapUnits();
    const Ran refused = RunTool(dir, {"restore", "--port", sim.link(), backup, "--yes"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(Has(refused.err,
                    "the backup is of another unit, serial 20417735; the transceiver "
                    "on the cable is serial ABCD5678. Nothing was written"))
        << refused.err;
    // And nothing was: it was only identified and read.
    EXPECT_EQ(AdjustmentsHeard(sim.heard()), std::vector<std::string>{});
    const Ran written =
        RunTool(dir, {"restore", "--port", sim.link(), backup, "--yes", "--to-another-unit"});
    EXPECT_EQ(written.status, 0) << written.err;

    // A backup of another sub code is never written, whatever is asked.
    BackupRecord record;
    record.identity =
        BackupIdentity::FromAnswer(testing::IdentityAnswer("ABCD5678", std::string("\x02\x00", 2)));
    record.utcSeconds = 1714564800;
    record.program = "test";
    record.image = TempDir::read(dir.file("found.img"));
    TempDir::write(dir.file("sub.vbk"), FormatBackupFile(record));
    const Ran sub = RunTool(
        dir, {"restore", "--port", sim.link(), dir.file("sub.vbk"), "--yes", "--to-another-unit"});
    EXPECT_EQ(sub.status, 2) << sub.err;
    EXPECT_TRUE(Has(sub.err, "calvexadj-cli: Cannot restore this backup. ")) << sub.err;
    EXPECT_TRUE(Has(sub.err, "sub code 0200")) << sub.err;
    sim.stop();
    EXPECT_EQ(TempDir::read(dir.file("other.img")), TempDir::read(dir.file("found.img")));
}

// Ctrl+C while the backup is being written: the first only warns, the second stops it and says
// what the radio may hold and which backup keeps its memory from before.
TEST_F(ShellToolRestore, InterruptedWhileWritingSaysWhatTheRadioMayHold) {
    // Paced, the write lasts long enough to be interrupted.
    Velkasim sim(dir, {"--image", dir.file("changed.img"), "--paced"});
    const pid_t tool = StartTool(dir, {"restore", "--port", sim.link(), backup, "--yes"});
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
        for (const std::string& frame : sim.heard())
            writing = writing || Has(frame, "FE FE EE EF E3 ");
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing);
    ::kill(tool, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(tool, SIGINT);
    const Ran ran = Collect(dir, tool);
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(Has(ran.err,
                    "the restore is writing the transceiver; stopped now it would hold "
                    "part of the backup. Press Ctrl+C again"))
        << ran.err;
    const std::string cut =
        "The restore did not complete: the transceiver may hold part of the backup. Its memory "
        "from before the restore is kept in the backup ";
    ASSERT_TRUE(Has(ran.err, cut)) << ran.err;
    const auto at = ran.err.find(cut) + cut.size();
    const std::string kept = ran.err.substr(at, ran.err.find(".vbk", at) + 4 - at);
    EXPECT_TRUE(fs::exists(dir.file("data/calvexadj/backups/" + kept))) << kept;
}

// The intake on a path that is no serial port: told once however often it is tried, and the
// summary counts it.
TEST(ShellTool, WatchTellsAFaultThatStaysOnce) {
    TempDir dir;
    TempDir::write(dir.file("not-a-port"), "");
    const pid_t tool = StartTool(dir, {"backup", "--port", dir.file("not-a-port"), "--watch"});
    // Tried at least three times, once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    ::kill(tool, SIGTERM);
    const Ran ran = Collect(dir, tool);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "0 radios, 0 files, 1 failure\n");
    std::istringstream err(ran.err);
    std::string line;
    int told = 0;
    while (std::getline(err, line))
        told += line.rfind("calvexadj-cli: Cannot access " + dir.file("not-a-port") + ".", 0) == 0;
    EXPECT_EQ(told, 1) << ran.err;
}

TEST(ShellTool, HelpVersionAndPortsNeedNoRadio) {
    TempDir dir;
    const Ran help = RunTool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: calvexadj-cli ", 0), 0u) << help.out;
    const Ran version = RunTool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(Has(version.out, "GPL-3.0-or-later")) << version.out;
    const Ran ports = RunTool(dir, {"ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_EQ(ports.out.rfind("COM\tDevice\tBy-id name\tPresent\tAccess\n1\t", 0), 0u) << ports.out;
}

}  // namespace
}  // namespace calvex

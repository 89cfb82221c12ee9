// The whole desktop program over a real serial line: the program's own objects and QtSerialControl
// on the pseudo-terminal of the velkasim program, with the system clock and a 50 ms QTimer.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopBench.h"
#include "link/ITickSource.h"
#include "link/frmCom.h"
#include "link/qt/QtSerialControl.h"
#include "model/BuiltInImage.h"
#include "rig/FlowBench.h"

namespace calvex {
namespace {

using testing::DesktopFolder;
using testing::TempDir;

// The limit for the whole Connect, from the click until idle() holds, because the read goes at the
// line's own speed.
constexpr int kReadPatienceMs = 60000;  // a clone read at 9600 baud takes some seconds

// Resolves the running test's own executable through /proc/self/exe, so a program built beside it
// is found whatever the working directory is; canonical throws if the link cannot be resolved.
std::string ProgramBeside(const std::string& name) {
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

// velkasim serving a pty under a link in the test's folder, tracing every frame to a file.
class Velkasim {
  public:
    // Forks a child that sends its standard output into the trace file and execs velkasim with
    // --link, --save, --trace and then the extra arguments. The parent keeps the child's pid for
    // ready(), swapUnits() and stop().
    Velkasim(const std::string& link, const std::string& image, const std::string& trace,
             std::vector<std::string> more = {})
        : link_(link), trace_(trace) {
        const std::string program = ProgramBeside("velkasim");
        // With no executable the failure is recorded and pid_ stays -1, so ready() returns false
        // and stop() does nothing.
        if (::access(program.c_str(), X_OK) != 0) {
            ADD_FAILURE() << program << " is missing: build the velkasim target first";
            return;
        }
        // The child gets 0 and goes on to exec; a failed fork returns -1, which ready() treats
        // like a missing program.
        pid_ = ::fork();
        if (pid_ == 0) {
            // O_TRUNC starts each run with an empty trace, so heard() cannot match a frame left by
            // an earlier test.
            const int out = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            // The strings live in the child until execv replaces it, so the char pointers taken
            // from them stay valid for the call.
            std::vector<std::string> args = {"velkasim", "--link", link,
                                             "--save",   image,    "--trace"};
            args.insert(args.end(), more.begin(), more.end());
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            // execv needs the argument list ended by a null pointer.
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // SIGKILL ends the child without saving its image, so a test that reads the image calls
    // stop(SIGTERM) first; pid_ is then -1 and this does nothing.
    ~Velkasim() { stop(SIGKILL); }
    // Two copies would both signal and wait for the same child.
    Velkasim(const Velkasim&) = delete;
    Velkasim& operator=(const Velkasim&) = delete;

    // Waits up to 10 s for velkasim to create the link, running Qt events meanwhile. The pid check
    // comes first, so a child that never started fails at once.
    bool ready() const {
        return pid_ > 0 && QTest::qWaitFor([&] { return std::filesystem::exists(link_); }, 10000);
    }
    // The file is read afresh on each call, so frames written since the last call are seen.
    std::string trace() const { return TempDir::read(trace_); }
    // Whether the radio has taken in a frame from the computer holding these bytes (hex).
    bool heard(const std::string& bytes) const {
        // A line counts only if it has both the direction marker and the bytes, so the radio's own
        // replies holding the same bytes do not match.
        std::istringstream lines(trace());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("PC->radio") != std::string::npos &&
                line.find(bytes) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Puts the other unit on the line in place of the one there.
    void swapUnits() const { ::kill(pid_, SIGUSR1); }
    // Ends it; with SIGTERM it saves its image first. The wait status.
    int stop(int sig) {
        int status = -1;
        if (pid_ > 0) {
            ::kill(pid_, sig);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return status;
    }

  private:
    std::string link_, trace_;
    // -1 while no child runs.
    pid_t pid_ = -1;
};

// The desktop program's own wiring (see calvexadj.cpp) with the settings in the test's folder.
struct RealDesktop {
    // The members are built in the order they are declared: the window and the box before the core
    // that takes them, and the port before the core that holds a reference to it.
    DesktopFolder folder;
    frmMain window;
    QtMessageBox box;
    // Set in the constructor body. The port's lambda reads it only when it runs, after
    // construction, to look up in the settings the device named for COM n.
    CalvexCore* corePtr = nullptr;
    QtSerialControl port{[this](int16_t n) { return corePtr->profMain.ComPortDevice(n); }};
    CalvexCore core{port, systemTickSource(), box, window};
    // Once start() runs, it calls core.Tick() every 50 ms, as the desktop program does.
    QTimer timSolid;

    // The given devices are copied into the lambda, so the window's device list stays fixed for
    // the test.
    explicit RealDesktop(const std::vector<SerialDevice>& present = {}) {
        corePtr = &core;
        // Settings are read and written under the test's folder, never the user's.
        core.profMain.Path(folder.dir.path() + "/");
        core.profMain.DefaultsPath("");
        box.parent(&window);
        // Each event of the port runs through core.RunTickEvent.
        port.eventGuard([this](const std::function<void()>& event) { core.RunTickEvent(event); });
        core.onTaskDone([this] { window.task(); });
        window.deviceSource([present] { return present; });
        window.attach(core, box);
        timSolid.setInterval(50);
        QObject::connect(&timSolid, &QTimer::timeout, [this] { core.Tick(); });
    }
    // The timer stops first, so no Tick runs while the rest is torn down; an open message box is
    // closed before the port is unloaded.
    ~RealDesktop() {
        timSolid.stop();
        if (box.openBox() != nullptr) box.openBox()->close();
        core.com.Form_Unload();
    }

    // Load, show and activation come before anything else, and the timer starts last, so no tick
    // runs before the window is loaded and active.
    void start() {
        ASSERT_TRUE(window.Form_Load());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box.blocking(false);
        timSolid.start();
    }
    // Starts the program on the device at link and connects to the radio there.
    void connectTo(const std::string& link) {
        ::setenv("CALVEXADJ_COM1", link.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(start());
        QTest::mouseClick(window.button(0), Qt::LeftButton);  // Connect
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, kReadPatienceMs));
    }
    // Idle needs the rig in state 19 and also no console line still flagged as changed, so a wait
    // on it also covers every pending change being sent.
    bool idle() {
        if (RigVelkaTestAccess::opState(core.rig) != 19) return false;
        for (int16_t i = 0; i < core.console.ListCount(); ++i) {
            if (core.console.flgChanged(i)) return false;
        }
        return true;
    }
    // rfind(title, 0) == 0 is a prefix test, so titles must be given with their leading spaces; -1
    // when no row starts with the title.
    int line(const std::string& title) const {
        for (int i = 0; i < window.consoleList()->count(); ++i) {
            if (window.consoleList()->item(i)->text().toStdString().rfind(title, 0) == 0) return i;
        }
        return -1;
    }
    // Waits up to 10 s for a box that is both open and visible; nullptr on timeout.
    QMessageBox* waitForBox() {
        const bool shown = QTest::qWaitFor(
            [&] { return box.openBox() != nullptr && box.openBox()->isVisible(); }, 10000);
        return shown ? box.openBox() : nullptr;
    }
};

TEST(FullStack, ShiftRightOnPowerHiReachesTheRadiosMemory) {
    RealDesktop d;
    const std::string link = d.folder.dir.file("velka");
    const std::string image = d.folder.dir.file("image.bin");
    Velkasim sim(link, image, d.folder.dir.file("trace.txt"));
    ASSERT_TRUE(sim.ready());
    ::setenv("CALVEXADJ_COM1", link.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(d.start());

    QTest::mouseClick(d.window.button(0), Qt::LeftButton);  // Connect
    // On a failure the trace is printed to show which frames crossed the line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.idle(); }, kReadPatienceMs)) << sim.trace();
    ASSERT_TRUE(d.window.consoleList()->isVisible());
    EXPECT_EQ(d.window.portLabel()->text().toStdString(), "COM 1: OPEN");

    const int power = d.line(" Power(Hi)");
    ASSERT_GE(power, 0);
    // Reading from the radio gives the value 210 to start from.
    ASSERT_EQ(d.core.console.Value(static_cast<int16_t>(power)), 210);
    ConsoleListWidget* list = d.window.consoleList();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    list->setCurrentRow(power);
    // With Shift the step is 5: 210 becomes 215, which is D7 in hex.
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    // The console value changes on the key itself; only the frame to the radio waits for ticks.
    EXPECT_EQ(d.core.console.Value(static_cast<int16_t>(power)), 215);

    // Adjustment command 05 (power Hi) with the value as two hex digits: "D7" is 44 37.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heard("E8 26 01 01 00 05 44 37 FD"); }, 10000))
        << sim.trace();
    // SIGTERM makes velkasim save its image before exiting; it must exit with status 0.
    const int status = sim.stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string saved = TempDir::read(image);
    ASSERT_EQ(saved.size(), 1664u);
    // After saving, the image's byte 79 must hold the new value, 215.
    EXPECT_EQ(static_cast<uint8_t>(saved[79]), 215);
}

TEST(FullStack, ClosingTheWindowDuringTheOscillatorProcedurePutsBackWhatItTried) {
    RealDesktop d;
    const std::string link = d.folder.dir.file("velka");
    const std::string image = d.folder.dir.file("image.bin");
    Velkasim sim(link, image, d.folder.dir.file("trace.txt"));
    ASSERT_TRUE(sim.ready());
    ASSERT_NO_FATAL_FAILURE(d.connectTo(link)) << sim.trace();
    // The program's copy of the radio's memory just after the read, for spotting when trial values
    // go out.
    const std::string asRead = d.core.radio.eepImage.ReadBlock(0, 1664);

    const auto txf = static_cast<int16_t>(d.line("       TXF"));
    ASSERT_GE(txf, 0);
    // Starts the procedure on that line. The step must reach 3 before UpDown, so the change is
    // taken as a trial value of the procedure.
    d.core.console.EnterPushed(txf);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return RigVelkaTestAccess::procStep(d.core.rig) == 3; }, 10000));
    d.core.console.UpDown(txf, 5);
    // Trial values have gone to the radio.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return d.core.radio.eepImage.ReadBlock(0, 1664) != asRead; }, 10000));

    // The window closes mid-procedure. The checks after it expect the put-back to have finished
    // and the saved image to equal the built-in one that the simulator started from.
    d.window.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window.isVisible(); }, 5000));
    EXPECT_FALSE(d.core.rig.RigVelkaProp_PuttingBack());
    const int status = sim.stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TempDir::read(image), velka::builtInImage()) << "the trial values stayed";
}

TEST(FullStack, AfterTheReleaseAnotherUnitOnTheCableGetsNothing) {
    RealDesktop d;
    const std::string link = d.folder.dir.file("velka");
    const std::string image = d.folder.dir.file("image.bin");
    const std::string other = d.folder.dir.file("other.bin");
    // --other gives velkasim a second unit with serial BBBB2222 and its own save file; swapUnits()
    // puts that unit on the line.
    Velkasim sim(link, image, d.folder.dir.file("trace.txt"),
                 {"--other", "BBBB2222", "--other-save", other});
    ASSERT_TRUE(sim.ready());
    // With auto release on, the port closes by itself after the read, which is what the wait after
    // connectTo looks for.
    d.core.ComAutoRelease(1);
    ASSERT_NO_FATAL_FAILURE(d.connectTo(link)) << sim.trace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.core.com.comOpen(); }, 5000));

    sim.swapUnits();
    // The signal is handled at velkasim's own pace; 200 ms gives it time to swap before the change
    // is made.
    QTest::qWait(200);
    // This change finds a different unit on the line. The box must name both serials, and neither
    // image may change.
    d.core.console.UpDown(testing::FlowBench::kPowerHi, 1);
    QMessageBox* box = d.waitForBox();
    ASSERT_NE(box, nullptr);
    const std::string text = box->text().toStdString();
    EXPECT_EQ(text.rfind("Another transceiver is on the cable.", 0), 0u) << text;
    EXPECT_NE(text.find("20417735"), std::string::npos) << text;
    EXPECT_NE(text.find("BBBB2222"), std::string::npos) << text;
    const int status = sim.stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TempDir::read(other), velka::builtInImage()) << "the other unit was changed";
    EXPECT_EQ(TempDir::read(image), velka::builtInImage());
}

TEST(FullStack, AMissingDeviceIsNamedWithTheDevicesPresent) {
    // A device present on the system is reported through deviceSource; no velkasim runs in this
    // test.
    const SerialDevice adapter{"/dev/ttyUSB3",
                               "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_Q-if00",
                               "FT232R USB UART",
                               "FTDI",
                               "Q",
                               0x0403,
                               0x6001};
    RealDesktop d({adapter});
    // The path lies in a folder that does not exist, so opening COM 1 fails.
    const std::string missing = d.folder.dir.file("unplugged/ttyUSB0");
    ::setenv("CALVEXADJ_COM1", missing.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(d.start());

    QTest::mouseClick(d.window.button(0), Qt::LeftButton);
    QMessageBox* box = d.waitForBox();
    ASSERT_NE(box, nullptr);
    // The cause first, the general checklist after it.
    EXPECT_EQ(box->informativeText().toStdString().rfind("Check the following:", 0), 0u);
    const std::string detail = box->text().toStdString();
    // The detail must begin with the port, the path and then the error after ": ".
    EXPECT_EQ(detail.rfind("Cannot access COM 1.\n\n" + missing + ": ", 0), 0u) << detail;
    // Each device present is listed by its by-id path, followed by its product and its device
    // node.
    EXPECT_NE(detail.find("Serial devices present now:\n- " + adapter.byId +
                          " (FT232R USB UART, /dev/ttyUSB3)"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("Choose the device of COM 1"), std::string::npos) << detail;
    // The message must name the full path of the settings file, where the device of COM 1 is
    // chosen.
    EXPECT_NE(detail.find(d.core.profMain.FullPath()), std::string::npos) << detail;
}

TEST(FullStack, ALostDeviceSaysToCheckTheCableAndConnectAgain) {
    RealDesktop d;
    const std::string link = d.folder.dir.file("velka");
    Velkasim sim(link, d.folder.dir.file("image.bin"), d.folder.dir.file("trace.txt"));
    ASSERT_TRUE(sim.ready());
    ASSERT_NO_FATAL_FAILURE(d.connectTo(link)) << sim.trace();

    // Killing velkasim removes the pty under the open port, as pulling the cable would.
    sim.stop(SIGKILL);  // the cable is pulled
    QMessageBox* box = d.waitForBox();
    ASSERT_NE(box, nullptr);
    const std::string detail = box->text().toStdString();
    EXPECT_EQ(detail.rfind("Cannot access COM 1.\n\n" + link + ": " + frmCom::kDisconnected, 0), 0u)
        << detail;
    EXPECT_NE(detail.find("Check the cable and its USB adapter, then press Connect again."),
              std::string::npos)
        << detail;
}

}  // namespace
}  // namespace calvex

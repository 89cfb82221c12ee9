// The command-line door of the program: the same core as the window over the real serial port,
// with QtCore and QtSerialPort only, so that it runs with no display (over SSH, from a script).
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ProgramPlaces.h"
#include "base/TextTable.h"
#include "link/ITickSource.h"
#include "link/PortLock.h"
#include "link/qt/QtSerialControl.h"
#include "link/qt/SerialDevices.h"
#include "link/qt/TerminationSignals.h"
#include "memory/FileBackupStore.h"
#include "shell/CalvexCore.h"
#include "shell/CommandLine.h"
#include "shell/ShellTool.h"

using namespace calvex;

namespace {

// "read-write", or why not; "-" for a path that names nothing.
std::string AccessOf(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) return "-";
    if (::access(path.c_str(), R_OK | W_OK) == 0) return "read-write";
    return std::string("no (") + std::strerror(errno) + ")";
}

// ports: the COM numbers as the settings map them, then every other serial device present.
int ListPorts(const CalvexCore& core) {
    const std::vector<SerialDevice> present = PresentSerialDevices();
    TextTable rows = {{"COM", "Device", "By-id name", "Present", "Access"}};
    std::vector<bool> named(present.size(), false);
    for (int16_t n = 1; n <= 4; ++n) {
        const std::string device = core.profMain.ComPortDevice(n);
        std::string byId = "-";
        bool here = ::access(device.c_str(), F_OK) == 0;
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!present[i].isNamedBy(device)) continue;
            named[i] = true;
            here = true;
            if (!present[i].byId.empty()) byId = present[i].byId;
        }
        rows.push_back({std::to_string(n), device, byId, here ? "yes" : "no", AccessOf(device)});
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (named[i]) continue;
        const SerialDevice& d = present[i];
        rows.push_back({"-", d.node, d.byId.empty() ? "-" : d.byId, "yes", AccessOf(d.node)});
    }
    std::cout << TabSeparated(rows);
    return kToolOk;
}

}  // namespace

int main(int argc, char** argv) {
    const ToolRequest request = ParseToolArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.command) {
        case ToolRequest::Command::Help:
            std::cout << ToolHelpText();
            return kToolOk;
        case ToolRequest::Command::Version:
            std::cout << VersionText(qVersion());
            return kToolOk;
        case ToolRequest::Command::Refuse:
            std::cerr << request.text;
            return kToolError;
        default:
            break;
    }

    // Nobody to ask and no --yes: refused before the port is opened.
    if (request.command == ToolRequest::Command::Restore && !request.yes &&
        ::isatty(STDIN_FILENO) == 0) {
        std::cerr << kToolCommand
                  << ": not confirmed: nothing was written (no terminal to ask on; --yes writes "
                     "without asking)\n";
        return kToolDiffer;
    }

    QCoreApplication app(argc, argv);
    // Ctrl+C, SIGTERM or SIGHUP from the first moment: caught now, handled by the command once it
    // runs (a signal that came before reaches it as its ticks begin).
    std::optional<TerminationSignals> stop;
    stop.emplace();
    ToolMessageBox box(std::cerr);
    HeadlessRigWindow window;
    // The one device the command works on, whatever number the core opens it as: the path
    // given, or the one COM n of the settings maps to (ToolDevice), set once the settings are
    // read.
    std::string device;
    QtSerialControl port([&](int16_t) { return device; });
    // The window takes the same lock on a device, in the same folder: one program on a radio at
    // a time.
    std::string noLockFolder;
    const std::string lockFolder = PortLock::Folder(std::getenv("XDG_RUNTIME_DIR"), noLockFolder);
    port.portLock(lockFolder, kToolCommand, noLockFolder);
    CalvexCore program(port, systemTickSource(), box, window);
    port.eventGuard(
        [&program](const std::function<void()>& event) { program.RunTickEvent(event); });
    // The window's settings are read, never written: what the tool changes in the core for its
    // own run (the port, its release) must not become the window's next start.
    program.LoadProfile();
    device = ToolDevice(program, request.port);
    // A watch on a misspelt device would wait silently for ever: it is refused unless asked to
    // wait for a device that is yet to come.
    if (request.watch && !request.waitForPort && ::access(device.c_str(), F_OK) != 0) {
        std::cerr << kToolCommand << ": " << ToolPortName(request.port, device)
                  << " is not there (--wait-for-port waits for it)\n";
        return kToolError;
    }
    // A message names the port as it was given; its detail names the device.
    const auto comNumber = ComNumberOf(request.port);
    box.portName(comNumber ? "COM " + std::to_string(*comNumber) : device);
    // The settings' port release would close the line under a read; the tool holds it until
    // it ends.
    program.ComAutoRelease(0);
    std::unique_ptr<FileBackupStore> ownFolder;
    if (!request.dir.empty()) {
        ownFolder = std::make_unique<FileBackupStore>(request.dir);
        program.backups.UseStore(*ownFolder);
    }
    program.rig.RigOpFunc_FormResource();

    // A command that runs no event loop keeps the signals' default actions: Ctrl+C ends it even
    // while its output waits on a pipe.
    if (request.command == ToolRequest::Command::Ports ||
        request.command == ToolRequest::Command::Compare) {
        stop.reset();
    }
    switch (request.command) {
        case ToolRequest::Command::Ports:
            return ListPorts(program);
        case ToolRequest::Command::Compare: {
            std::ostringstream unsaid;
            return CompareBackupFiles(program, request.files[0], request.files[1], request.csv,
                                      request.quiet ? unsaid : std::cout, std::cerr);
        }
        default:
            break;
    }

    program.ComPortNo(1);  // the number the core opens; the device is the one above
    QTimer tick;
    tick.setInterval(50);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int status = kToolError;
    // Ticks until the command quits, then closes the port and the trace.
    const auto runTicks = [&] {
        tick.start();
        app.exec();
        program.com.comOpen(false);
        program.Finish();
    };

    if (request.watch) {
        if (terminal) {
            std::cerr << "Waiting for radios on " << ToolPortName(request.port, device)
                      << "; Ctrl+C ends.\n"
                      << std::flush;
        }
        WatchCommand watch(program, box, std::cerr, ToolPortName(request.port, device));
        QObject::connect(&tick, &QTimer::timeout, &app, [&] {
            program.Tick();
            bool bell = false;
            watch.Poll(std::cout, bell);
            if (bell && terminal) std::cerr << '\a' << std::flush;
        });
        // Ctrl+C between two ticks: a backup is written whole within one tick.
        stop->onSignal([&] {
            tick.stop();
            app.quit();
        });
        runTicks();
        return watch.Stop(std::cout);
    }

    // A bar on a terminal while the radio is read; nothing when the output goes elsewhere.
    bool barShown = false;
    const auto endBar = [&barShown] {
        if (barShown) std::cerr << "\n" << std::flush;
        barShown = false;
    };
    // A message ends the bar's line first.
    box.onBeforeTell(endBar);
    std::string barMarks;
    window.onProgress([terminal, &barShown, &barMarks](const std::string& marks) {
        if (!terminal || marks.empty() || (barShown && marks == barMarks)) return;
        std::cerr << "\rReading [" << marks << "]" << std::flush;
        barShown = true;
        barMarks = marks;
    });
    if (request.command == ToolRequest::Command::Restore) {
        RestoreCommand restore(program, request.files[0], request.yes, request.toAnotherUnit,
                               ::isatty(STDIN_FILENO) != 0);
        // The answer is read as it comes, the ticks going on meanwhile.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        input.setEnabled(false);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            std::string line;
            char c = 0;
            while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
                line += c;
            input.setEnabled(false);
            restore.Answer(line);
        });
        bool asked = false;
        QObject::connect(&tick, &QTimer::timeout, &app, [&] {
            program.Tick();
            // What it says goes out after the bar's line has ended.
            std::ostringstream said;
            const auto done = restore.Poll(said, std::cerr);
            if (!done && restore.state() == RestoreCommand::State::Asking && !asked) {
                endBar();
                std::cerr << restore.question() << std::flush;
                asked = true;
                input.setEnabled(true);
            }
            if (!done) return;
            endBar();
            std::cout << said.str() << std::flush;
            status = *done;
            tick.stop();
            app.quit();
        });
        stop->onSignal([&] {
            endBar();
            if (const auto done = restore.Interrupt(std::cerr)) {
                status = *done;
                tick.stop();
                app.quit();
            }
        });
        runTicks();
        return status;
    }

    ReadAloneCommand read(program, request.command == ToolRequest::Command::Backup, request.json,
                          device);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        program.Tick();
        if (read.state() == ReadAloneCommand::State::Reading &&
            !program.rig.RigVelkaProp_ReadAloneResult() && !program.rig.RigVelkaProp_Idle()) {
            return;
        }
        endBar();
        if (const auto done = read.Poll(std::cout, std::cerr)) {
            status = *done;
            tick.stop();
            app.quit();
        }
    });
    // Ctrl+C or SIGTERM between two ticks: a backup is written whole within one tick, so it is
    // there whole or not at all; the port is closed on the way out.
    stop->onSignal([&] {
        if (read.state() != ReadAloneCommand::State::Reading) return;
        endBar();
        std::cerr << kToolCommand << ": interrupted before the read ended; nothing was kept\n";
        status = kToolError;
        tick.stop();
        app.quit();
    });
    runTicks();
    return status;
}

// Start-up of the desktop program: the command line, one copy only, the core over the real
// serial port, the 50 ms heartbeat, the main window, and an orderly end on a termination signal.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/Common.h"
#include "base/ProgramPlaces.h"
#include "link/ITickSource.h"
#include "link/PortLock.h"
#include "link/qt/QtSerialControl.h"
#include "link/qt/TerminationSignals.h"
#include "shell/CalvexCore.h"
#include "shell/CommandLine.h"
#include "shell/Diagnostics.h"
#include "shell/ProgramInfo.h"
#include "shell/RunGuarded.h"
#include "shell/qt/QtMessageBox.h"
#include "shell/qt/SingleCopy.h"
#include "shell/qt/frmMain.h"

using namespace calvex;

namespace {

QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    // Help, the version and a wrong option need no window, so no display either.
    const CommandLine commandLine =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::cout << commandLine.text << std::flush;
            return 0;
        case CommandLine::Action::Version:
            std::cout << VersionText(qVersion()) << std::flush;
            return 0;
        case CommandLine::Action::Refuse:
            std::cerr << commandLine.text << std::flush;
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    // Qt would abort with a page about platform plugins; one line says what is missing.
    if (!DisplayNamed(EnvironmentValue("QT_QPA_PLATFORM"), EnvironmentValue("DISPLAY"),
                      EnvironmentValue("WAYLAND_DISPLAY"))) {
        std::cerr << NoDisplayLine() << std::endl;
        return 1;
    }

    QApplication app(argc, argv);
    // Lets the desktop tie the window to its menu entry and icon (Wayland docks need it).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.calvex.CalvexAdj"));
    QtMessageBox realBox;
    // Every message also goes to the log Help > Save diagnostics writes.
    RecordingMessageBox box(realBox);

    // A termination signal before the window is up ends the start-up: a start-up message on
    // screen closes as by OK (the program then ends as it would after OK), and a window about
    // to show closes again at once.
    bool stopRequested = false;
    std::function<void()> onStop = [&stopRequested, &realBox] {
        stopRequested = true;
        realBox.dismiss();
    };
    TerminationSignals stopSignals([&onStop] { onStop(); });

    // A second copy would fight the first for the port. The first one comes to the front, so
    // that the technician finds the window already open.
    SingleCopy single(runtimeFolder());
    if (!single.acquire()) {
        single.knock();
        MsgBoxCritical(box, std::string("Cannot execute ") + kProgramTitle + " repeatedly.\r\n" +
                                kProgramTitle + " is already executing.");
        return 1;
    }

    frmMain window;
    realBox.parent(&window);
    window.messageLog(&box);
    // The window's own start-up questions (Const.ini) close as the message box does.
    onStop = [&stopRequested, &realBox, &window] {
        stopRequested = true;
        realBox.dismiss();
        window.DismissStartupDialog();
    };
    CalvexCore* core = nullptr;
    QtSerialControl port([&core](int16_t n) {
        return core != nullptr ? core->profMain.ComPortDevice(n)
                               : QtSerialControl::DefaultDevice(n);
    });
    // The command line's copy takes the same lock on a device, in the same folder.
    std::string noLockFolder;
    const std::string lockFolder = PortLock::Folder(std::getenv("XDG_RUNTIME_DIR"), noLockFolder);
    port.portLock(lockFolder, std::string(kProgramCommand), noLockFolder);
    CalvexCore program(port, systemTickSource(), box, window);
    core = &program;
    port.eventGuard(
        [&program](const std::function<void()>& event) { program.RunTickEvent(event); });
    program.onTaskDone([&window] { window.task(); });
    window.attach(program, box);
    QObject::connect(&single, &SingleCopy::knocked, &window, [&window] {
        if (window.isMinimized()) window.showNormal();
        window.raise();
        window.activateWindow();
    });
    program.LoadProfile();

    QTimer timSolid;
    timSolid.setInterval(50);
    QObject::connect(&timSolid, &QTimer::timeout, &app, [&] { program.Tick(); });
    timSolid.start();

    if (!window.Form_Load()) {
        program.com.AllOver();  // the settings are still saved
        return 1;
    }
    QObject::connect(&window, &frmMain::unloaded, &app, [&] {
        timSolid.stop();
        app.quit();
    });
    // From here a termination signal closes the window as File > Exit does: the port is closed,
    // the settings are saved and the program ends with status 0.
    onStop = [&window] { window.CloseOnSignal(); };
    if (stopRequested) {
        QMetaObject::invokeMethod(
            &window, [&window] { window.close(); }, Qt::QueuedConnection);
    }
    window.show();
    // From here on a message box must not stall the tick chain behind it.
    realBox.blocking(false);
    return app.exec();
}

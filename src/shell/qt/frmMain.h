#pragma once

#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "link/qt/SerialDevices.h"
#include "rig/IRigBackups.h"
#include "rig/IRigWindow.h"
#include "rig/RigVelkaLayout.h"
#include "shell/qt/BackupsDialog.h"
#include "shell/qt/Charts.h"
#include "shell/qt/ConsoleListWidget.h"
#include "shell/qt/ConstantsWindow.h"
#include "shell/qt/HelpWindows.h"
#include "shell/qt/MonitorListWidget.h"
#include "shell/qt/QtListBox.h"
#include "shell/qt/ReportWindow.h"
#include "shell/qt/SerialDevicesDialog.h"
#include "shell/qt/VisitsDialog.h"

namespace calvex {

class CalvexCore;
class IMessageBox;
class RecordingMessageBox;

// The only visible window: three buttons, the console with its two monitor lists, the title
// panel, the parameter dump, the port label and the Option menus. It draws what the core
// decides; every event it takes is handed to the core, guarded, at once.
class frmMain final : public QMainWindow, public IRigWindow {
    Q_OBJECT

  public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Wires the window to the core; until then events do nothing. The core's message for a port
    // that fails gets its advice from here.
    void attach(CalvexCore& core, IMessageBox& box);
    // Where the serial devices present come from (QSerialPortInfo unless a test says).
    void deviceSource(SerialDeviceSource source) { deviceSource_ = std::move(source); }
    // Asks where File > Save image as writes, given the name suggested (a file dialog unless a
    // test says); an empty answer saves nothing.
    using SaveFileChooser = std::function<QString(const QString& suggested)>;
    void saveFileChooser(SaveFileChooser choose) { saveFileChooser_ = std::move(choose); }
    // Asks for a backup file to open; a file dialog unless a test says.
    void openFileChooser(SaveFileChooser choose) { openFileChooser_ = std::move(choose); }
    // The messages of this run, for Help > Save diagnostics.
    void messageLog(const RecordingMessageBox* log) { messageLog_ = log; }
    // Opens a folder for the About window (the desktop's file manager unless a test says).
    void folderOpener(AboutDialog::FolderOpener open) { folderOpener_ = std::move(open); }
    // Runs a window of the start-up (the Const.ini boxes and the guide they open) until it is
    // closed: exec() unless a test says.
    using DialogRunner = std::function<void(QDialog&)>;
    void startupDialogRunner(DialogRunner run) { startupDialogRunner_ = std::move(run); }
    // A termination signal during the start-up: the question on screen closes as by its
    // safe answer (the program then ends), and no other is asked.
    void DismissStartupDialog();
    // The text Help > Save diagnostics writes.
    std::string DiagnosticsText() const;
    // Reads the constants file, sets the captions and lays the window out. False when the
    // constants file cannot be read (the message has been shown).
    bool Form_Load();
    // The window's part of every tick: menu check marks and the port label.
    void task();
    // The caption of the title panel's label.
    static QString TitleText();

    // IRigWindow
    void cmd00Caption(int16_t i, const std::string& caption) override;
    void cmd00Enabled(int16_t i, bool enabled) override;
    void cmd00Default(int16_t i, bool isDefault) override;
    void cmd00Cancel(int16_t i, bool isCancel) override;
    void cmd00SetFocus(int16_t i) override;
    bool fra01Visible(int16_t i) const override;
    void fra01Visible(int16_t i, bool visible) override;
    IListBox& lbo01(int16_t i) override;
    IListBox& lboConsole() override { return *consoleBox_; }
    void lboConsoleSetFocus() override { lboConsole_->setFocus(); }
    void lblProgressCaption(const std::string& caption) override;
    void txtDispParaText(const std::string& text) override;
    void Beep() override;
    double screenWidth() const override;
    double screenHeight() const override;
    void windowPlacement(const TwipRect& r) override;
    LayoutInput layoutInput() const override;
    void applyLayout(const RigVelkaLayout& layout) override;
    void monitorAge(int16_t list, const std::string& text, bool stale) override;
    void monitorRowStale(int16_t list, int16_t row, bool stale) override;

    // Controls, for tests.
    QPushButton* button(int i) const { return cmd00_.at(static_cast<std::size_t>(i)); }
    ConsoleListWidget* consoleList() const { return lboConsole_; }
    MonitorListWidget* monitorList(int i) const { return lbo01_.at(static_cast<std::size_t>(i)); }
    QLabel* portLabel() const { return lblComBusy_; }
    QFrame* panel(int i) const { return fra01_.at(static_cast<std::size_t>(i)); }
    QAction* comPortAction(int i) const { return mnuOptSelCom_.at(static_cast<std::size_t>(i)); }
    QAction* releaseAction(int i) const {
        return mnuOptionSelAutoRelease_.at(static_cast<std::size_t>(i));
    }
    QMenu* portMenu() const { return mnuOptPort_; }
    QAction* traceAction() const { return mnuOptTrace_; }
    QAction* reportAction() const { return mnuFileReport_; }
    QAction* technicianAction() const { return mnuOptTechnician_; }
    ReportWindow* reportWindow() const { return report_.data(); }
    QAction* liveAction() const { return mnuOptLive_; }
    QAction* sweepAction() const { return mnuViewSweep_; }
    QAction* readingsChartAction() const { return mnuViewReadings_; }
    QAction* constantsAction() const { return mnuViewConstants_; }
    QAction* zoomInAction() const { return mnuViewZoomIn_; }
    QAction* zoomOutAction() const { return mnuViewZoomOut_; }
    QAction* zoomNormalAction() const { return mnuViewZoomNormal_; }
    int zoomShown() const { return zoomShown_; }
    QLabel* traceLabel() const { return lblTrace_; }
    QInputDialog* technicianDialog() const { return technicianDialog_.data(); }
    ConstantsWindow* constantsWindow() const { return constants_.data(); }
    SweepWindow* sweepWindow() const { return sweepWindow_.data(); }
    ReadingsChart* readingsChart() const { return readingsChart_.data(); }
    QLabel* ageLabel(int i) const { return monitorList(i)->note(); }
    // Some value of list i is to be doubted (each row is greyed on its own).
    bool monitorStale(int i) const { return staleList_.at(static_cast<std::size_t>(i)); }
    // The value in row (from 0, below the heading) of list i is greyed.
    bool monitorRowGreyed(int i, int row) const;
    QAction* guideAction() const { return mnuHelpGuide_; }
    QAction* keysAction() const { return mnuHelpKeys_; }
    QAction* diagnosticsAction() const { return mnuHelpDiagnostics_; }
    // The note that the diagnostics were saved, while it is open.
    QMessageBox* diagnosticsSaved() const { return diagnosticsSaved_.data(); }
    QAction* aboutAction() const { return mnuHelpAbout_; }
    UserGuideWindow* guideWindow() const { return guide_.data(); }
    AboutDialog* aboutDialog() const { return about_.data(); }
    QAction* serialDevicesAction() const { return mnuOptSerialDevices_; }
    SerialDevicesDialog* serialDevicesDialog() const { return serialDevices_.data(); }
    QPlainTextEdit* dispPara() const { return txtDispPara_; }
    QAction* saveImageAction() const { return mnuFileSaveImage_; }
    QAction* backupsFolderAction() const { return mnuFileBackupsFolder_; }
    QAction* compareAction() const { return mnuFileCompare_; }
    QAction* restoreAction() const { return mnuFileRestore_; }
    QAction* restoreFileAction() const { return mnuFileRestoreFile_; }
    BackupsDialog* backupsDialog() const { return backupsDialog_.data(); }
    VisitsDialog* visitsDialog() const { return visitsDialog_.data(); }
    QLabel* statusLine() const { return statusLine_; }
    QMessageBox* restoredBox() const { return restoredBox_.data(); }
    QAction* undoAction() const { return mnuEditUndo_; }
    QAction* putBackEveryAction() const { return mnuEditEveryFound_; }
    QMessageBox* putBackBox() const { return putBackBox_.data(); }
    // The question asked when the window is closed while a restore writes, while it is open.
    QMessageBox* closeBox() const { return closeBox_.data(); }

    // A termination signal (logout, a service manager): nobody may be there to answer, so a
    // restore writing the radio is let end, verified or failed, and the window closes then;
    // otherwise as close().
    void CloseOnSignal();

  signals:
    // The window has closed: the port is closed and the settings are saved.
    void unloaded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void Guard(const std::function<void()>& event);
    void KeyTypedOnButton(const QString& text);
    void PaintPortLabel(bool open);
    void RefreshPortCaptions();
    void ShowSerialDevices();
    void SaveImageAs();
    void OpenBackupsFolder();
    void ShowBackups(BackupsDialog::Mode mode);
    // A notice of the core has been shown (a restore that succeeded is told here).
    void NoticeShown(const Notice& notice);
    // The window's title names the connected radio; changed console lines show their found
    // value (View > Found values).
    void ShowRadioAndChanges();
    // The console line selected; -1 none.
    int16_t SelectedItem() const;
    // Edit > Put back every item as found…: the items listed, then sent once confirmed.
    void AskPutBackEveryItem();
    // A close while a restore runs: one before the write stops it (nothing is lost); one during
    // the write or its verifying read asks first, without stopping the tick. True while the
    // window stays open for it.
    bool HoldCloseForRestore();
    void AskCloseDuringRestore();
    // Ends the restore under way with a reset, as the command line's second interrupt does.
    void StopRestore();
    // From now on the window closes once the restore has ended and, with afterItsMessage, the
    // message on how it ended has been closed.
    void CloseWhenRestoreEnds(bool afterItsMessage);
    // Closes the window once ready() holds.
    void CloseWhen(std::function<bool()> ready);
    void ShowUserGuide();
    void ShowConstants();
    // View > Zoom: the console's text a step larger (+1), smaller (-1) or normal (0), kept.
    void Zoom(int step);
    void ApplyZoom();
    // The start-up's words on Const.ini: why it could not be read (the program then ends), or
    // its lines that are not wholly a number, asking whether to go on (true) with them.
    void TellConstantsMissing();
    bool ConfirmConstantsDoubts();
    // A button of a start-up box that opens the folder where Const.ini is (or belongs), the
    // box staying open.
    void AddOpenConstantsFolder(QMessageBox& box);
    void RunStartupDialog(QDialog& dialog);
    void OpenFolder(const QString& folder);
    // Option > Technician: asks the name the report gives, without stopping the tick; named
    // runs once a name is given.
    void AskTechnician(std::function<void()> named = {});
    void ShowReport();
    void ShowReport(ServiceReport report);
    ServiceVisit VisitFacts() const;
    // Shows a window of the program in front. The first time where the window of that name
    // stood when last closed, else beside this window, clear of the console; wholly on a screen.
    void Present(QWidget& window, const char* name);
    void ShowSweepCurves();
    void ShowReadingsChart();
    void ShowKeys();
    void ShowAbout();
    void SaveDiagnostics();
    void TellDiagnosticsSaved(const QString& path);
    std::vector<NamedFolder> ProgramFolders() const;
    // The free area of this window's screen.
    QRect Room() const;
    QSize FrameAllowance() const;
    // The console's height with every line shown, in twips (0 while it is empty).
    double ConsoleNeeded() const;
    // No control covers another, and the console shows every line, at any allowed size.
    void KeepMinimumSize();
    // The least size at the console's font now; whether a size fits this window's screen.
    QSize LeastSize(double monitorHeight = kMonitorLeastHeight) const;
    bool FitsScreen(QSize least) const;
    void SetConsoleZoom(int steps);
    // The menu bar's and the status line's height together.
    int BarsHeight() const;
    int px(double twips) const;
    double twips(int px) const;
    void place(QWidget* w, const TwipRect& r) const;

    CalvexCore* core_ = nullptr;
    IMessageBox* box_ = nullptr;
    std::string keyBuffer_;
    bool closed_ = false;
    // A procedure stopped by the closing puts back what it tried first; the window closes
    // once that is done, or after kPutBackWaitMs at most.
    static constexpr qint64 kPutBackWaitMs = 1500;
    bool puttingBackForClose_ = false;
    QPointer<QMessageBox> closeBox_;
    // "Close when it ends" was chosen: the window closes by itself after the restore's end.
    bool closeWhenRestoreEnds_ = false;

    QWidget* central_ = nullptr;
    std::array<QFrame*, 2> linSepa_{};
    QLabel* lblComBusy_ = nullptr;
    std::array<QPushButton*, 3> cmd00_{};
    std::array<bool, 3> isDefault_{};
    std::array<bool, 3> isCancel_{};
    std::array<QFrame*, 4> fra01_{};
    std::array<MonitorListWidget*, 2> lbo01_{};
    ConsoleListWidget* lboConsole_ = nullptr;
    QAction* mnuViewFound_ = nullptr;
    QAction* mnuEditUndo_ = nullptr;
    QAction* mnuEditFound_ = nullptr;
    QAction* mnuEditEveryFound_ = nullptr;
    QPointer<QMessageBox> putBackBox_;
    // The title before the radio's name: the program's, unless something replaced it.
    QString baseTitle_;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    QPlainTextEdit* txtDispPara_ = nullptr;
    QMenu* mnuOptPort_ = nullptr;
    std::array<QAction*, 5> mnuOptSelCom_{};
    QAction* mnuOptSerialDevices_ = nullptr;
    QPointer<SerialDevicesDialog> serialDevices_;
    SerialDeviceSource deviceSource_ = PresentSerialDevices;
    SaveFileChooser saveFileChooser_;
    SaveFileChooser openFileChooser_;
    QAction* mnuFileSaveImage_ = nullptr;
    QAction* mnuFileBackupsFolder_ = nullptr;
    QAction* mnuFileCompare_ = nullptr;
    QAction* mnuFileRestore_ = nullptr;
    QAction* mnuFileRestoreFile_ = nullptr;
    QPointer<BackupsDialog> backupsDialog_;
    QPointer<VisitsDialog> visitsDialog_;
    // The status line: a procedure's step and what to do next, then how it ended.
    QLabel* statusLine_ = nullptr;
    // Whether the backups dialog last saw a transceiver it may compare with and restore to.
    bool backupsConnected_ = false;
    QPointer<QMessageBox> restoredBox_;
    std::array<QAction*, 6> mnuOptionSelAutoRelease_{};
    QAction* mnuOptTrace_ = nullptr;
    QAction* mnuOptTechnician_ = nullptr;
    QAction* mnuFileReport_ = nullptr;
    QPointer<ReportWindow> report_;
    QAction* mnuOptLive_ = nullptr;
    QAction* mnuViewSweep_ = nullptr;
    QAction* mnuViewReadings_ = nullptr;
    QPointer<SweepWindow> sweepWindow_;
    QPointer<ReadingsChart> readingsChart_;
    std::array<bool, 2> staleList_{};
    QAction* mnuHelpGuide_ = nullptr;
    QAction* mnuHelpKeys_ = nullptr;
    QAction* mnuHelpDiagnostics_ = nullptr;
    QAction* mnuHelpAbout_ = nullptr;
    QPointer<UserGuideWindow> guide_;
    QPointer<ConstantsWindow> constants_;
    QAction* mnuViewConstants_ = nullptr;
    QAction* mnuViewZoomIn_ = nullptr;
    QAction* mnuViewZoomOut_ = nullptr;
    QAction* mnuViewZoomNormal_ = nullptr;
    QLabel* lblTrace_ = nullptr;
    QPointer<QInputDialog> technicianDialog_;
    bool technicianAsked_ = false;
    QPointer<QDialog> startupDialog_;
    bool startupDismissed_ = false;
    // Gone as this window goes, before the windows it owns are deleted (see Present).
    std::shared_ptr<int> keepsPlaces_ = std::make_shared<int>(0);
    // The console's zoom as shown: the one kept, or less where the screen holds no more.
    int zoomShown_ = 0;
    // The bars' height the last layout allowed for.
    int barsAtLayout_ = 0;
    DialogRunner startupDialogRunner_;
    QPointer<QDialog> keys_;
    QPointer<AboutDialog> about_;
    const RecordingMessageBox* messageLog_ = nullptr;
    AboutDialog::FolderOpener folderOpener_;
    QPointer<QMessageBox> diagnosticsSaved_;
    std::unique_ptr<QtListBox> consoleBox_;
    std::array<std::unique_ptr<QtListBox>, 2> monitorBoxes_;
};

}  // namespace calvex

#include "shell/qt/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/AtomicFile.h"
#include "base/Common.h"
#include "base/ProgramPlaces.h"
#include "rig/LiveReadings.h"
#include "shell/CalvexCore.h"
#include "shell/ChosenFile.h"
#include "shell/Diagnostics.h"
#include "shell/ProgramInfo.h"
#include "shell/RunGuarded.h"
#include "shell/qt/Charts.h"
#include "shell/qt/HelpWindows.h"
#include "shell/qt/PlainText.h"
#include "shell/qt/PortAdvice.h"
#include "shell/qt/ReportWindow.h"
#include "shell/qt/ScreenPlacement.h"

namespace calvex {

namespace {

constexpr double kTwipsPerInch = 1440;

// The bench key sequence and the caption it shows, kept only in their shifted forms: the
// sequence as typed characters each raised by one and upper-cased, the caption reversed with
// each character raised by one.
constexpr const char* kShiftedTrigger = "WFMLB.TFSWJDF";
constexpr const char* kShiftedCaption = "fepn!idofc!blmfW";

QString fromBytes(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// A button's caption with its first letter underlined: Alt and that letter press it. The three
// captions start with C, R and D, clear of the menus' letters (F, E, O, V, H).
QString WithMnemonic(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter()) return text.insert(i, QLatin1Char('&'));
    }
    return text;
}

QFont monospace(double points, bool bold = false) {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The SHA-256 of a file, for telling one constants file from another.
std::string ChecksumOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "(no checksum: the file cannot be read)";
    return "SHA-256 " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                            .toHex()
                            .toStdString();
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setFont(monospace(9));
    BuildControls();
    BuildMenus();
    qApp->installEventFilter(this);
}

frmMain::~frmMain() {
    qApp->removeEventFilter(this);
}

QString frmMain::TitleText() {
    return QString::fromLatin1(kProgramTitle) +
           QStringLiteral(
               "\nAdjust Utility for Velka\n"
               "For service use: every change reaches the transceiver at once.");
}

void frmMain::BuildControls() {
    central_ = new QWidget(this);
    setCentralWidget(central_);

    for (std::size_t i = 0; i < 2; ++i) {
        linSepa_[i] = new QFrame(central_);
        linSepa_[i]->setAutoFillBackground(true);
        QPalette p = linSepa_[i]->palette();
        p.setColor(QPalette::Window, palette().color(i == 0 ? QPalette::Dark : QPalette::Light));
        linSepa_[i]->setPalette(p);
    }

    lblComBusy_ = new QLabel(central_);
    lblComBusy_->setFont(monospace(9, true));
    PaintPortLabel(false);  // no port is open before the first tick

    for (std::size_t i = 0; i < cmd00_.size(); ++i) {
        cmd00_[i] = new QPushButton(central_);
        cmd00_[i]->setAutoDefault(false);
        cmd00_[i]->setFocusPolicy(Qt::StrongFocus);
        const auto index = static_cast<int16_t>(i);
        connect(cmd00_[i], &QPushButton::clicked, this,
                [this, index] { Guard([&] { core_->Click(index); }); });
    }

    fra01_[1] = new QFrame(central_);
    fra01_[1]->setFrameShape(QFrame::StyledPanel);
    fra01_[2] = new QFrame(fra01_[1]);
    fra01_[2]->setFrameShape(QFrame::NoFrame);
    for (std::size_t i = 0; i < 2; ++i) {
        lbo01_[i] = new MonitorListWidget(fra01_[2]);
        lbo01_[i]->setFont(monospace(8.25));
        lbo01_[i]->setFocusPolicy(Qt::NoFocus);
        monitorBoxes_[i] = std::make_unique<QtListBox>(*lbo01_[i]);
        // How old the values are, under the list's lines.
        lbo01_[i]->note()->setFont(monospace(7.5));
    }
    lboConsole_ = new ConsoleListWidget(fra01_[1]);
    lboConsole_->setSelectionMode(QAbstractItemView::SingleSelection);
    lboConsole_->setItemDelegate(new ConsoleMarkDelegate(lboConsole_));
    consoleBox_ = std::make_unique<QtListBox>(*lboConsole_);
    lboConsole_->onUpDown = [this](int i, int step) {
        Guard([&] { core_->StepItem(static_cast<int16_t>(i), static_cast<int16_t>(step)); });
    };
    lboConsole_->onEnter = [this](int i) {
        Guard([&] { core_->console.EnterPushed(static_cast<int16_t>(i)); });
    };
    lboConsole_->onEscape = [this] { Guard([&] { core_->rig.RigOpFunc_StopProcedure(); }); };
    // A procedure's end note stays until the next key.
    lboConsole_->onKey = [this] { Guard([&] { core_->KeyPressed(); }); };
    statusLine_ = new QLabel(this);
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setAccessibleName(QStringLiteral("Status"));
    statusBar()->addWidget(statusLine_, 1);
    // A trace holds a customer's channels and serial: recording is never silent.
    lblTrace_ = new QLabel(QStringLiteral("Recording wire trace"), this);
    lblTrace_->setTextFormat(Qt::PlainText);
    lblTrace_->setToolTip(
        QStringLiteral("Every byte on the line is written to a file in the traces folder "
                       "(Option > Record wire trace turns it off)."));
    statusBar()->addPermanentWidget(lblTrace_);
    lblTrace_->hide();

    fra01_[0] = new QFrame(central_);
    fra01_[0]->setFrameShape(QFrame::StyledPanel);
    lblProgress_ = new QLabel(fra01_[0]);
    lblProgress_->setFont(monospace(9, true));
    lblTitle_ = new QLabel(fra01_[0]);
    lblTitle_->setFont(monospace(9.75));
    lblTitle_->setAlignment(Qt::AlignHCenter);

    fra01_[3] = new QFrame(central_);
    fra01_[3]->setFrameShape(QFrame::StyledPanel);
    txtDispPara_ = new QPlainTextEdit(fra01_[3]);
    txtDispPara_->setReadOnly(true);
    txtDispPara_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDispPara_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDispPara_->setFocusPolicy(Qt::StrongFocus);
    txtDispPara_->setTabChangesFocus(true);

    // The console list first; the buttons and the dump close the chain.
    QWidget::setTabOrder(lboConsole_, cmd00_[0]);
    QWidget::setTabOrder(cmd00_[0], cmd00_[1]);
    QWidget::setTabOrder(cmd00_[1], cmd00_[2]);
    QWidget::setTabOrder(cmd00_[2], txtDispPara_);

    // Idle: the title panel is shown until a connection is made.
    fra01_[1]->hide();
    fra01_[3]->hide();
}

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Enabled by the task, as the connection and a restore allow.
    mnuFileSaveImage_ = file->addAction(QStringLiteral("Save image &as\u2026"));
    connect(mnuFileSaveImage_, &QAction::triggered, this, [this] { SaveImageAs(); });
    mnuFileBackupsFolder_ = file->addAction(QStringLiteral("Open &backups folder"));
    connect(mnuFileBackupsFolder_, &QAction::triggered, this, [this] { OpenBackupsFolder(); });
    mnuFileCompare_ = file->addAction(QStringLiteral("&Compare with backup\u2026"));
    connect(mnuFileCompare_, &QAction::triggered, this,
            [this] { ShowBackups(BackupsDialog::Mode::Compare); });
    mnuFileRestore_ = file->addAction(QStringLiteral("&Restore backup to radio\u2026"));
    connect(mnuFileRestore_, &QAction::triggered, this,
            [this] { ShowBackups(BackupsDialog::Mode::Restore); });
    mnuFileRestoreFile_ = file->addAction(QStringLiteral("Restore from &file\u2026"));
    connect(mnuFileRestoreFile_, &QAction::triggered, this, [this] {
        ShowBackups(BackupsDialog::Mode::Restore);
        if (backupsDialog_ != nullptr) backupsDialog_->OpenFile();
    });
    mnuFileReport_ = file->addAction(QStringLiteral("Service re&port\u2026"));
    mnuFileReport_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(mnuFileReport_, &QAction::triggered, this, [this] { ShowReport(); });
    for (QAction* a : {mnuFileSaveImage_, mnuFileRestore_, mnuFileRestoreFile_})
        a->setEnabled(false);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEditUndo_ = edit->addAction(QStringLiteral("&Undo"));
    mnuEditUndo_->setShortcut(QKeySequence::Undo);
    connect(mnuEditUndo_, &QAction::triggered, this,
            [this] { Guard([&] { core_->Undo(SelectedItem()); }); });
    mnuEditFound_ = edit->addAction(QStringLiteral("Put back as &found"));
    connect(mnuEditFound_, &QAction::triggered, this,
            [this] { Guard([&] { core_->PutBackAsFound(SelectedItem()); }); });
    mnuEditEveryFound_ = edit->addAction(QStringLiteral("Put back &every item as found\u2026"));
    connect(mnuEditEveryFound_, &QAction::triggered, this, [this] { AskPutBackEveryItem(); });

    QMenu* option = menuBar()->addMenu(QStringLiteral("&Option"));
    // A click only chooses; the marks are the task's, which shows what the core took. Qt
    // toggles a checkable action before it reports the click, so the mark is put back first.
    mnuOptPort_ = option->addMenu(QStringLiteral("&Port"));
    for (int i = 1; i <= 4; ++i) {
        QAction* a = mnuOptPort_->addAction(QStringLiteral("COM &%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a, i](bool checked) {
            a->setChecked(!checked);
            Guard([&] { core_->ComPortNo(static_cast<int16_t>(i)); });
        });
        mnuOptSelCom_[static_cast<std::size_t>(i)] = a;
    }
    mnuOptPort_->addSeparator();
    mnuOptSerialDevices_ = mnuOptPort_->addAction(QStringLiteral("&Serial devices\u2026"));
    connect(mnuOptSerialDevices_, &QAction::triggered, this, [this] { ShowSerialDevices(); });
    connect(mnuOptPort_, &QMenu::aboutToShow, this, [this] { RefreshPortCaptions(); });

    QMenu* release = option->addMenu(QStringLiteral("&Auto port release"));
    for (int i = 0; i <= 5; ++i) {
        QAction* a =
            release->addAction(i == 0 ? QStringLiteral("&OFF") : QStringLiteral("&%1 sec").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a, i](bool checked) {
            a->setChecked(!checked);
            Guard([&] { core_->ComAutoRelease(static_cast<int16_t>(i)); });
        });
        mnuOptionSelAutoRelease_[static_cast<std::size_t>(i)] = a;
    }

    option->addSeparator();
    mnuOptLive_ = option->addAction(QStringLiteral("&Live readings"));
    mnuOptLive_->setCheckable(true);
    connect(mnuOptLive_, &QAction::triggered, this, [this](bool checked) {
        mnuOptLive_->setChecked(!checked);
        Guard([&] { core_->LiveReadings(checked); });
    });
    mnuOptTechnician_ = option->addAction(QStringLiteral("&Technician\u2026"));
    connect(mnuOptTechnician_, &QAction::triggered, this, [this] { AskTechnician(); });
    mnuOptTrace_ = option->addAction(QStringLiteral("Record wire t&race"));
    mnuOptTrace_->setCheckable(true);
    connect(mnuOptTrace_, &QAction::triggered, this, [this](bool checked) {
        mnuOptTrace_->setChecked(!checked);
        Guard([&] { core_->RecordWireTrace(checked); });
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    mnuViewSweep_ = view->addAction(QStringLiteral("&Sweep curves"));
    connect(mnuViewSweep_, &QAction::triggered, this, [this] { ShowSweepCurves(); });
    mnuViewReadings_ = view->addAction(QStringLiteral("&Readings chart"));
    connect(mnuViewReadings_, &QAction::triggered, this, [this] { ShowReadingsChart(); });
    mnuViewConstants_ = view->addAction(QStringLiteral("&Constants"));
    connect(mnuViewConstants_, &QAction::triggered, this, [this] { ShowConstants(); });
    view->addSeparator();
    // Read from across the bench: the console's text grows with the technician's choice.
    mnuViewZoomIn_ = view->addAction(QStringLiteral("Zoom &in"));
    mnuViewZoomIn_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(mnuViewZoomIn_, &QAction::triggered, this, [this] { Zoom(+1); });
    mnuViewZoomOut_ = view->addAction(QStringLiteral("Zoom &out"));
    mnuViewZoomOut_->setShortcut(QKeySequence::ZoomOut);
    connect(mnuViewZoomOut_, &QAction::triggered, this, [this] { Zoom(-1); });
    mnuViewZoomNormal_ = view->addAction(QStringLiteral("&Normal size"));
    mnuViewZoomNormal_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(mnuViewZoomNormal_, &QAction::triggered, this, [this] { Zoom(0); });
    view->addSeparator();
    mnuViewFound_ = view->addAction(QStringLiteral("&Found values"));
    mnuViewFound_->setCheckable(true);
    mnuViewFound_->setChecked(true);
    connect(mnuViewFound_, &QAction::triggered, this,
            [this](bool checked) { Guard([&] { core_->ShowFoundValues(checked); }); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelpGuide_ = help->addAction(QStringLiteral("&User guide"));
    mnuHelpGuide_->setShortcut(QKeySequence::HelpContents);
    connect(mnuHelpGuide_, &QAction::triggered, this, [this] { ShowUserGuide(); });
    mnuHelpKeys_ = help->addAction(QStringLiteral("&Keys"));
    connect(mnuHelpKeys_, &QAction::triggered, this, [this] { ShowKeys(); });
    help->addSeparator();
    mnuHelpDiagnostics_ = help->addAction(QStringLiteral("Save &diagnostics\u2026"));
    connect(mnuHelpDiagnostics_, &QAction::triggered, this, [this] { SaveDiagnostics(); });
    help->addSeparator();
    mnuHelpAbout_ = help->addAction(QStringLiteral("&About Calvex ADJ"));
    connect(mnuHelpAbout_, &QAction::triggered, this, [this] { ShowAbout(); });
}

namespace {

// Where a window stands, as the settings keep it.
std::string PlaceText(const QWidget& window) {
    return window.saveGeometry().toHex().toStdString();
}

// Puts a window where it stood, at its size; false when there is nothing kept, or that place
// now lies over keepClear (the console, on the desktop) or across a screen's edge: the window
// keeps the size and is placed anew.
bool RestorePlace(QWidget& window, const std::string& place, const QRect& keepClear = {}) {
    if (place.empty()) return false;
    const QByteArray geometry = QByteArray::fromHex(QByteArray::fromStdString(place));
    if (!window.restoreGeometry(geometry)) return false;
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    return screen != nullptr && screen->availableGeometry().contains(window.geometry()) &&
           !window.geometry().intersects(keepClear);
}

// Keeps a window's place when it is hidden (closed), for the next time it opens.
class PlaceKeeper final : public QObject {
  public:
    PlaceKeeper(QWidget& window, std::function<void(const std::string&)> keep)
        : QObject(&window), keep_(std::move(keep)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            if (auto* w = qobject_cast<QWidget*>(watched); w != nullptr && w->isWindow()) {
                keep_(PlaceText(*w));
            }
        }
        return false;
    }

  private:
    std::function<void(const std::string&)> keep_;
};

}  // namespace

void frmMain::Present(QWidget& window, const char* name) {
    // Placed once: where the technician moves it afterwards is left alone.
    const char* placed = "calvexPlaced";
    const bool first = !window.property(placed).toBool();
    const QRect console = lboConsole_->isVisible()
                              ? QRect(lboConsole_->mapToGlobal(QPoint(0, 0)), lboConsole_->size())
                              : QRect();
    if (first && RestorePlace(window, core_->WindowPlace(name), console)) {
        window.setProperty(placed, true);
    }
    if (first) {
        // A window deleted with this one is hidden once more: by then neither is there to keep
        // its place in.
        new PlaceKeeper(window, [this, alive = std::weak_ptr<int>(keepsPlaces_),
                                 key = std::string(name)](const std::string& place) {
            if (!alive.expired() && core_ != nullptr) core_->WindowPlace(key, place);
        });
    }
    window.show();
    window.raise();
    window.activateWindow();
    if (!window.property(placed).toBool()) {
        PlaceBesideOwner(window, *this, console.translated(-frameGeometry().topLeft()));
        window.setProperty(placed, true);
    }
}

void frmMain::ShowSweepCurves() {
    if (core_ == nullptr) return;
    if (sweepWindow_ == nullptr) {
        sweepWindow_ = new SweepWindow(this);
        sweepWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    sweepWindow_->refresh(core_->rig.RigVelkaProp_SweepCurves());
    Present(*sweepWindow_, "SweepCurves");
}

void frmMain::ShowReadingsChart() {
    if (core_ == nullptr) return;
    if (readingsChart_ == nullptr) {
        readingsChart_ = new ReadingsChart(this);
        readingsChart_->setAttribute(Qt::WA_DeleteOnClose);
    }
    readingsChart_->refresh(core_->rig.RigVelkaProp_ReadingsHistory(),
                            core_->rig.RigVelkaProp_ClockMs());
    Present(*readingsChart_, "ReadingsChart");
}

void frmMain::monitorAge(int16_t list, const std::string& text, bool stale) {
    if (list < 0 || list >= static_cast<int16_t>(lbo01_.size())) return;
    const auto i = static_cast<std::size_t>(list);
    lbo01_[i]->setNote(QString::fromStdString(text));
    staleList_[i] = stale;
}

void frmMain::monitorRowStale(int16_t list, int16_t row, bool stale) {
    if (list < 0 || list >= static_cast<int16_t>(lbo01_.size())) return;
    QListWidgetItem* item = lbo01_[static_cast<std::size_t>(list)]->item(row + 1);
    if (item == nullptr) return;
    // Old values are greyed one by one, so that nobody adjusts by them; the label under the
    // list says why and how to refresh them.
    item->setForeground(stale ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush());
    item->setData(Qt::AccessibleDescriptionRole, stale ? QStringLiteral("old value") : QVariant());
}

bool frmMain::monitorRowGreyed(int i, int row) const {
    const QListWidgetItem* item = lbo01_.at(static_cast<std::size_t>(i))->item(row + 1);
    return item != nullptr && item->foreground().style() != Qt::NoBrush;
}

void frmMain::AskTechnician(std::function<void()> named) {
    if (core_ == nullptr) return;
    // Not modal: the tick and the radio go on while the name is typed.
    auto* ask = new QInputDialog(this);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setWindowTitle(QStringLiteral("Technician"));
    ask->setLabelText(QStringLiteral("The name the service report gives:"));
    ask->setTextValue(QString::fromStdString(core_->Technician()));
    connect(ask, &QInputDialog::textValueSelected, this,
            [this, named = std::move(named)](const QString& name) {
                Guard([&] { core_->Technician(name.trimmed().toStdString()); });
                if (named && !core_->Technician().empty()) named();
            });
    technicianDialog_ = ask;
    ask->open();
}

ServiceVisit frmMain::VisitFacts() const {
    ServiceVisit facts;
    const QDateTime now = QDateTime::currentDateTime();
    const auto stamp = [](const QDateTime& t) {
        return (t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" (") +
                t.toUTC().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC)"))
            .toStdString();
    };
    facts.time = stamp(now);
    facts.technician = core_->Technician();
    facts.constPath = core_->rig.RigVelkaProp_ConstFileInUse();
    facts.constChecksum = ChecksumOf(facts.constPath);
    for (std::size_t i = 0; i < lbo01_.size(); ++i) {
        for (int row = 1; row < lbo01_[i]->count(); ++row)
            facts.readings.push_back(lbo01_[i]->item(row)->text().toStdString());
    }
    // The time of the oldest value shown, from the transceiver class's clock.
    std::optional<int64_t> oldest;
    for (int16_t list = 0; list < 2; ++list) {
        const auto at = core_->rig.RigVelkaProp_ReadAt(list);
        if (at && (!oldest || *at < *oldest)) oldest = at;
    }
    if (oldest) {
        facts.readingsTime = stamp(now.addMSecs(-(core_->rig.RigVelkaProp_ClockMs() - *oldest)));
    }
    if (const CalvexCore::Visit* visit = core_->CurrentVisit();
        visit != nullptr && !visit->record.firstReadings.empty()) {
        facts.readingsFoundTime =
            stamp(QDateTime::fromSecsSinceEpoch(visit->record.firstReadingsAt).toLocalTime());
    }
    return facts;
}

void frmMain::ShowReport() {
    if (core_ == nullptr) return;
    const bool underWay = core_->rig.RigVelkaProp_EditEnabled() && core_->VisitFound();
    const auto reportUnderWay = [this] {
        // A report that could not be made is reported once, and no empty one is shown.
        const auto show = [this] {
            std::optional<ServiceReport> report;
            Guard([&] { report = core_->ReportOfVisit(VisitFacts()); });
            if (report) ShowReport(std::move(*report));
        };
        show();
        // The first report of a run without a name asks for it once; the report shown is made
        // again with the name given.
        if (report_ != nullptr && core_->Technician().empty() && !technicianAsked_) {
            technicianAsked_ = true;
            AskTechnician([this, show] {
                if (report_ != nullptr) show();
            });
        }
    };
    std::vector<VisitRecord> earlier;
    Guard([&] {
        // A journals folder that cannot be read leaves the visit under way and the backups.
        if (auto listed = core_->EarlierVisits()) earlier = std::move(*listed);
    });
    if (earlier.empty()) {
        // Nothing to choose from: the visit under way, or an earlier one from its backups.
        if (underWay) {
            reportUnderWay();
        } else {
            ShowBackups(BackupsDialog::Mode::Compare);
        }
        return;
    }
    if (visitsDialog_ != nullptr) visitsDialog_->close();
    VisitsDialog::Actions actions;
    actions.reportUnderWay = reportUnderWay;
    actions.reportOf = [this](const VisitRecord& record) {
        std::optional<ServiceReport> report;
        Guard([&] { report = core_->ReportOfJournal(VisitFacts(), record); });
        if (report) ShowReport(std::move(*report));
    };
    actions.fromBackups = [this] { ShowBackups(BackupsDialog::Mode::Compare); };
    visitsDialog_ =
        new VisitsDialog(underWay ? QString::fromStdString(core_->ConnectedRadioName()) : QString(),
                         underWay, std::move(earlier), std::move(actions), this);
    visitsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    Present(*visitsDialog_, "Visits");
}

void frmMain::ShowReport(ServiceReport report) {
    if (report_ != nullptr) report_->close();
    report_ = new ReportWindow(
        std::move(report),
        [this](const QString& suggested, const QString& filter) {
            return saveFileChooser_
                       ? saveFileChooser_(suggested)
                       : QFileDialog::getSaveFileName(
                             this, QStringLiteral("Save the service report"), suggested, filter);
        },
        this);
    report_->setAttribute(Qt::WA_DeleteOnClose);
    Present(*report_, "Report");
}

void frmMain::ShowUserGuide() {
    if (guide_ == nullptr) {
        guide_ = new UserGuideWindow(this);
        guide_->setAttribute(Qt::WA_DeleteOnClose);
    }
    Present(*guide_, "Guide");
}

void frmMain::Zoom(int step) {
    if (core_ == nullptr) return;
    // From the size shown, which a small screen may hold below the one kept.
    core_->ConsoleZoom(step == 0 ? int16_t{0} : static_cast<int16_t>(zoomShown_ + step));
    ApplyZoom();
}

void frmMain::ApplyZoom() {
    KeepMinimumSize();
    // A window grown by the zoom stays wholly on its screen.
    if (isVisible()) {
        const QRect room = Room();
        // Wider too, as far as the screen allows, so that the larger lines are read whole.
        const int across = lboConsole_->isVisible() && lboConsole_->count() > 0
                               ? lboConsole_->sizeHintForColumn(0) + 2 * lboConsole_->frameWidth() +
                                     4 - lboConsole_->viewport()->width()
                               : 0;
        if (across > 0) {
            const int most = room.width() - FrameAllowance().width();
            resize(std::max(width(), std::min(width() + across, most)), height());
        }
        const QRect frame = frameGeometry();
        move(std::clamp(frame.left(), room.left(),
                        std::max(room.left(), room.right() + 1 - frame.width())),
             std::clamp(frame.top(), room.top(),
                        std::max(room.top(), room.bottom() + 1 - frame.height())));
    }
    Guard([&] { core_->rig.RigOpFunc_FormLayout(); });
}

void frmMain::RunStartupDialog(QDialog& dialog) {
    // Once dismissed, no further start-up question is asked.
    if (startupDismissed_) return;
    startupDialog_ = &dialog;
    if (startupDialogRunner_) {
        startupDialogRunner_(dialog);
    } else {
        dialog.exec();
    }
    startupDialog_ = nullptr;
}

void frmMain::DismissStartupDialog() {
    startupDismissed_ = true;
    if (startupDialog_ != nullptr) startupDialog_->reject();
}

void frmMain::OpenFolder(const QString& folder) {
    if (folderOpener_) {
        folderOpener_(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

namespace {

// The folder Const.ini is read from, or the one it belongs in when there is none.
QString ConstantsFolder(const std::string& inUse) {
    if (std::filesystem::exists(inUse))
        return QFileInfo(QString::fromStdString(inUse)).absolutePath();
    return QString::fromStdString(
        UserConfigFolder(EnvironmentValue("XDG_CONFIG_HOME"), EnvironmentValue("HOME")));
}

// The start-up ends with its message on the standard error output too, for a log.
void ToStandardError(const QMessageBox& box) {
    std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(box.windowTitle()), qPrintable(box.text()),
                 qPrintable(box.informativeText()));
    std::fflush(stderr);
}

}  // namespace

void frmMain::AddOpenConstantsFolder(QMessageBox& box) {
    QPushButton* open = box.addButton(QStringLiteral("Open &folder"), QMessageBox::ActionRole);
    // The action button would close the box; it stays for the technician's answer.
    open->disconnect();
    connect(open, &QPushButton::clicked, this, [this] {
        const QString folder = ConstantsFolder(core_->rig.RigVelkaProp_ConstFileInUse());
        // Made, so that there is somewhere to put the file.
        QDir().mkpath(folder);
        OpenFolder(folder);
    });
}

void frmMain::TellConstantsMissing() {
    const std::string inUse = core_->rig.RigVelkaProp_ConstFileInUse();
    const bool found = std::filesystem::exists(inUse);
    QString detail = QString::fromStdString(core_->rig.ConstFileProblem());
    if (!found) {
        detail += QStringLiteral(
                      "\n\nPut this unit's Const.ini in %1 (the folder is made by "
                      "Open folder).")
                      .arg(ConstantsFolder(inUse));
    }
    if (const QString sample = FindSampleConstants(); !sample.isEmpty()) {
        detail += QStringLiteral(
                      "\n\nThe file's format is shown by the sample %1: a typical "
                      "crystal, not this unit's calibration.")
                      .arg(sample);
    }
    detail += QStringLiteral("\n\nThe program ends now; start it again once the file is there.");
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kProgramTitle),
                    QStringLiteral("Cannot read 'Const.ini'."), QMessageBox::Ok, this);
    box.setInformativeText(detail);
    ShowPlainText(box);
    AddOpenConstantsFolder(box);
    QPushButton* guide = box.addButton(QStringLiteral("Open &guide"), QMessageBox::HelpRole);
    box.setDefaultButton(QMessageBox::Ok);
    ToStandardError(box);
    RunStartupDialog(box);
    if (box.clickedButton() != guide) return;
    // Read before the program ends; it ends when the guide is closed.
    UserGuideWindow window(this);
    window.showSection(QStringLiteral("First start: Const.ini"));
    RunStartupDialog(window);
}

bool frmMain::ConfirmConstantsDoubts() {
    QString lines;
    for (const auto& doubt : core_->rig.ConstFileDoubts()) {
        lines += QStringLiteral("line %1: \"%2\" is read as %3\n")
                     .arg(doubt.line)
                     .arg(QString::fromStdString(doubt.text))
                     .arg(static_cast<double>(doubt.value), 0, 'g', 7);
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramTitle),
                    QStringLiteral("Some lines of Const.ini are not wholly a number."), {}, this);
    box.setInformativeText(
        QString::fromStdString(core_->rig.RigVelkaProp_ConstFileInUse()) + QStringLiteral("\n\n") +
        lines +
        QStringLiteral("\nThe TXF procedure would compute the oscillator table from these "
                       "values. Go on only if they are what the file means; otherwise quit, "
                       "write one number a line with a decimal point, and start again."));
    ShowPlainText(box);
    QPushButton* goOn =
        box.addButton(QStringLiteral("&Go on with these values"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("&Quit"), QMessageBox::RejectRole);
    AddOpenConstantsFolder(box);
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    RunStartupDialog(box);
    if (box.clickedButton() == goOn) return true;
    ToStandardError(box);
    return false;
}

void frmMain::ShowConstants() {
    if (core_ == nullptr) return;
    if (constants_ == nullptr) {
        const auto& rig = core_->rig;
        std::vector<ConstantShown> shown;
        for (int16_t k = 0; k <= 20; ++k) {
            ConstantShown c;
            c.line = k + 2;
            c.border = rig.RigVelkaOp_Table_Txf_TempBorder(k);
            c.celsius = ThermistorCelsius(static_cast<int16_t>(c.border));
            c.ppm = static_cast<double>(rig.TxfConstants()[static_cast<std::size_t>(k)]);
            for (const auto& doubt : rig.ConstFileDoubts()) {
                if (doubt.line == c.line) c.written = QString::fromStdString(doubt.text);
            }
            shown.push_back(c);
        }
        constants_ = new ConstantsWindow(QString::fromStdString(rig.RigVelkaProp_ConstFileInUse()),
                                         shown, this);
        constants_->setAttribute(Qt::WA_DeleteOnClose);
    }
    Present(*constants_, "Constants");
}

void frmMain::ShowKeys() {
    if (keys_ == nullptr) {
        keys_ = new QDialog(this);
        keys_->setAttribute(Qt::WA_DeleteOnClose);
        keys_->setWindowTitle(QStringLiteral("Keys"));
        auto* text = new QPlainTextEdit(KeysText(), keys_);
        text->setReadOnly(true);
        text->setFont(font());
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* layout = new QVBoxLayout(keys_);
        layout->addWidget(text);
        keys_->resize(760, 340);
    }
    Present(*keys_, "Keys");
}

std::vector<NamedFolder> frmMain::ProgramFolders() const {
    const char* home = EnvironmentValue("HOME");
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const std::string constFile = core_->rig.RigVelkaProp_ConstFileInUse();
    return {
        {QStringLiteral("Settings"),
         QDir::cleanPath(QFileInfo(q(core_->profMain.GetMyProfile())).absolutePath())},
        // The folder of the file in use, else where the technician should put one.
        {QStringLiteral("Const.ini"),
         std::filesystem::exists(constFile)
             ? QFileInfo(q(constFile)).absolutePath()
             : q(UserConfigFolder(EnvironmentValue("XDG_CONFIG_HOME"), home))},
        {QStringLiteral("Backups"), q(core_->backups.store().folder())},
        {QStringLiteral("Traces"), q(core_->trace.store().folder())},
    };
}

void frmMain::ShowAbout() {
    if (core_ == nullptr) return;
    if (about_ == nullptr) {
        about_ = new AboutDialog(
            ProgramFolders(),
            folderOpener_
                ? folderOpener_
                : [](const QString&
                         path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
            this);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    Present(*about_, "About");
}

std::string frmMain::DiagnosticsText() const {
    DiagnosticsFacts f;
    f.program = ProgramVersionLine();
    f.qt = qVersion();
    f.system =
        (QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion() +
         QStringLiteral(", ") + QSysInfo::currentCpuArchitecture())
            .toStdString();
    f.utcTime = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    f.settingsPath = core_->profMain.GetMyProfile();
    QFile settings(QString::fromStdString(f.settingsPath));
    if (settings.open(QIODevice::ReadOnly)) f.settingsText = settings.read(64 * 1024).toStdString();
    const std::vector<SerialDevice> present =
        deviceSource_ ? deviceSource_() : std::vector<SerialDevice>{};
    for (const SerialDevice& d : present)
        f.serialDevices.push_back(d.node + "  " + d.byId + "  " + DeviceKind(d));
    const int16_t port = core_->ComPortNo();
    const std::string device = core_->profMain.ComPortDevice(port);
    const PortFacts facts = GatherPortFacts(port, device, "", present, f.settingsPath);
    f.portFacts = {
        "COM " + std::to_string(port) + " = " + device,
        std::string("exists: ") + (facts.exists ? "yes" : "no") +
            ", character device: " + (facts.isCharDevice ? "yes" : "no") +
            ", readable and writable: " + (facts.accessible ? "yes" : "no"),
        "group: " + facts.group + (facts.inGroup ? " (this process has it)" : "") +
            (facts.groupListed ? " (the user is listed in it)" : ""),
        std::string("ModemManager running: ") + (facts.modemManager ? "yes" : "no"),
    };
    for (const auto& holder : facts.holders)
        f.portFacts.push_back("held by " + holder);
    if (messageLog_ != nullptr)
        f.messages.assign(messageLog_->shown().begin(), messageLog_->shown().end());
    f.constPath = core_->rig.RigVelkaProp_ConstFileInUse();
    f.constChecksum = ChecksumOf(f.constPath);
    core_->trace.flush();
    // This run's trace, else the newest of an earlier run, if any.
    f.traceName = core_->trace.newestFile();
    if (!f.traceName.empty()) {
        QFile trace(QString::fromStdString(core_->trace.store().folder() + "/" + f.traceName));
        if (trace.open(QIODevice::ReadOnly)) f.traceText = trace.readAll().toStdString();
    }
    return FormatDiagnostics(f);
}

void frmMain::SaveDiagnostics() {
    if (core_ == nullptr) return;
    const QString suggested = QDir::home().filePath(
        QStringLiteral("calvexadj-diagnostics-%1.txt")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = saveFileChooser_ ? saveFileChooser_(suggested)
                                          : QFileDialog::getSaveFileName(
                                                this, QStringLiteral("Save diagnostics"), suggested,
                                                QStringLiteral("Text files (*.txt)"));
    if (path.isEmpty()) return;
    Guard([&] {
        // The settings, the messages and the last trace: a customer's data, the user's alone.
        if (const auto saved = WriteChosenFile(path.toStdString(), DiagnosticsText(),
                                               ChosenKind::Other, ".txt", FileAccess::Private);
            !saved) {
            MsgBoxCritical(*box_, "Cannot save the diagnostics.",
                           path.toStdString() + ": " + saved.reason());
            return;
        }
        TellDiagnosticsSaved(path);
    });
}

void frmMain::TellDiagnosticsSaved(const QString& path) {
    // Not modal: the tick and the radio go on while it is read.
    auto* told = new QMessageBox(QMessageBox::Information, QStringLiteral("Save diagnostics"),
                                 QStringLiteral("The diagnostics were saved to %1").arg(path),
                                 QMessageBox::Ok, this);
    told->setAttribute(Qt::WA_DeleteOnClose);
    told->setTextFormat(Qt::PlainText);
    QPushButton* open = told->addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
    const QString folder = QFileInfo(path).absolutePath();
    // The action button would close the box; it stays for the OK.
    open->disconnect();
    connect(open, &QPushButton::clicked, this, [this, folder] {
        Guard([&] {
            if (folderOpener_) {
                folderOpener_(folder);
            } else {
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            }
        });
    });
    diagnosticsSaved_ = told;
    told->open();
}

void frmMain::RefreshPortCaptions() {
    if (core_ == nullptr) return;
    const std::vector<SerialDevice> present =
        deviceSource_ ? deviceSource_() : std::vector<SerialDevice>{};
    for (std::size_t i = 1; i < mnuOptSelCom_.size(); ++i) {
        const auto n = static_cast<int16_t>(i);
        mnuOptSelCom_[i]->setText(
            QString::fromStdString(PortMenuCaption(n, core_->profMain.ComPortDevice(n), present)));
    }
}

void frmMain::ShowSerialDevices() {
    if (core_ == nullptr) return;
    if (serialDevices_ == nullptr) {
        serialDevices_ = new SerialDevicesDialog(
            deviceSource_, [this](int16_t n) { return core_->profMain.ComPortDevice(n); },
            core_->profMain.FullPath(), core_->ComPortNo(), this);
        serialDevices_->setAttribute(Qt::WA_DeleteOnClose);
        connect(serialDevices_, &SerialDevicesDialog::assigned, this,
                [this](int n, const QString& before, const QString& after) {
                    // What was read from one radio must not be sent to another one.
                    if (n == core_->ComPortNo() && before != after) {
                        Guard([&] { core_->rig.RigOpFunc_ResetAll(); });
                    }
                });
    } else {
        serialDevices_->choosePort(core_->ComPortNo());
    }
    Present(*serialDevices_, "SerialDevices");
}

void frmMain::SaveImageAs() {
    if (core_ == nullptr || !core_->rig.RigVelkaProp_EditEnabled()) return;
    BackupRecord record;
    record.identity = core_->ConnectedIdentity();
    // The program's image may hold adjustments no read has confirmed.
    record.origin = BackupOrigin::ByHand;
    record.utcSeconds = QDateTime::currentSecsSinceEpoch();
    record.program = kProgramTitle;
    record.image = core_->radio.eepImage.ReadBlock(0, kBackupImageSize);
    const QString suggested = QDir::home().filePath(
        QString::fromStdString(BackupFileName(record.identity, record.utcSeconds)));
    const QString path = saveFileChooser_ ? saveFileChooser_(suggested)
                                          : QFileDialog::getSaveFileName(
                                                this, QStringLiteral("Save image as"), suggested,
                                                QStringLiteral("Calvex ADJ backups (*.vbk)"));
    if (path.isEmpty()) return;
    if (const auto saved =
            WriteChosenFile(path.toStdString(), FormatBackupFile(record), ChosenKind::Backup,
                            kBackupExtension, FileAccess::Private);
        !saved) {
        Guard([&] {
            MsgBoxCritical(*box_, "Cannot save the image.",
                           path.toStdString() + ": " + saved.reason());
        });
    }
}

void frmMain::OpenBackupsFolder() {
    if (core_ == nullptr) return;
    const QString folder = QString::fromStdString(core_->backups.store().folder());
    // Before the first read there is no folder yet; the file manager shows it empty. Made as the
    // program makes it: the user's alone.
    (void)MakeFolder(folder.toStdString());
    if (folderOpener_) {
        folderOpener_(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void frmMain::ShowBackups(BackupsDialog::Mode mode) {
    if (core_ == nullptr) return;
    if (backupsDialog_ != nullptr && backupsDialog_->mode() != mode) {
        backupsDialog_->close();
        backupsDialog_ = nullptr;
    }
    if (backupsDialog_ == nullptr) {
        backupsDialog_ = new BackupsDialog(*core_, mode, this);
        backupsDialog_->setAttribute(Qt::WA_DeleteOnClose);
        backupsDialog_->saveFileChooser(saveFileChooser_);
        if (openFileChooser_) backupsDialog_->openFileChooser(openFileChooser_);
        connect(backupsDialog_, &BackupsDialog::reportMade, this,
                [this](const ServiceReport& report) { ShowReport(report); });
        connect(backupsDialog_, &BackupsDialog::restoreConfirmed, this,
                [this](const QString& name) {
                    Guard([&] { core_->StartRestore(name.toStdString()); });
                });
    } else {
        backupsDialog_->Refresh();
    }
    Present(*backupsDialog_, "Backups");
}

void frmMain::NoticeShown(const Notice& notice) {
    // The core shows the others as critical messages, or has told them already.
    if (notice.kind != Notice::Kind::Restored) return;
    // The window is closing on this end: the visit's journal keeps it.
    if (closeWhenRestoreEnds_) return;
    restoredBox_ = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kProgramTitle),
                                   QString::fromStdString(notice.text), QMessageBox::Ok, this);
    restoredBox_->setAttribute(Qt::WA_DeleteOnClose);
    restoredBox_->open();
}

void frmMain::attach(CalvexCore& core, IMessageBox& box) {
    core_ = &core;
    box_ = &box;
    core.onNotice([this](const Notice& notice) { NoticeShown(notice); });
    core.portDetail([this](int16_t port, const std::string& device, const std::string& reason) {
        return PortAdvice(GatherPortFacts(
            port, device, reason, deviceSource_ ? deviceSource_() : std::vector<SerialDevice>{},
            core_->profMain.FullPath()));
    });
}

void frmMain::Guard(const std::function<void()>& event) {
    if (core_ == nullptr || box_ == nullptr) return;
    RunGuarded(*box_, event);
}

bool frmMain::Form_Load() {
    if (!core_->rig.RigVelkaProp_ReadParametersFromExtFile()) {
        TellConstantsMissing();
        return false;
    }
    if (!core_->rig.ConstFileDoubts().empty() && !ConfirmConstantsDoubts()) return false;
    baseTitle_ = QString::fromLatin1(kProgramTitle);
    setWindowTitle(baseTitle_);
    lblTitle_->setText(TitleText());
    lblTitle_->adjustSize();
    Guard([&] {
        core_->rig.RigOpFunc_FormResource();
        core_->rig.RigOpFunc_FormLayout();
    });
    ApplyZoom();
    // Where the technician left it, unless that is off this desktop now.
    const QRect firstPlace = geometry();
    if (!RestorePlace(*this, core_->WindowPlace("Main"))) setGeometry(firstPlace);
    return true;
}

int16_t frmMain::SelectedItem() const {
    return static_cast<int16_t>(lboConsole_->currentRow());
}

void frmMain::AskPutBackEveryItem() {
    if (putBackBox_ != nullptr) return;
    const std::vector<int16_t> items = core_->ChangedItems();
    if (!core_->TakeBackAllowed() || items.empty()) return;
    QString list;
    for (const int16_t i : items) {
        const auto found = core_->ChangedFromFound(i);
        if (!found) continue;
        list += QStringLiteral("%1: %2 \u2192 %3\n")
                    .arg(QString::fromStdString(core_->console.Title(i)).trimmed())
                    .arg(core_->console.Value(i))
                    .arg(*found);
    }
    // Opened, not run: the ticks go on while the technician reads it.
    putBackBox_ = new QMessageBox(
        QMessageBox::Question, QString::fromLatin1(kProgramTitle),
        QStringLiteral("Send these items to the transceiver with their values as found?"),
        QMessageBox::Yes | QMessageBox::No, this);
    putBackBox_->setInformativeText(list);
    ShowPlainText(*putBackBox_);
    putBackBox_->setDefaultButton(QMessageBox::No);
    putBackBox_->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* yes = putBackBox_->button(QMessageBox::Yes);
    connect(putBackBox_, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton* b) {
        if (b == yes) Guard([&] { core_->PutBackEveryItemAsFound(); });
    });
    putBackBox_->open();
}

void frmMain::ShowRadioAndChanges() {
    // The radio the console shows is always named, as the report names it.
    const std::string radio = core_->ConnectedRadioName();
    const QString title =
        radio.empty() ? baseTitle_
                      : baseTitle_ + QStringLiteral(" \u2013 ") + QString::fromStdString(radio);
    if (windowTitle() != title) setWindowTitle(title);
    const bool show = core_->ShowFoundValues();
    for (int i = 0; i < lboConsole_->count(); ++i) {
        const auto found = show ? core_->ChangedFromFound(static_cast<int16_t>(i)) : std::nullopt;
        lboConsole_->setMark(i, found ? QStringLiteral("found %1").arg(*found) : QString());
    }
}

void frmMain::task() {
    if (core_ == nullptr) return;
    for (std::size_t i = 1; i < mnuOptSelCom_.size(); ++i) {
        mnuOptSelCom_[i]->setChecked(core_->ComPortNo() == static_cast<int16_t>(i));
    }
    for (std::size_t i = 0; i < mnuOptionSelAutoRelease_.size(); ++i) {
        mnuOptionSelAutoRelease_[i]->setChecked(core_->ComAutoRelease() == static_cast<int16_t>(i));
    }
    mnuOptTrace_->setChecked(core_->RecordWireTrace());
    if (lblTrace_->isVisibleTo(this) != core_->RecordWireTrace()) {
        lblTrace_->setVisible(core_->RecordWireTrace());
    }
    mnuOptLive_->setChecked(core_->LiveReadings());
    mnuViewFound_->setChecked(core_->ShowFoundValues());
    ShowRadioAndChanges();
    // The menu bar and the status line grow with what they show (a status text, a larger
    // font on a scaled screen): the console's room is measured again.
    if (BarsHeight() != barsAtLayout_) Guard([&] { core_->rig.RigOpFunc_FormLayout(); });
    // The status line follows a procedure step by step; a text from the core, shown plain.
    const QString status = closeWhenRestoreEnds_
                               ? QStringLiteral("The window closes when the restore has ended.")
                               : QString::fromStdString(core_->StatusLine());
    if (statusLine_->text() != status) {
        statusLine_->setText(status);
        // Whole in its tooltip where a narrow window cuts it short.
        statusLine_->setToolTip(status);
    }
    const int16_t selected = SelectedItem();
    mnuEditUndo_->setEnabled(core_->CanUndo(selected));
    mnuEditFound_->setEnabled(core_->TakeBackAllowed() && core_->ChangedFromFound(selected));
    mnuEditEveryFound_->setEnabled(core_->TakeBackAllowed() && !core_->ChangedItems().empty());
    if (sweepWindow_ != nullptr) sweepWindow_->refresh(core_->rig.RigVelkaProp_SweepCurves());
    if (readingsChart_ != nullptr && readingsChart_->isVisible()) {
        readingsChart_->refresh(core_->rig.RigVelkaProp_ReadingsHistory(),
                                core_->rig.RigVelkaProp_ClockMs());
    }
    const bool connected = core_->rig.RigVelkaProp_EditEnabled();
    const bool restoring = core_->RestoreRunning();
    mnuFileSaveImage_->setEnabled(connected);
    // Backups compare, and report an earlier visit, with no transceiver connected.
    mnuFileCompare_->setEnabled(!restoring);
    mnuFileReport_->setEnabled(!restoring);
    mnuFileRestore_->setEnabled(connected && !restoring &&
                                core_->rig.RigVelkaProp_RestoreAllowed());
    mnuFileRestoreFile_->setEnabled(mnuFileRestore_->isEnabled());
    // The backups open follow a Connect or a lost line at once.
    if ((connected && !restoring) != backupsConnected_) {
        backupsConnected_ = connected && !restoring;
        if (backupsDialog_ != nullptr) backupsDialog_->ConnectionChanged();
    }
    const bool open = core_->com.comOpen();
    lblComBusy_->setText(
        QStringLiteral("COM %1: %2").arg(core_->ComPortNo()).arg(open ? "OPEN" : "CLOSE"));
    lblComBusy_->adjustSize();
    PaintPortLabel(open);
}

void frmMain::PaintPortLabel(bool open) {
    QPalette p = lblComBusy_->palette();
    p.setColor(QPalette::WindowText,
               palette().color(open ? QPalette::Active : QPalette::Disabled,
                               open ? QPalette::ButtonText : QPalette::WindowText));
    lblComBusy_->setPalette(p);
}

void frmMain::cmd00Caption(int16_t i, const std::string& caption) {
    cmd00_.at(static_cast<std::size_t>(i))->setText(WithMnemonic(fromBytes(caption)));
}

void frmMain::cmd00Enabled(int16_t i, bool enabled) {
    cmd00_.at(static_cast<std::size_t>(i))->setEnabled(enabled);
}

void frmMain::cmd00Default(int16_t i, bool isDefault) {
    isDefault_.at(static_cast<std::size_t>(i)) = isDefault;
    cmd00_.at(static_cast<std::size_t>(i))->setDefault(isDefault);
}

void frmMain::cmd00Cancel(int16_t i, bool isCancel) {
    isCancel_.at(static_cast<std::size_t>(i)) = isCancel;
}

void frmMain::cmd00SetFocus(int16_t i) {
    cmd00_.at(static_cast<std::size_t>(i))->setFocus();
}

bool frmMain::fra01Visible(int16_t i) const {
    return !fra01_.at(static_cast<std::size_t>(i))->isHidden();
}

void frmMain::fra01Visible(int16_t i, bool visible) {
    fra01_.at(static_cast<std::size_t>(i))->setVisible(visible);
}

IListBox& frmMain::lbo01(int16_t i) {
    return *monitorBoxes_.at(static_cast<std::size_t>(i));
}

void frmMain::lblProgressCaption(const std::string& caption) {
    lblProgress_->setText(fromBytes(caption));
    lblProgress_->adjustSize();
}

void frmMain::txtDispParaText(const std::string& text) {
    QString s = fromBytes(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtDispPara_->setPlainText(s);
}

void frmMain::Beep() {
    QApplication::beep();
}

int frmMain::px(double t) const {
    return static_cast<int>(std::lround(t * logicalDpiY() / kTwipsPerInch));
}

double frmMain::twips(int p) const {
    return p * kTwipsPerInch / logicalDpiY();
}

void frmMain::place(QWidget* w, const TwipRect& r) const {
    w->setGeometry(px(r.left), px(r.top), std::max(px(r.width), 0), std::max(px(r.height), 1));
}

// The room a window may take: the screen less the desktop's panels and docks.
double frmMain::screenWidth() const {
    const QScreen* s = screen();
    return s ? twips(s->availableGeometry().width()) : 19200;
}

double frmMain::screenHeight() const {
    const QScreen* s = screen();
    return s ? twips(s->availableGeometry().height()) : 10800;
}

void frmMain::windowPlacement(const TwipRect& r) {
    // The place is within the window's own screen, which need not be the first one, and the
    // window with its frame stays inside the room the desktop leaves: on a small or scaled
    // screen the first placement shrinks to it (the monitor lists give way first, see the
    // layout), but never below the size at which controls would overlap.
    KeepMinimumSize();
    const QRect room = Room();
    const QSize frame = FrameAllowance();
    const int w = std::max(std::min(px(r.width), room.width() - frame.width()), minimumWidth());
    const int h = std::max(std::min(px(r.height), room.height() - frame.height()), minimumHeight());
    resize(w, h);
    const int x = std::clamp(room.left() + px(r.left), room.left(),
                             std::max(room.left(), room.right() + 1 - w - frame.width()));
    const int y = std::clamp(room.top() + px(r.top), room.top(),
                             std::max(room.top(), room.bottom() + 1 - h - frame.height()));
    move(x, y);
}

QRect frmMain::Room() const {
    // Before the window has a screen, a small one's worth.
    return screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 720);
}

QSize frmMain::FrameAllowance() const {
    // Known once the window manager has framed the window; before that, a title bar's worth.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.height() > 0) return frame;
    return {2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
            style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth)};
}

LayoutInput frmMain::layoutInput() const {
    // The client area between the menu bar and the status line; the window may not have laid
    // itself out yet.
    const int menu = BarsHeight();
    LayoutInput in;
    in.innerWidth = twips(width());
    in.innerHeight = twips(std::max(height() - menu, 0));
    in.lineX1 = 0;
    in.lineX2 = in.innerWidth;
    in.lineY1 = twips(1);
    in.titleWidth = twips(lblTitle_->width());
    in.titleHeight = twips(lblTitle_->height());
    in.progressWidth = twips(lblProgress_->width());
    in.consoleNeeded = ConsoleNeeded();
    return in;
}

double frmMain::ConsoleNeeded() const {
    const int rows = lboConsole_->count();
    if (rows == 0) return 0;
    // Room for a scroll bar across too: the channel line is wider than a narrow console.
    // The bar's measure on this screen: the style scales it by the dpi its option carries.
    const QScrollBar* bar = lboConsole_->horizontalScrollBar();
    QStyleOption option;
    option.initFrom(bar);
    const int across =
        std::max({bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, bar),
                  bar->sizeHint().height(), bar->isVisible() ? bar->height() : 0});
    return twips(rows * lboConsole_->sizeHintForRow(0) + 2 * lboConsole_->frameWidth() + across +
                 4);
}

int frmMain::BarsHeight() const {
    const int menu = menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height();
    return menu + (statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height());
}

QSize frmMain::LeastSize(double monitorHeight) const {
    // The widest port label ("COM 10: CLOSE") and the console with every line.
    const int label = lblComBusy_->fontMetrics().horizontalAdvance(QStringLiteral("COM 10: CLOSE"));
    const TwipSize least = MinimumClientSize(twips(label), ConsoleNeeded(), monitorHeight);
    return {px(least.width), px(least.height) + BarsHeight()};
}

void frmMain::SetConsoleZoom(int steps) {
    // Steps of about a sixth, so that each one is seen.
    const QFont font = monospace(9 * std::pow(1.15, steps));
    if (lboConsole_->font() != font) lboConsole_->setFont(font);
}

bool frmMain::FitsScreen(QSize least) const {
    const QRect room = Room();
    const QSize frame = FrameAllowance();
    return least.width() + frame.width() <= room.width() &&
           least.height() + frame.height() <= room.height();
}

void frmMain::KeepMinimumSize() {
    // A console larger than this screen holds (a zoom kept from a larger screen, or lines
    // filled at Connect) is shown smaller until the window fits; the zoom kept is left as it is.
    zoomShown_ = core_ != nullptr ? core_->ConsoleZoom() : 0;
    SetConsoleZoom(zoomShown_);
    QSize size = LeastSize();
    while (zoomShown_ > 0 && !FitsScreen(size)) {
        SetConsoleZoom(--zoomShown_);
        size = LeastSize();
    }
    if (mnuViewZoomIn_ != nullptr) {
        bool larger = zoomShown_ < CalvexCore::kZoomMost;
        if (larger) {
            SetConsoleZoom(zoomShown_ + 1);
            larger = FitsScreen(LeastSize());
            SetConsoleZoom(zoomShown_);
        }
        mnuViewZoomIn_->setEnabled(larger);
        mnuViewZoomOut_->setEnabled(zoomShown_ > CalvexCore::kZoomLeast);
    }
    // Every monitor line too, where the screen has the room: the lists scroll only when it has not.
    int lists = 0;
    for (const MonitorListWidget* list : lbo01_)
        lists = std::max(lists, list->heightForEveryLine());
    // Two pixels more: each control's place is rounded to whole pixels on its own.
    const QSize whole = LeastSize(MonitorPanelHeight(twips(lists + 2)));
    if (FitsScreen(whole)) size = whole;
    barsAtLayout_ = BarsHeight();
    if (minimumSize() != size) setMinimumSize(size);
}

void frmMain::applyLayout(const RigVelkaLayout& l) {
    KeepMinimumSize();
    for (std::size_t i = 0; i < cmd00_.size(); ++i) {
        place(cmd00_[i], l.cmd00[i]);
        cmd00_[i]->show();
    }
    place(fra01_[0], l.fra01[0]);
    place(fra01_[1], l.fra01[1]);
    place(fra01_[3], l.fra01[3]);
    place(fra01_[2], l.fra01[2]);
    fra01_[2]->show();
    for (std::size_t i = 0; i < lbo01_.size(); ++i) {
        place(lbo01_[i], l.lbo01[i]);
        lbo01_[i]->show();
    }
    place(lboConsole_, l.lboConsole);
    lboConsole_->show();
    lblTitle_->move(px(l.lblTitleLeft), px(l.lblTitleTop));
    lblTitle_->show();
    lblProgress_->move(px(l.lblProgressLeft), px(l.lblProgressTop));
    lblProgress_->show();
    place(txtDispPara_, l.txtDispPara);
    txtDispPara_->show();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int w = central_->width();
    linSepa_[0]->setGeometry(0, 0, w, 1);
    linSepa_[1]->setGeometry(0, 1, w, 1);
    // The next tick writes the port label again.
    lblComBusy_->setText(QString());
    lblComBusy_->move(px(120), px(120));
    Guard([&] { core_->rig.RigOpFunc_FormLayout(); });
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!closed_ && core_ != nullptr && HoldCloseForRestore()) {
        event->ignore();
        return;
    }
    if (!closed_ && !puttingBackForClose_ && core_ != nullptr) {
        bool wait = false;
        Guard([&] { wait = core_->rig.RigOpFunc_StopForExit(); });
        if (wait) {
            // The timer goes on sending the values back; the window closes when they are.
            puttingBackForClose_ = true;
            event->ignore();
            QElapsedTimer since;
            since.start();
            CloseWhen([this, since] {
                return !core_->rig.RigVelkaProp_PuttingBack() || since.hasExpired(kPutBackWaitMs);
            });
            return;
        }
    }
    if (!closed_) {
        closed_ = true;
        // Each window's place is kept as it closes; those still open close first.
        if (core_ != nullptr) core_->WindowPlace("Main", PlaceText(*this));
        for (QWidget* w : findChildren<QWidget*>()) {
            if (w->isWindow() && w->isVisible()) w->hide();
        }
        // Close the port and save the settings; the operation under way is not finished.
        Guard([&] {
            core_->com.AllOver();
            core_->com.Form_Unload();
            core_->Finish();
        });
        emit unloaded();
    }
    event->accept();
}

bool frmMain::HoldCloseForRestore() {
    bool restoring = false;
    bool writing = false;
    Guard([&] {
        restoring = core_->RestoreRunning();
        writing = core_->rig.RigVelkaProp_RestoreWriting();
    });
    if (!restoring) return false;
    if (!writing) {
        // Nothing has been written yet: stopped now, the radio keeps its memory.
        StopRestore();
        return false;
    }
    // Asked once: the question is open, or the window already waits for the restore's end.
    if (closeBox_ == nullptr && !closeWhenRestoreEnds_) AskCloseDuringRestore();
    return true;
}

void frmMain::CloseOnSignal() {
    bool writing = false;
    Guard([&] { writing = core_ != nullptr && core_->rig.RigVelkaProp_RestoreWriting(); });
    if (!writing || closeWhenRestoreEnds_) {
        close();
        return;
    }
    // A question open for it stays unanswered: the signal has answered it.
    if (closeBox_ != nullptr) {
        QObject::disconnect(closeBox_, nullptr, this, nullptr);
        closeBox_->close();
        closeBox_ = nullptr;
    }
    CloseWhenRestoreEnds(false);
}

void frmMain::CloseWhenRestoreEnds(bool afterItsMessage) {
    closeWhenRestoreEnds_ = true;
    CloseWhen([this, afterItsMessage] {
        return !core_->RestoreRunning() &&
               (!afterItsMessage || QApplication::activeModalWidget() == nullptr);
    });
}

void frmMain::AskCloseDuringRestore() {
    // Opened, not run: the restore goes on writing while the technician reads it.
    closeBox_ = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kProgramTitle),
                                QStringLiteral("A restore is writing the transceiver. Closed now, "
                                               "the transceiver may hold only part of the backup."),
                                QMessageBox::NoButton, this);
    closeBox_->setInformativeText(
        QStringLiteral("Close when it ends: the window closes by itself once the restore has "
                       "been verified, or has failed and its message has been read."));
    QPushButton* wait =
        closeBox_->addButton(QStringLiteral("&Close when it ends"), QMessageBox::AcceptRole);
    QPushButton* stop =
        closeBox_->addButton(QStringLiteral("&Stop and close"), QMessageBox::DestructiveRole);
    QPushButton* keep = closeBox_->addButton(QStringLiteral("&Keep open"), QMessageBox::RejectRole);
    closeBox_->setDefaultButton(wait);
    closeBox_->setEscapeButton(keep);
    ShowPlainText(*closeBox_);
    closeBox_->setAttribute(Qt::WA_DeleteOnClose);
    connect(closeBox_, &QMessageBox::buttonClicked, this, [this, wait, stop](QAbstractButton* b) {
        // Answered: a later close asks again, unless the window now waits.
        closeBox_ = nullptr;
        if (b == wait) {
            // A message on how it ended is read before the window goes.
            CloseWhenRestoreEnds(true);
        } else if (b == stop) {
            StopRestore();
            CloseWhen([] { return true; });
        }
    });
    closeBox_->open();
}

void frmMain::StopRestore() {
    // As the command line's second interrupt: the reset tells what the radio may hold, and the
    // visit's journal has it before the window goes.
    Guard([&] {
        if (!core_->RestoreRunning()) return;
        core_->RigOpFunc_ResetAll();
        core_->Tick();
    });
}

void frmMain::CloseWhen(std::function<bool()> ready) {
    // Polled from the event loop, so that the window never closes within a tick.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, ready = std::move(ready)] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        close();
    });
    poll->start(20);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || core_ == nullptr) {
        return QMainWindow::eventFilter(watched, event);
    }
    // A key is seen here once, by the widget that has the focus (or the window itself).
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) target = this;
    if (watched != target || target->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    for (std::size_t i = 0; i < cmd00_.size(); ++i) {
        if (watched == cmd00_[i] && !key->text().isEmpty()) KeyTypedOnButton(key->text());
    }
    switch (key->key()) {
        case Qt::Key_F5:
            Guard([&] { core_->Click(1); });
            return false;  // the focused control still gets the key
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched != lboConsole_ && isDefault_[2] && cmd00_[2]->isEnabled()) {
                cmd00_[2]->click();
                return true;
            }
            break;
        case Qt::Key_Escape:
            if (isCancel_[2] && cmd00_[2]->isEnabled()) {
                cmd00_[2]->click();
                return true;
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::KeyTypedOnButton(const QString& text) {
    for (const QChar c : text) {
        keyBuffer_ += QChar(static_cast<char16_t>(c.unicode() + 1)).toUpper().toLatin1();
    }
    if (keyBuffer_.size() > 13) keyBuffer_.erase(0, keyBuffer_.size() - 13);
    if (keyBuffer_ == kShiftedTrigger) {
        const std::string shifted = kShiftedCaption;
        QString caption;
        for (auto it = shifted.rbegin(); it != shifted.rend(); ++it) {
            caption += QChar(static_cast<char16_t>(static_cast<unsigned char>(*it) - 1));
        }
        baseTitle_ = caption;
        setWindowTitle(caption);
    }
}

}  // namespace calvex

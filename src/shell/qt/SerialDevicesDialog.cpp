/*
 * Lists the serial devices a source reports and writes the one chosen for COM 1 to 4 into the
 * [PORTS] section of the settings file. A one-second timer calls Refresh, which rebuilds the list
 * only when the source's answer changed, keeps the selected device by its stable path, and
 * refreshes the button and the mapping line. ShowMapping reads what the chosen port opens through
 * deviceOf_, so it reflects the settings file after each write. Assign writes the entry, re-reads
 * the mapping and emits assigned with the device named before and after.
 */
#include "shell/qt/SerialDevicesDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "shell/PrivateProfile.h"
#include "shell/clsCmcProfileIO.h"

namespace calvex {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The five fields that make two devices the same for the list; a change in any of them rebuilds
// it.
auto fields(const SerialDevice& d) {
    return std::tie(d.node, d.byId, d.description, d.manufacturer, d.serialNumber);
}

bool sameList(const std::vector<SerialDevice>& a, const std::vector<SerialDevice>& b) {
    // The four-iterator form also compares lengths, so a device added or removed counts as a
    // change even when the shared prefix is equal.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const SerialDevice& x, const SerialDevice& y) { return fields(x) == fields(y); });
}

}  // namespace

SerialDevicesDialog::SerialDevicesDialog(SerialDeviceSource source,
                                         std::function<std::string(int16_t)> deviceOf,
                                         std::string settingsFile, int16_t comPort, QWidget* parent)
    : QDialog(parent),
      source_(std::move(source)),
      deviceOf_(std::move(deviceOf)),
      settingsFile_(std::move(settingsFile)) {
    setWindowTitle(QStringLiteral("Serial devices"));

    list_ = new QTreeWidget(this);
    list_->setColumnCount(5);
    list_->setHeaderLabels({QStringLiteral("Device"), QStringLiteral("Description"),
                            QStringLiteral("Manufacturer"), QStringLiteral("Serial number"),
                            QStringLiteral("Node")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(640);

    port_ = new QComboBox(this);
    for (int i = 1; i <= 4; ++i)
        port_->addItem(QStringLiteral("COM %1").arg(i));
    assign_ = new QPushButton(QStringLiteral("&Use for this port"), this);
    mapping_ = new QLabel(this);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    auto* where = new QLabel(
        QStringLiteral("The choice is written to the [PORTS] section of %1.").arg(q(settingsFile_)),
        this);
    where->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("&Port:"), this));
    row->addWidget(port_);
    row->addWidget(assign_);
    row->addStretch();
    // Item 0 is the "&Port:" label added just above, so Alt+P moves to the port box; anything
    // inserted before it in the row breaks this cast.
    static_cast<QLabel*>(row->itemAt(0)->widget())->setBuddy(port_);

    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    layout->addWidget(heading_);
    layout->addWidget(list_);
    layout->addLayout(row);
    layout->addWidget(mapping_);
    layout->addWidget(where);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(assign_, &QPushButton::clicked, this, [this] { Assign(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButton(); });
    connect(port_, &QComboBox::currentIndexChanged, this, [this] { ShowMapping(); });

    // The port is chosen before the first Refresh so the first mapping line already names the
    // right port.
    choosePort(comPort);
    Refresh();
    refresh_.setInterval(1000);
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    refresh_.start();
}

void SerialDevicesDialog::choosePort(int16_t comPort) {
    // Anything outside 1..4 falls back to COM 1: comPort 3 gives index 2, comPort 0 or 7 gives
    // index 0.
    port_->setCurrentIndex(comPort >= 1 && comPort <= 4 ? comPort - 1 : 0);
    ShowMapping();
}

void SerialDevicesDialog::Refresh() {
    std::vector<SerialDevice> now = source_ ? source_() : std::vector<SerialDevice>{};
    // An unchanged list is left alone, so that the technician's selection and scrolling stay.
    if (!sameList(now, shown_) || list_->topLevelItemCount() != static_cast<int>(now.size())) {
        QString selected;
        if (const QList<QTreeWidgetItem*> s = list_->selectedItems(); !s.isEmpty()) {
            // Selection is remembered by stable path rather than row, because rows shift when a
            // device comes or goes.
            selected = s.front()->text(kPathColumn);
        }
        shown_ = std::move(now);
        list_->clear();
        QTreeWidgetItem* chosen = nullptr;
        for (const SerialDevice& d : shown_) {
            auto* item =
                new QTreeWidgetItem(list_, {q(d.stablePath()), q(d.description), q(d.manufacturer),
                                            q(d.serialNumber), q(d.node)});
            if (item->text(kPathColumn) == selected) chosen = item;
        }
        // A device that went away leaves nothing chosen, rather than its neighbour.
        list_->setCurrentItem(chosen);
        if (chosen == nullptr) list_->clearSelection();
    }
    heading_->setText(shown_.empty()
                          ? QStringLiteral("No serial device is present: plug the adapter in.")
                          : QStringLiteral("Serial devices present:"));
    // Run on every tick, even with an unchanged list, so the mapping line follows edits to the
    // settings file made elsewhere.
    UpdateButton();
    ShowMapping();
}

void SerialDevicesDialog::ShowMapping(bool justAssigned) {
    if (mapping_ == nullptr || port_ == nullptr) return;
    // The box's index is zero-based: index 0 is COM 1.
    const int16_t n = static_cast<int16_t>(port_->currentIndex() + 1);
    // "now" only once the technician has changed it.
    QString text =
        (justAssigned ? QStringLiteral("COM %1 now opens %2.") : QStringLiteral("COM %1 opens %2."))
            .arg(n)
            .arg(q(deviceOf_ ? deviceOf_(n) : ""));
    // An environment variable for the port overrides the file, so the line warns that a written
    // choice will not take effect.
    if (clsCmcProfileIO::ComPortFromEnvironment(n)) {
        text += QStringLiteral(" %1 is set in the environment and wins over the settings file.")
                    .arg(q(clsCmcProfileIO::ComPortVariable(n)));
    }
    mapping_->setText(text);
}

void SerialDevicesDialog::UpdateButton() {
    assign_->setEnabled(!list_->selectedItems().isEmpty());
}

void SerialDevicesDialog::Assign() {
    const QList<QTreeWidgetItem*> s = list_->selectedItems();
    if (s.isEmpty()) return;
    // Rows are built in shown_'s order, so the row index picks the device; an index outside shown_
    // writes nothing.
    const int row = list_->indexOfTopLevelItem(s.front());
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
    const std::string path = shown_[static_cast<std::size_t>(row)].stablePath();
    const int16_t n = static_cast<int16_t>(port_->currentIndex() + 1);
    // Read before writing, so the signal can report whether the port's device actually changed.
    const std::string before = deviceOf_ ? deviceOf_(n) : std::string();

    // The program's own folder in the user's configuration may not be there yet.
    std::error_code ec;
    // A failure here is not reported by itself; a missing folder surfaces as the write failing
    // below.
    std::filesystem::create_directories(std::filesystem::path(settingsFile_).parent_path(), ec);
    // The key is "COM" and the port number, e.g. port 2 writes COM2=path under [PORTS].
    if (!WritePrivateProfileString("PORTS", "COM" + std::to_string(n), path, settingsFile_)) {
        status_->setText(QStringLiteral("Cannot write %1.").arg(q(settingsFile_)));
        return;
    }
    // Read again after the write so "after" is what the port now resolves to, which may differ
    // from path when the environment overrides it.
    const std::string after = deviceOf_ ? deviceOf_(n) : path;
    status_->setText(QStringLiteral("COM%1=%2 is written.").arg(n).arg(q(path)));
    ShowMapping(true);
    emit assigned(n, q(before), q(after));
}

}  // namespace calvex

/*
 * Drives a real serial device through QSerialPort. Opening resolves the device, takes or reuses
 * its PortLock and hands over the line format. It then turns flow control off, opens the port,
 * reads the format back and makes the descriptor non-blocking. Output gathers in out_ and PushOut
 * writes it straight to the descriptor, with a write notifier resuming after EAGAIN; reads pass
 * into the base's Receive. A read, write or resource error, or a failed write, goes to Lose, which
 * sets faulted_, fires kDeviceLost and queues the close. Until the next open, faulted_ makes
 * PortOpen report closed and stops all reading and writing.
 */
#include "link/qt/QtSerialControl.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace calvex {

// &port_ is the context of both connections, so they go away with the port and never call into a
// destroyed control.
QtSerialControl::QtSerialControl(DeviceLookup lookup) : lookup_(std::move(lookup)) {
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { OnReadyRead(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError e) { OnError(e); });
}

// The owner's handler is dropped before the close, so nothing calls back into the owner during
// teardown.
QtSerialControl::~QtSerialControl() {
    handler_ = nullptr;
    ClosePort();
}

// COM n maps to ttyUSB n-1: port 1 gives /dev/ttyUSB0, port 3 gives /dev/ttyUSB2.
std::string QtSerialControl::DefaultDevice(int16_t port) {
    return "/dev/ttyUSB" + std::to_string(port - 1);
}

// The device is resolved from commPort_ only at open, so a change while open could never reach the
// line.
void QtSerialControl::CommPort(int16_t port) {
    if (port_.isOpen()) throw SerialError(device_, "port number cannot change while open");
    if (port < 1) throw SerialError("COM" + std::to_string(port), "invalid port number");
    commPort_ = port;
}

namespace {

// Any other letter, 'N' included, means no parity.
QSerialPort::Parity ParityOf(char letter) {
    switch (letter) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

// One, and any value not listed, gives one stop bit.
QSerialPort::StopBits StopBitsOf(LineFormat::Stop stop) {
    switch (stop) {
        case LineFormat::Stop::OneAndHalf:
            return QSerialPort::OneAndHalfStop;
        case LineFormat::Stop::Two:
            return QSerialPort::TwoStop;
        case LineFormat::Stop::One:
            break;
    }
    return QSerialPort::OneStop;
}

}  // namespace

// Text that does not parse (for example anything ParseLineFormat rejects in place of
// "38400,N,8,1") throws and keeps the old settings. While closed, the format is only stored and
// takes effect at the next open.
void QtSerialControl::Settings(const std::string& settings) {
    const auto format = ParseLineFormat(settings);
    if (!format) throw SerialError(device_, "invalid settings " + settings);
    settings_ = settings;
    format_ = *format;
    if (!port_.isOpen()) return;
    // A port that cannot run the new format is not left running another one.
    if (const std::string why = GiveFormat(); !why.empty()) {
        ClosePort();
        throw SerialError(device_, why);
    }
    if (const std::string why = CheckFormat(); !why.empty()) {
        ClosePort();
        throw SerialError(device_, why);
    }
}

// The && chain stops at the first refusal, so later parts are not tried. The error text is read
// before clearError wipes it.
std::string QtSerialControl::GiveFormat() {
    const bool taken = port_.setBaudRate(static_cast<qint32>(format_.baud)) &&
                       port_.setDataBits(static_cast<QSerialPort::DataBits>(format_.dataBits)) &&
                       port_.setParity(ParityOf(format_.parity)) &&
                       port_.setStopBits(StopBitsOf(format_.stopBits));
    if (taken) return {};
    const std::string reason = port_.errorString().toStdString();
    port_.clearError();
    return "the port refused the line format " + LineFormatText(format_) + ": " + reason;
}

// The whole LineFormat must match; a reader that returns nothing makes errno's text the reason.
std::string QtSerialControl::CheckFormat() const {
    const auto held = formatReader_(static_cast<int>(port_.handle()));
    if (!held) {
        return "the port does not say its line format: " + std::string(std::strerror(errno));
    }
    if (*held == format_) return {};
    return "the port did not take the line format " + LineFormatText(format_) + " (it runs " +
           LineFormatText(*held) + ")";
}

std::optional<LineFormat> QtSerialControl::LineFormatInForce() const {
    if (!port_.isOpen()) return std::nullopt;
    return formatReader_(static_cast<int>(port_.handle()));
}

void QtSerialControl::DTREnable(bool on) {
    dtr_ = on;
    if (port_.isOpen()) port_.setDataTerminalReady(on);  // a pty cannot; that is fine
}

void QtSerialControl::RTSEnable(bool on) {
    rts_ = on;
    if (port_.isOpen()) port_.setRequestToSend(on);
}

void QtSerialControl::InBufferSize(int16_t size) {
    if (port_.isOpen()) throw SerialError(device_, "buffer size cannot change while open");
    inSize_ = size;
}

void QtSerialControl::OutBufferSize(int16_t size) {
    if (port_.isOpen()) throw SerialError(device_, "buffer size cannot change while open");
    outSize_ = size;
}

// The lock stays in a local until every step has passed, so a throw at any step drops it, even a
// kept one moved out of lock_.
void QtSerialControl::PortOpen(bool open) {
    if (!open) {
        ClosePort();
        return;
    }
    // A lost device whose queued close has not run yet is still open to QSerialPort; without this
    // close the reopen would be refused as already open.
    if (port_.isOpen() && faulted_) ClosePort();  // the queued close of a lost device
    if (port_.isOpen()) throw SerialError(device_, "port already open");
    device_ = lookup_ ? lookup_(commPort_) : DefaultDevice(commPort_);
    // Another copy of the program on this device would talk over it to the radio.
    std::unique_ptr<PortLock> lock;
    // Reusing a kept lock leaves lockTakings_ unchanged, so LockTaking reports the same taking as
    // before the close.
    if (lockWanted_ && lock_ && lockedDevice_ == device_ && lock_->StillHeld()) {
        lock = std::move(lock_);  // kept since the last close
    } else if (lockWanted_) {
        lock_.reset();
        std::string why;
        lock = PortLock::Take(lockFolder_, device_, lockHolder_, why);
        // With no folder, the folder's own problem explains the refusal better than Take's reason.
        if (!lock && lockFolder_.empty() && !lockFolderProblem_.empty())
            why = "cannot lock the device: " + lockFolderProblem_;
        if (!lock) throw SerialError(device_, why);
        ++lockTakings_;
    }
    port_.setPortName(QString::fromStdString(device_));
    // The line runs exactly the format asked, or the port is not opened.
    if (const std::string why = GiveFormat(); !why.empty()) throw SerialError(device_, why);
    if (!port_.setFlowControl(QSerialPort::NoFlowControl)) {
        const std::string reason = port_.errorString().toStdString();
        port_.clearError();
        throw SerialError(device_, reason);
    }
    if (!port_.open(QIODevice::ReadWrite)) {
        const std::string reason = port_.errorString().toStdString();
        port_.clearError();
        throw SerialError(device_, reason);
    }
    if (const std::string why = CheckFormat(); !why.empty()) {
        ClosePort();
        throw SerialError(device_, why);
    }
    // Writes go straight to the descriptor and must never block the program's thread.
    const int fd = static_cast<int>(port_.handle());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The setters only store these values while closed, so they are applied here, after the open.
    port_.setDataTerminalReady(dtr_);
    port_.setRequestToSend(rts_);
    port_.clearError();
    faulted_ = false;
    fault_.reset();
    in_.clear();
    out_.clear();
    // The notifier starts disabled; only PushOut enables it, after the system stops taking bytes.
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, &port_,
                     [this] { PushOut(); });
    // The lock is stored and tied to its device only once the open has fully succeeded.
    lock_ = std::move(lock);
    lockedDevice_ = device_;
}

// Unsent bytes and unread input are dropped; the lock survives only while KeepLock(true) is in
// force.
void QtSerialControl::ClosePort() {
    writeNotifier_.reset();
    out_.clear();
    in_.clear();
    if (port_.isOpen()) port_.close();
    port_.clearError();
    if (!keepLock_) lock_.reset();
}

// 1 while locking is off. 0 once the lock is gone or its file has been replaced. Otherwise the
// count of fresh takings, so a caller comparing values sees any new take.
uint64_t QtSerialControl::LockTaking() const {
    if (!lockWanted_) return 1;
    return lock_ && lock_->StillHeld() ? lockTakings_ : 0;
}

// Turning keep off while closed releases a lock held since the last close at once.
void QtSerialControl::KeepLock(bool keep) {
    keepLock_ = keep;
    if (!keep && !port_.isOpen()) lock_.reset();
}

// Clamped to fit int16: 40000 pending bytes read as 32767.
int16_t QtSerialControl::OutBufferCount() const {
    return static_cast<int16_t>(std::min<std::size_t>(out_.size(), INT16_MAX));
}

// A faulted or closed port skips the ioctl, and a failing ioctl counts as 0, leaving only out_.
int32_t QtSerialControl::OutLineCount() const {
    int queued = 0;
    if (port_.isOpen() && !faulted_ &&
        ::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) != 0) {
        queued = 0;  // a device that cannot tell: only our own buffer is known
    }
    return static_cast<int32_t>(std::min<std::size_t>(out_.size(), INT32_MAX / 2)) +
           std::max(queued, 0);
}

// A nonzero count is ignored; zero drops our buffer and stops waiting for writability.
void QtSerialControl::OutBufferCount(int16_t count) {
    // Only what the system has not taken is dropped; its own queue still goes out.
    if (count != 0) return;
    out_.clear();
    if (writeNotifier_) writeNotifier_->setEnabled(false);
}

// Bytes are appended behind any still waiting, so order is kept.
void QtSerialControl::Output(const std::string& bytes) {
    if (!port_.isOpen() || faulted_) throw SerialError(device_, "port not open");
    out_ += bytes;
    PushOut();
}

// Partial writes erase only what was taken. EINTR retries, and EAGAIN leaves the rest for the
// notifier. A write of 0 or any other error counts as a lost device.
void QtSerialControl::PushOut() {
    if (!port_.isOpen() || faulted_) return;
    const int fd = static_cast<int>(port_.handle());
    while (!out_.empty()) {
        const ssize_t n = ::write(fd, out_.data(), out_.size());
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (writeNotifier_) writeNotifier_->setEnabled(true);
            return;
        } else {
            Lose(n < 0 ? std::strerror(errno) : "device stopped taking data");
            return;
        }
    }
    if (writeNotifier_) writeNotifier_->setEnabled(false);
}

// Data arriving after a fault is left unread.
void QtSerialControl::OnReadyRead() {
    if (faulted_) return;
    const QByteArray data = port_.readAll();
    if (data.isEmpty()) return;
    Receive(data.constData(), static_cast<std::size_t>(data.size()));
}

// Any other error kind is ignored here.
void QtSerialControl::OnError(QSerialPort::SerialPortError error) {
    // Some Qt versions repeat read and resource errors without end once the other side is
    // gone; the first one closes the port and is reported, the rest are ignored.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError) {
        return;
    }
    if (!port_.isOpen() || faulted_) return;
    Lose(port_.errorString().toStdString());
}

// The early return makes Lose report a device only once, however many errors follow.
void QtSerialControl::Lose(const std::string& reason) {
    if (faulted_) return;
    faulted_ = true;
    fault_.emplace(device_, reason);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    // The loss is reported at once, so that nothing more is sent in this tick; the handler
    // only notes it. Closing waits for the event loop: the failure may surface inside
    // QSerialPort's own notifier.
    QMetaObject::invokeMethod(
        &port_,
        [this] {
            // Checked again because a reopen before this runs clears faulted_, and that new port
            // must stay open.
            if (faulted_) ClosePort();
        },
        Qt::QueuedConnection);
    // Fired after faulted_ is set, so the handler already sees PortOpen false.
    Fire(comm_event::kDeviceLost);
}

}  // namespace calvex

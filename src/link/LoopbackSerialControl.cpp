/*
 * Checks each change to the port, throwing SerialError where a real device would refuse it, and
 * moves bytes between the program and the peer. Opening and closing clear both buffers. Output
 * queues bytes, and drain hands the whole transmit buffer to the peer along with the rate of the
 * current settings. poll pulls whatever the peer has produced and passes it to the base's Receive.
 * loseDevice shuts the port from the line's side and reports the loss.
 */
#include "link/LoopbackSerialControl.h"

#include <algorithm>
#include <cstdlib>

#include "link/LineFormat.h"

namespace calvex {

void LoopbackSerialControl::CommPort(int16_t port) {
    if (open_) throw SerialError(deviceName(), "port number cannot change while open");
    // Numbers below 1 are refused: 0 gives "COM0: invalid port number".
    if (port < 1) throw SerialError("COM" + std::to_string(port), "invalid port number");
    commPort_ = port;
}

void LoopbackSerialControl::Settings(const std::string& settings) {
    // The same texts as a real port takes.
    if (!ParseLineFormat(settings)) throw SerialError(deviceName(), "invalid settings");
    // Only a real change made while open tells the peer; reapplying the same text keeps what it
    // holds.
    if (open_ && settings != settings_) peer_.portChanged();
    settings_ = settings;
}

int32_t LoopbackSerialControl::baud() const {
    return static_cast<int32_t>(std::atol(settings_.c_str()));
}

void LoopbackSerialControl::PortOpen(bool open) {
    if (open == open_) {
        // Opening an open port is an error of the control; closing a closed one is not.
        if (open) throw SerialError(deviceName(), "port already open");
        return;
    }
    if (open) {
        // The port stays closed, so a later open can be tried once failOpen("") clears the reason.
        if (!failReason_.empty()) throw SerialError(deviceName(), failReason_);
        fault_.reset();
        in_.clear();
        out_.clear();
        // The peer's answer is read and thrown away, so stale bytes never reach the first poll.
        peer_.toComputer();  // what arrived while closed is lost
        openedWith_.push_back(settings_);
    } else {
        // Bytes already taken by the line still reach the peer; the rest are dropped.
        in_.clear();
        out_.clear();
        peer_.portChanged();
    }
    open_ = open;
}

void LoopbackSerialControl::InBufferSize(int16_t size) {
    if (open_) throw SerialError(deviceName(), "buffer size cannot change while open");
    inSize_ = size;
}

void LoopbackSerialControl::OutBufferSize(int16_t size) {
    if (open_) throw SerialError(deviceName(), "buffer size cannot change while open");
    outSize_ = size;
}

void LoopbackSerialControl::OutBufferCount(int16_t count) {
    // Only 0 does anything; other counts are ignored, as is reading back a nonzero count.
    if (count == 0) out_.clear();
}

void LoopbackSerialControl::Output(const std::string& bytes) {
    if (!open_) throw SerialError(deviceName(), "port not open");
    out_ += bytes;
    if (autoDrain_) drain();
}

void LoopbackSerialControl::drain() {
    if (!open_ || out_.empty()) return;
    std::string bytes;
    // The transmit buffer is emptied before the peer sees the bytes, so none are handed over
    // twice.
    bytes.swap(out_);
    peer_.fromComputer(bytes, baud());
}

void LoopbackSerialControl::poll() {
    if (!open_) return;
    const std::string arrived = peer_.toComputer();
    if (arrived.empty()) return;
    Receive(arrived.data(), arrived.size());
}

void LoopbackSerialControl::raise(int16_t event) {
    Fire(event);
}

void LoopbackSerialControl::loseDevice(const std::string& reason) {
    if (!open_) return;
    // The port is closed and the fault recorded before the event fires, so a handler sees
    // PortOpen() false and can read LastFault.
    open_ = false;
    in_.clear();
    out_.clear();
    fault_.emplace(deviceName(), reason);
    Fire(comm_event::kDeviceLost);
}

}  // namespace calvex

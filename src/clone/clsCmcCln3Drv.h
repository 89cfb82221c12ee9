#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clone/CloneCodes.h"
#include "link/ISerialControl.h"
#include "link/ITickSource.h"
#include "link/clsCmcTick.h"
#include "memory/clsCmcEeprom.h"

namespace calvex {

// The clone frame driver: builds frames (FE FE EE EF command payload FD), writes them to the
// port, collects received bytes into frames, checks the answers, resends and times out. It
// never blocks; the serial form hands it received bytes (read) and ticks it (task).
class clsCmcCln3Drv {
  public:
    static constexpr int32_t kAnswerTimeout = 1200;
    // How long after its last byte has crossed the wire a frame's echo may take to arrive
    // (a USB adapter hands received bytes over every 16 ms) before the cable counts as one
    // that does not echo.
    static constexpr int32_t kEchoGraceMs = 150;
    static constexpr std::size_t kRxBufMax = 256;
    // The bytes whose hex text closes every clone data transfer.
    static const std::string& signature();

    explicit clsCmcCln3Drv(ITickSource& ticks = systemTickSource());

    // The port the frames go through; set once by the serial form that owns the driver.
    void myObjCom(ISerialControl* port) { port_ = port; }
    // The rate the port runs at, for the time the bytes written take on the wire.
    void lineRate(std::function<int32_t()> rate) { lineRate_ = std::move(rate); }
    // Which line the port is (frmCom::lineEpoch): whether the cable echoes is learnt anew on
    // each.
    void lineId(std::function<uint64_t()> id) { lineId_ = std::move(id); }

    int16_t workMode() const { return workMode_; }
    void workMode(int16_t mode);
    bool waitAnswer() const { return waitAnswer_; }
    void waitAnswer(bool on) { waitAnswer_ = on; }
    int16_t retryCount() const { return retryCount_; }
    void retryCount(int16_t n) { retryCount_ = n; }
    int16_t sizDataOfPacket() const { return sizDataOfPacket_; }
    void sizDataOfPacket(int16_t n) { sizDataOfPacket_ = n; }
    void myEep(clsCmcEeprom& eep) { myEep_ = &eep; }
    // Stores the list of "AAAA-BBBB," ranges and starts at the first address.
    void cloneWriteAdrList(const std::string& list);

    bool Running() const { return running_; }
    DriverError nowError() const { return nowError_; }
    // A code other than None is kept in lastError; any write ends the exchange.
    void nowError(DriverError code);
    DriverError lastError() const { return lastError_; }
    void lastError(DriverError code) { lastError_ = code; }
    const std::string& ansInfo() const { return ansInfo_; }
    int32_t lastEeAdr() const { return lastEeAdr_; }
    const std::string& varLastE8Answer() const { return varLastE8Answer_; }
    // True when the closing E5 of the clone read under way carried another block count than
    // the blocks received; every new exchange (Send) clears it.
    bool cntMismatch() const { return cntMismatch_; }
    // True once the clone read started by the last E2 has stored every byte of the image from
    // blocks of this read and its closing E5 was accepted. Only a new clone read clears it, so
    // it survives the resets that follow a read.
    bool cloneReadComplete() const { return cloneReadComplete_; }

    // The bytes written last have not all left the port: the port or the system still holds
    // some, or their time on the wire at the line's rate has not passed since they were
    // written (a USB adapter does not tell what it still holds).
    bool Sending();
    // What a step that follows a frame waits for: the frame has left the port and, on a cable
    // that echoes, its whole echo is in.
    bool FrameLeaving();
    // Whether the cable echoes the frames sent, once known on this line.
    std::optional<bool> lineEchoes();

    bool SendEnable() const;
    bool waitEcho() const { return workMode_ >= 1 && workMode_ <= 5; }

    // data: command and payload. 0 sent, 1 refused.
    int16_t Send(const std::string& data);
    int16_t RealSend(const std::string& data);
    int16_t RetrySend();
    // Writes the frame buffer followed by count FE bytes straight to the port.
    void SendFE(int16_t count);
    // Takes a chunk of received bytes, in arrival order.
    void read(std::string chunk);
    // Answer time-out and resend; run on every tick.
    void task();
    void Reset();
    void ClearRxBuffer();

  private:
    enum class Verdict { Ignored, Accepted, Continue, Error };

    void StartWait(int16_t state);
    void OnFrameEvent();
    void OnFrameReceived(const std::string& body);
    Verdict CheckAnswer(const std::string& body);
    bool IsFrameBad(const std::string& body);
    static bool IsOwnEcho(const std::string& body);
    std::string BuildCloneWriteFrame();
    bool StoreCloneData(const std::string& body);
    void EndExchange();
    void WriteToPort(const std::string& bytes);
    // Forgets whether the cable echoes once the line is another.
    void FollowLine();

    ISerialControl* port_ = nullptr;
    clsCmcEeprom* myEep_ = nullptr;
    clsCmcTick waitTick_;
    std::function<int32_t()> lineRate_;
    // Runs down to the moment the last byte written has crossed the wire.
    clsCmcTick wireTick_;
    // Runs down to the moment the echo of the frames written is due at the latest.
    clsCmcTick echoTick_;
    std::function<uint64_t()> lineId_;
    uint64_t echoesLearntOn_ = 0;
    std::optional<bool> lineEchoes_;

    int16_t retryCount_ = 0;
    int16_t retriesLeft_ = 0;
    bool waitAnswer_ = false;
    int16_t workMode_ = 0;
    int16_t sizDataOfPacket_ = 16;
    std::string adrList_;
    int32_t nextAdr_ = 0;
    std::string lastSent_;
    std::string txBuf_;
    std::string rxBuf_;
    bool rxHunting_ = true;
    int16_t waitState_ = 0;
    bool sendIdle_ = true;
    bool running_ = false;
    DriverError nowError_ = DriverError::None;
    DriverError lastError_ = DriverError::None;
    std::string ansInfo_;
    std::string varLastE8Answer_;
    int32_t lastEeAdr_ = 0;
    uint8_t e8Key_ = 0;
    bool cntMismatch_ = false;
    uint8_t frameCounter_ = 0;
    // Image bytes stored by the clone read under way.
    std::vector<bool> readCovered_;
    bool cloneReadComplete_ = false;
    // Frames written whose echo has not come back yet. The line echoes each byte as it crosses
    // the wire, so an echo still due means the frame is still leaving: the answer cannot have
    // been given yet, and the wait for it counts from the echo's arrival. A clone write queues
    // every block and the closing E5 at once; at 9600 baud they take seconds to leave.
    int32_t echoesDue_ = 0;
};

}  // namespace calvex

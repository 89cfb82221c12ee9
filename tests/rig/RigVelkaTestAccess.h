#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include "rig/ProcedureOperation.h"
#include "rig/VelkaItems.h"
#include "rig/clsIndOp_RigVelka.h"

namespace calvex {

// Reaches the transceiver class's task state, which the task itself will drive.
struct RigVelkaTestAccess {
    static int16_t& opState(clsIndOp_RigVelka& r) { return r.opState; }
    // The state of the restore asked for or under way; none without one.
    static std::optional<RestoreOperation::State> restoreState(const clsIndOp_RigVelka& r) {
        if (!r.restore) return std::nullopt;
        return r.restore->state();
    }
    // The running procedure's step (0 none).
    static int16_t procStep(const clsIndOp_RigVelka& r) {
        return r.procedure ? r.procedure->step() : 0;
    }
    // A procedure of the kind whose steps hold step, as if it had reached it (0: none, dropped
    // without a put-back). A sweep is of both filters, from "BPF ALL".
    static void setProcStep(clsIndOp_RigVelka& r, int16_t step) {
        const clsCmcEeprom& image = r.myRadio.eepImage;
        if (step == 0) {
            r.procedure.reset();
        } else if (step <= 5) {
            auto op = std::make_unique<TxfOperation>(r.myConsole, image);
            op->state_ = static_cast<TxfOperation::State>(step);
            r.procedure = std::move(op);
        } else if (step <= 8) {
            auto op = std::make_unique<RssiLevelOperation>(image, -1);
            op->state_ = static_cast<RssiLevelOperation::State>(step);
            r.procedure = std::move(op);
        } else {
            auto op = std::make_unique<BpfSweepOperation>(r.myConsole, image,
                                                          std::array<bool, 3>{true, true, false},
                                                          true, Index(VelkaItem::BpfAll));
            op->state_ = static_cast<BpfSweepOperation::State>(step);
            r.procedure = std::move(op);
        }
    }
    // The running procedure of each kind, whose fields a test sets; std::logic_error when
    // another runs.
    template <class Op>
    static Op& running(clsIndOp_RigVelka& r) {
        auto* op = dynamic_cast<Op*>(r.procedure.get());
        if (op == nullptr) throw std::logic_error("another procedure runs");
        return *op;
    }
    static bool& txfNext(clsIndOp_RigVelka& r) { return running<TxfOperation>(r).next_; }
    static bool& txfSecondPhase(clsIndOp_RigVelka& r) {
        return running<TxfOperation>(r).secondPhase_;
    }
    static bool& txfWriteAll(clsIndOp_RigVelka& r) { return running<TxfOperation>(r).writeAll_; }
    static int16_t& txfFirstValue(clsIndOp_RigVelka& r) {
        return running<TxfOperation>(r).firstValue_;
    }
    static bool& rssiNext(clsIndOp_RigVelka& r) { return running<RssiLevelOperation>(r).next_; }
    static bool& rssiS1Phase(clsIndOp_RigVelka& r) {
        return running<RssiLevelOperation>(r).s1Phase_;
    }
    static std::array<bool, 3>& bpfSweep(clsIndOp_RigVelka& r) {
        return running<BpfSweepOperation>(r).filters_;
    }
    static int16_t& bpfStartedBy(clsIndOp_RigVelka& r) {
        return running<BpfSweepOperation>(r).startedBy_;
    }
    static bool& reloadRequest(clsIndOp_RigVelka& r) { return r.reloadRequest; }
    static bool& dispParaRequest(clsIndOp_RigVelka& r) { return r.dispParaRequest; }
    static int32_t waitE8Ms(const clsIndOp_RigVelka& r) { return r.waitE8Ms; }
    static float txfCoef(const clsIndOp_RigVelka& r, std::size_t i) { return r.txfCoef.at(i); }
    static std::array<float, 22>& txfCoefs(clsIndOp_RigVelka& r) { return r.txfCoef; }
    static std::array<int16_t, 9>& chList(clsIndOp_RigVelka& r) { return r.chList; }
    static int16_t& curChannel(clsIndOp_RigVelka& r) { return r.curChannel; }
    static const std::array<int16_t, 5>& lastMon(const clsIndOp_RigVelka& r) { return r.lastMon; }
    static const std::array<int16_t, 9>& lastAdj(const clsIndOp_RigVelka& r) { return r.lastAdj; }

    // Single pieces of the task, driven one call at a time. What a step queues goes out after
    // it, as the task sends it; with a sequencer that ends at once, the image then follows.
    static void sendQueued(clsIndOp_RigVelka& r) {
        r.FlushOutbox();
        r.SettleSent();
    }
    static bool runProcedureStep(clsIndOp_RigVelka& r) {
        const bool advanced = r.RunProcedureStep();
        sendQueued(r);
        return advanced;
    }
    static void updateMainControls(clsIndOp_RigVelka& r) { r.UpdateMainControls(); }
    static bool readMonitor(clsIndOp_RigVelka& r, int16_t row, bool first) {
        return r.ReadMonitor(row, first);
    }
    static bool readAdjustMonitor(clsIndOp_RigVelka& r, int16_t row, bool first) {
        return r.ReadAdjustMonitor(row, first);
    }
};

}  // namespace calvex

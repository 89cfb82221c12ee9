// The guided procedures as the task runs them, and the put-back of a stopped one's trial values.
#include <algorithm>

#include "rig/clsIndOp_RigVelka.h"

namespace calvex {

bool clsIndOp_RigVelka::RunProcedureStep() {
    if (!procedure) return true;
    if (myCln3Seq.OpRunning()) return false;
    const bool advance = procedure->Step(*this);
    if (procedure->ended()) {
        TellProcedure(ProcedureNews::What::Finished);
        StopProcedures();
        // The readings follow what it set.
        reloadRequest = true;
    }
    return advance;
}

std::string clsIndOp_RigVelka::RigVelkaProp_ProcedureStatus() const {
    if (procedure && !procedure->ended()) return procedure->Status(myConsole);
    if (putBack) return "Putting back the values the " + putBack->procedure() + " procedure tried";
    return {};
}

void clsIndOp_RigVelka::PutBackTrial() {
    const clsCmcEeprom& ee = myRadio.eepImage;
    std::vector<TrialByte> changed;
    for (const TrialByte& b : procedure->trialBytes()) {
        // A trial value still on the line may reach the radio: it goes back too.
        if (ee.ReadByte(b.adr) == b.original && !adjustments.UnderWay(b.adr)) continue;
        // The image follows as each value goes back out.
        changed.push_back(b);
    }
    if (putBack) {
        putBack->Add(procedure->name(), changed);
    } else if (!changed.empty()) {
        putBack.emplace(procedure->name(), std::move(changed));
    }
    for (const auto& [item, value] : procedure->trialItems())
        myConsole.Value(item, value);
}

void clsIndOp_RigVelka::PutBackStep() {
    // Called only while the sequencer is idle.
    if (putBack) {
        if (const auto b = putBack->Step()) {
            SendE8(b->command, b->original, b->adr);
            return;
        }
        // A stop the technician asked for is told on the status line, not in a box.
        if (!exiting && procedureNews)
            procedureNews({putBack->procedure(), ProcedureNews::What::PutBack, {}});
        reloadRequest = true;
        putBack.reset();
    }
    if (connectAfterPutBack) {
        connectAfterPutBack = false;
        RigOpFunc_ClickCmd00(0);
    } else if (portAfterPutBack) {
        RigOpFunc_SetComPortNo(*portAfterPutBack);
    }
}

std::vector<int32_t> clsIndOp_RigVelka::UnconfirmedTrialAddresses() const {
    std::vector<int32_t> addresses = putBack ? putBack->Unconfirmed() : std::vector<int32_t>{};
    if (procedure) {
        for (const TrialByte& b : procedure->trialBytes()) {
            if (myRadio.eepImage.ReadByte(b.adr) != b.original) addresses.push_back(b.adr);
        }
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

}  // namespace calvex

// The machine of an in-process explanation: a machine model the test gives, and a hardware
// library that is never loaded.
#pragma once

#include "Explain.h"

class FakeMachine : public tablecheck::MachineFacts {
public:
    explicit FakeMachine(bool listed = false, bool consoleInFront = false)
        : consoleInFront_(consoleInFront) {
        model_.manufacturerId = 0x1234;
        model_.machineId = 0x42;
        model_.listed = listed;
    }
    SysBridgeHelper& bridge() override { return bridge_; }
    const MachineModel& machine() override {
        ++asked_;
        return model_;
    }
    const std::wstring& machineTable() override { return table_; }
    bool frontIsThisConsole() override { return consoleInFront_; }
    // How often the machine model was asked for.
    int asked() const { return asked_; }

private:
    SysBridgeHelper bridge_;
    MachineModel model_;
    std::wstring table_ = L"C:\\Zapper\\ConfigInfo.ini";
    int asked_ = 0;
    bool consoleInFront_;
};

// The machine of an in-process explanation: a machine model, a running Zapper, a master, a user's
// copy and the programs a run command and the launchers find, as the test gives them, and a
// hardware library that is never loaded.
#pragma once

#include "Explain.h"

#include <set>

class FakeMachine : public tablecheck::MachineFacts {
public:
    explicit FakeMachine(bool listed = false, bool consoleInFront = false)
        : consoleInFront_(consoleInFront) {
        model_.manufacturerId = 0x1234;
        model_.machineId = 0x42;
        model_.listed = listed;
        zapper.running = true;
        apps.peridot = {S_OK, L"C:\\PCast\\PCastHD2.exe"};
        apps.opaline = {S_OK, L"C:\\AV\\Cinedeck.exe"};
        apps.arcSoftTV = {S_OK, L"C:\\ArcSoft\\TV.exe"};
    }
    SysBridgeHelper& bridge() override { return bridge_; }
    const MachineModel& machine() override {
        ++asked_;
        return model_;
    }
    const std::wstring& machineTable() override { return table_; }
    bool frontIsThisConsole() override { return consoleInFront_; }
    tablecheck::RunningZapper runningZapper() override { return zapper; }
    const tablecheck::Key* master() override { return masterTable ? &*masterTable : nullptr; }
    const tablecheck::Key* userCopy() override { return copyTable ? &*copyTable : nullptr; }
    // Every program is installed by its rule, unless the test names it in `notInstalled`; the
    // suite's launchers are in C:\Zapper.
    ProgramFound findProgram(const std::wstring& executable) override {
        ProgramFound found;
        if (notInstalled.count(executable)) {
            return found;
        }
        if (executable == L"Startpad.exe" || executable == L"Tunerdesk.exe") {
            found.rule = ProgramRule::besideZapper;
            found.path = L"C:\\Zapper\\" + executable;
        } else if (executable == L"WinDVD.exe") {
            found.rule = ProgramRule::dvdPlayer;
        } else if (executable == L"Verdant.exe") {
            found.rule = ProgramRule::verdant;
        } else {
            found.rule = ProgramRule::appPaths;
            if (!noFullPath.count(executable)) {
                found.path = L"C:\\Programs\\" + executable;
            }
        }
        return found;
    }
    bool fileExists(const std::wstring& path) override { return !missingFiles.count(path); }
    const tablecheck::LauncherApps& launcherApps() override { return apps; }
    // How often the machine model was asked for.
    int asked() const { return asked_; }

    tablecheck::RunningZapper zapper;
    std::optional<tablecheck::Key> masterTable;
    std::optional<tablecheck::Key> copyTable;
    std::set<std::wstring> notInstalled;
    // Programs whose App Paths entry names no full path.
    std::set<std::wstring> noFullPath;
    std::set<std::wstring> missingFiles;
    tablecheck::LauncherApps apps;

private:
    SysBridgeHelper bridge_;
    MachineModel model_;
    std::wstring table_ = L"C:\\Zapper\\ConfigInfo.ini";
    int asked_ = 0;
    bool consoleInFront_;
};

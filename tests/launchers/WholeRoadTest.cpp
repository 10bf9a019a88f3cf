// The whole road of a guide-button press with the shipped programs: the simulated remote's
// report reaches Zapper as raw input; its run command starts Tunerdesk beside it with "/Guide";
// Tunerdesk's hand-off starts the Tilehop beside it (no tile-launcher product installed), which
// hands "switch" to the HID launcher service stand-in through the launcher device and the pipe;
// then Tunerdesk starts the PC TV application (a recorder) with "/show_full /show_epg".
#include "HidLauncherStandIn.h"
#include "LauncherMachine.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 20000;

} // namespace

TEST(WholeRoad, GuidePressEndsInTheTVApplicationsProgrammeGuide) {
    zapper_registry::reset();
    zapper_registry::writeMaster(
        L"1.0", {{L"RemoteSetting", {L"Guide,8D,FFBC,88,0,0,0,0,,0,100,Tunerdesk.exe /Guide"}}});
    LauncherMachine machine;
    const auto peridot = machine.installPeridot();

    // Wine hands HID input only to a session whose foreground thread has a focus window: the
    // session's desktop stand-in provides one, as the shell's desktop does on Windows.
    ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
    hidlauncher_standin::Service service;
    ASSERT_TRUE(service.start(machine.folder().path(), L"--once"));

    ZapperInstall install;
    install.bridgeScript("");
    install.addProgram(L"Tunerdesk.exe", L"Tunerdesk.exe");
    install.addProgram(L"Tilehop.exe", L"Tilehop.exe");
    ChildProcess zapper = install.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));

    ASSERT_EQ(std::optional<DWORD>(0), runProgram(binPath(L"remote.exe"), L"click Guide"));
    const auto started = awaitRecorderRecords(peridot, 1, kTimeoutMs);
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(L"/show_full /show_epg", started[0].arguments);
    // Tunerdesk waited for Tilehop, and Tilehop for the service's answer, before the start.
    EXPECT_EQ("switch", service.value("request").value_or(""));
    EXPECT_EQ("OK", service.value("reply").value_or(""));
    EXPECT_TRUE(service.waitForExit(kTimeoutMs));

    EXPECT_TRUE(install.stop(zapper));
    zapper_registry::reset();
}

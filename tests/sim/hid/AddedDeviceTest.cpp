// Devices added from device files (hidsim-install add) as a program sees them: each a HID
// device of its own, with the vendor id, product id and version its file gives, whose reports
// arrive as raw input as long as its descriptor makes them.
#include "HidSimControl.h"
#include "RawInputReceiver.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>
// MinGW-w64's hidsdi.h declares the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace testing_support;
using hidtest::RawHidInput;
using hidtest::RawInputReceiver;

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kInstallTimeoutMs = 60000;

std::wstring deviceFile(const std::string& name) {
    return windowsPath(std::string(SIM_DEVICE_DIR) + "/" + name);
}

std::optional<DWORD> hidsimInstall(const std::wstring& arguments) {
    return runProgram(bin64Path(L"hidsim-install.exe"), arguments, kInstallTimeoutMs);
}

std::optional<DWORD> runRemote(const std::wstring& arguments) {
    return runProgram(binPath(L"remote.exe"), arguments, kTimeoutMs);
}

// A program's exit code and what it printed.
struct Output {
    std::optional<DWORD> exitCode;
    std::string text;
};

Output runWithOutput(const std::wstring& program, const std::wstring& arguments,
                     const TempFolder& folder) {
    const std::wstring file = folder.file(L"output.txt");
    ChildProcess child = ChildProcess::startWithOutput(program, arguments, file);
    Output output;
    output.exitCode = child.wait(kInstallTimeoutMs);
    output.text = readFile(file);
    return output;
}

// The HID attributes of the interface a raw input came from, as HidD_GetAttributes gives them.
std::optional<HIDD_ATTRIBUTES> attributesOf(const RawHidInput& input) {
    UniqueFileHandle device(::CreateFileW(input.devicePath.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    HIDD_ATTRIBUTES attributes = {};
    attributes.Size = sizeof attributes;
    if (!device || !::HidD_GetAttributes(device.get(), &attributes)) {
        return std::nullopt;
    }
    return attributes;
}

const RawHidInput* fromVendor(const std::vector<RawHidInput>& inputs, DWORD vendorId) {
    const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const RawHidInput& input) {
        return input.vendorId == vendorId;
    });
    return found == inputs.end() ? nullptr : &*found;
}

// Removes the devices a test added, also when it fails half-way.
class AddedDevices : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::wstring& name : added_) {
            (void)hidsimInstall(L"remove " + name);
        }
    }

    std::optional<DWORD> add(const std::vector<std::wstring>& names,
                             const std::vector<std::wstring>& files) {
        added_.insert(added_.end(), names.begin(), names.end());
        std::wstring arguments = L"add";
        for (const std::wstring& file : files) {
            arguments += L" \"" + file + L"\"";
        }
        return hidsimInstall(arguments);
    }

    std::vector<std::wstring> added_;
    TempFolder folder_;
};

} // namespace

// Three real receivers' collections: a report of each, as long as its descriptor makes it,
// arrives whole, and the device that sent it shows its file's ids through raw input and
// through the HID calls. Ready when the command returns: no wait before the first report.
TEST_F(AddedDevices, ReportsArriveWithTheirDevicesIdentity) {
    RawInputReceiver receiver({{0xFFBC, 0x88}, {0x000C, 0x01}});
    ASSERT_TRUE(receiver.registered());
    ASSERT_EQ(0u, add({L"ms-mce-ffbc", L"logitech-consumer", L"holtek-consumer"},
                      {deviceFile("ms-mce-ffbc.hid"), deviceFile("logitech-consumer.hid"),
                       deviceFile("holtek-consumer.hid")})
                      .value_or(99));
    ASSERT_EQ(0u, runRemote(L"raw ms-mce-ffbc 02-0D raw logitech-consumer 03-23-02-E9-00 "
                            L"raw holtek-consumer 02-E2-00")
                      .value_or(99));
    ASSERT_TRUE(receiver.waitForInputs(3, kTimeoutMs));
    const auto inputs = receiver.inputs();
    ASSERT_EQ(3u, inputs.size());

    struct Expected {
        DWORD vendorId;
        DWORD productId;
        USHORT usagePage;
        USHORT usage;
        std::vector<std::uint8_t> report;
    };
    const Expected expected[] = {
        {0x045E, 0x006D, 0xFFBC, 0x88, {0x02, 0x0D}},
        {0x046D, 0xC52B, 0x000C, 0x01, {0x03, 0x23, 0x02, 0xE9, 0x00}},
        {0x04D9, 0xA055, 0x000C, 0x01, {0x02, 0xE2, 0x00}},
    };
    for (const Expected& device : expected) {
        SCOPED_TRACE(testing::Message() << std::hex << device.vendorId);
        const RawHidInput* input = fromVendor(inputs, device.vendorId);
        ASSERT_NE(nullptr, input);
        EXPECT_EQ(device.productId, input->productId);
        EXPECT_EQ(static_cast<DWORD>(KHS_VERSION_NUMBER), input->versionNumber);
        EXPECT_EQ(device.usagePage, input->usagePage);
        EXPECT_EQ(device.usage, input->usage);
        EXPECT_EQ(1u, input->reportCount);
        EXPECT_EQ(device.report.size(), input->reportSize);
        EXPECT_EQ(device.report, input->report);
        const auto attributes = attributesOf(*input);
        ASSERT_TRUE(attributes.has_value()) << testing::PrintToString(input->devicePath);
        EXPECT_EQ(device.vendorId, attributes->VendorID);
        EXPECT_EQ(device.productId, attributes->ProductID);
        EXPECT_EQ(KHS_VERSION_NUMBER, attributes->VersionNumber);
    }
}

// remote status lists the added devices; remove unplugs one and leaves the others; a report the
// descriptor does not make is refused by the tool.
TEST_F(AddedDevices, StatusRemoveAndRefusedReports) {
    RawInputReceiver receiver({{0xFFBC, 0x88}});
    ASSERT_TRUE(receiver.registered());
    ASSERT_EQ(0u, add({L"ms-mce-ffbc", L"logitech-media"},
                      {deviceFile("ms-mce-ffbc.hid"), deviceFile("logitech-media.hid")})
                      .value_or(99));
    Output status = runWithOutput(binPath(L"remote.exe"), L"status", folder_);
    EXPECT_EQ(0u, status.exitCode.value_or(99));
    EXPECT_NE(std::string::npos, status.text.find("added devices:")) << status.text;
    for (const char* line : {"ms-mce-ffbc        FFBC/0088  VID_045E&PID_006D 0100  ready",
                             "logitech-media     FFBC/0088  VID_046D&PID_C52B 0100  ready"}) {
        EXPECT_NE(std::string::npos, status.text.find(line)) << status.text;
    }

    // Short, long, or of a report id the collection does not have: Wine would drop them.
    for (const wchar_t* report : {L"02", L"02-0D-00", L"08-0D"}) {
        SCOPED_TRACE(report);
        EXPECT_EQ(3u, runRemote(std::wstring(L"raw ms-mce-ffbc ") + report).value_or(99));
    }

    ASSERT_EQ(0u, hidsimInstall(L"remove ms-mce-ffbc").value_or(99));
    EXPECT_EQ(3u, runRemote(L"raw ms-mce-ffbc 02-0D").value_or(99));
    status = runWithOutput(binPath(L"remote.exe"), L"status", folder_);
    EXPECT_EQ(std::string::npos, status.text.find("ms-mce-ffbc")) << status.text;
    EXPECT_NE(std::string::npos, status.text.find("logitech-media")) << status.text;
    EXPECT_EQ(2u, hidsimInstall(L"remove ms-mce-ffbc").value_or(99)) << "no longer there";

    ASSERT_EQ(0u, runRemote(L"raw logitech-media 08-48").value_or(99));
    ASSERT_TRUE(receiver.waitForInputs(1, kTimeoutMs));
    const auto inputs = receiver.inputs();
    ASSERT_EQ(1u, inputs.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0x08, 0x48}), inputs[0].report);
    EXPECT_EQ(0x046Du, inputs[0].vendorId);
}

// A file's version is the device's; adding a name again with other contents replaces the
// device. A descriptor without report ids: its reports go as 00 first, and arrive so. The name
// is as long as a name can be.
TEST_F(AddedDevices, VersionReplacementAndNoReportIds) {
    RawInputReceiver receiver({{0xFFBC, 0x88}});
    ASSERT_TRUE(receiver.registered());
    const std::wstring file = folder_.file(L"plain.hid");
    const std::string body = "name = a-device-name-of-thirty-two-chrs\nvid = 1234\npid = 5678\n"
                             "descriptor = 06 BC FF 09 88 A1 01 75 08 95 01 81 00 C0\n";
    writeFile(file, body + "version = 0213\n");
    ASSERT_EQ(0u, add({L"a-device-name-of-thirty-two-chrs"}, {file}).value_or(99));
    ASSERT_EQ(0u, runRemote(L"raw a-device-name-of-thirty-two-chrs 00-0D").value_or(99));
    ASSERT_TRUE(receiver.waitForInputs(1, kTimeoutMs));
    EXPECT_EQ(3u, runRemote(L"raw a-device-name-of-thirty-two-chrs 01-0D").value_or(99))
        << "no report 01";

    writeFile(file, body + "version = 0300\n");
    ASSERT_EQ(0u, add({}, {file}).value_or(99));
    ASSERT_EQ(0u, runRemote(L"raw a-device-name-of-thirty-two-chrs 00-00").value_or(99));
    ASSERT_TRUE(receiver.waitForInputs(2, kTimeoutMs));

    const auto inputs = receiver.inputs();
    ASSERT_EQ(2u, inputs.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x0D}), inputs[0].report);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00}), inputs[1].report);
    EXPECT_EQ(0x1234u, inputs[0].vendorId);
    EXPECT_EQ(0x5678u, inputs[0].productId);
    EXPECT_EQ(0x0213u, inputs[0].versionNumber);
    EXPECT_EQ(0x0300u, inputs[1].versionNumber);
}

// A bad file: exit code 2, a message naming the file and line, and nothing installed, not even
// the good file given with it.
TEST_F(AddedDevices, BadFileInstallsNothing) {
    const std::wstring bad = folder_.file(L"bad.hid");
    writeFile(bad, "name = bad-remote\nvid = 045E\npid = 006D\n"
                   "descriptor = 06 BC FF 09 88 A1 01\n"
                   "descriptor = 85 02 75 08 95 01 81 00\n");
    added_ = {L"ms-mce-ffbc", L"bad-remote"};
    const Output output =
        runWithOutput(bin64Path(L"hidsim-install.exe"),
                      L"add \"" + deviceFile("ms-mce-ffbc.hid") + L"\" \"" + bad + L"\"", folder_);
    EXPECT_EQ(2u, output.exitCode.value_or(99));
    EXPECT_NE(std::string::npos,
              output.text.find("bad.hid:5: descriptor, at its end: Collection and End "
                               "Collection do not pair"))
        << output.text;
    const Output status = runWithOutput(binPath(L"remote.exe"), L"status", folder_);
    EXPECT_NE(std::string::npos, status.text.find("no added devices")) << status.text;
    EXPECT_EQ(2u, hidsimInstall(L"add \"" + folder_.file(L"missing.hid") + L"\"").value_or(99));
}

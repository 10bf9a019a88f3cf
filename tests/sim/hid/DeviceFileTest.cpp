// Device files and report descriptors, read without the devices: what the real receivers'
// collections in sim/hid/devices/ say, and how a bad file or descriptor is refused.
#include "DeviceFile.h"
#include "RemoteButtons.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hidsim;
using testing_support::readFile;
using testing_support::windowsPath;

namespace {

// One input report as a descriptor defines it: its id, and its length in bytes counting the
// leading id byte. A report with id 2 and one data byte therefore has length 2.
struct InputReport {
    unsigned id;
    unsigned length;
};

// Reads a device file by name from the sim device folder, through the Windows form of the folder's
// path.
std::string deviceFileText(const std::string& name) {
    return readFile(windowsPath(std::string(SIM_DEVICE_DIR) + "/" + name));
}

// Checks that the facts list exactly these reports, in this order. It also checks that
// khs_input_report_length finds each length by its id, and that longest_input_report is the
// largest of them. A failed ASSERT on the count only leaves this helper, so the calling test goes
// on.
void expectReports(const khs_descriptor_facts& facts, const std::vector<InputReport>& reports) {
    ASSERT_EQ(reports.size(), facts.input_report_count);
    unsigned longest = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].id, facts.input_report_ids[i]) << "report " << i;
        EXPECT_EQ(reports[i].length, facts.input_report_lengths[i]) << "report " << i;
        EXPECT_EQ(reports[i].length, khs_input_report_length(&facts, reports[i].id));
        longest = std::max(longest, reports[i].length);
    }
    EXPECT_EQ(longest, facts.longest_input_report);
}

// Returns the facts whatever khs_read_descriptor answered, so a refused descriptor's error_offset
// can still be checked. A result other than the expected one fails through EXPECT without stopping
// the test.
khs_descriptor_facts read(const std::vector<std::uint8_t>& bytes, int expected) {
    khs_descriptor_facts facts;
    EXPECT_EQ(expected,
              khs_read_descriptor(bytes.data(), static_cast<unsigned>(bytes.size()), &facts));
    return facts;
}

} // namespace

// The real receivers' collections, with the report shapes their descriptors define: the
// lengths here are counted by hand from the descriptors' items.
TEST(ReportDescriptors, RealReceiversCollections) {
    struct Case {
        const char* file;
        const wchar_t* name;
        std::uint16_t vendorId;
        std::uint16_t productId;
        std::uint16_t usagePage;
        std::uint16_t usage;
        std::vector<InputReport> reports;
    };
    // Each real file defines a single report. logitech-consumer's length 5 is its id byte plus
    // four data bytes.
    const Case cases[] = {
        {"ms-mce-ffbc.hid", L"ms-mce-ffbc", 0x045E, 0x006D, 0xFFBC, 0x88, {{0x02, 2}}},
        {"ms-mce-system.hid", L"ms-mce-system", 0x045E, 0x006D, 0x0001, 0x80, {{0x03, 2}}},
        {"logitech-media.hid", L"logitech-media", 0x046D, 0xC52B, 0xFFBC, 0x88, {{0x08, 2}}},
        {"logitech-consumer.hid", L"logitech-consumer", 0x046D, 0xC52B, 0x000C, 0x01, {{0x03, 5}}},
        {"logitech-system.hid", L"logitech-system", 0x046D, 0xC52B, 0x0001, 0x80, {{0x04, 2}}},
        {"holtek-consumer.hid", L"holtek-consumer", 0x04D9, 0xA055, 0x000C, 0x01, {{0x02, 3}}},
        {"holtek-system.hid", L"holtek-system", 0x04D9, 0xA055, 0x0001, 0x80, {{0x01, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DeviceFileReading reading = readDeviceFile(deviceFileText(c.file));
        // On a refused file, prints the line at fault and the message.
        ASSERT_TRUE(reading.device.has_value())
            << reading.line << ": " << testing::PrintToString(reading.error);
        const DeviceFile& device = *reading.device;
        EXPECT_EQ(c.name, device.name);
        EXPECT_EQ(c.vendorId, device.vendorId);
        EXPECT_EQ(c.productId, device.productId);
        EXPECT_EQ(KHS_VERSION_NUMBER, device.versionNumber);
        EXPECT_EQ(c.usagePage, device.facts.usage_page);
        EXPECT_EQ(c.usage, device.facts.usage);
        // Every real collection numbers its reports, so each length here counts an id byte.
        EXPECT_EQ(1, device.facts.uses_report_ids);
        expectReports(device.facts, c.reports);
    }
}

// The built-in devices' reports: the Media Center collection takes the real receivers' shape,
// a one-byte code.
TEST(ReportDescriptors, BuiltinDevices) {
    // Indexed like khs_devices, so the i-th list holds the reports of builtinFacts(i).
    const std::vector<InputReport> reports[KHS_DEVICE_COUNT] = {
        {{0x01, 2}}, {{0x02, 3}}, {{0x03, 8}}, {{0x04, 2}}, {{0x01, 2}}};
    for (unsigned i = 0; i < KHS_DEVICE_COUNT; ++i) {
        SCOPED_TRACE(khs_devices[i].name);
        const khs_descriptor_facts& facts = builtinFacts(static_cast<khs_device_index>(i));
        EXPECT_EQ(khs_devices[i].usage_page, facts.usage_page);
        EXPECT_EQ(khs_devices[i].usage, facts.usage);
        expectReports(facts, reports[i]);
    }
}

TEST(ReportDescriptors, ShapesOfReports) {
    // Without report ids: report 0, its 0 byte counted as Wine's HID class adds it.
    auto facts = read({0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x00, 0xC0}, KHS_DESCRIPTOR_OK);
    EXPECT_EQ(0, facts.uses_report_ids);
    // Report size 8 times count 2 is 2 bytes; with the 0 byte in front the length is 3.
    expectReports(facts, {{0x00, 3}});
    // Several reports, bits rounded up per report; Push and Pop keep the globals.
    facts = read({0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x01, 0x95,
                  0x03, 0x81, 0x02, 0xA4, 0x85, 0x02, 0x75, 0x10, 0x95, 0x02, 0x81,
                  0x00, 0xB4, 0x95, 0x02, 0x81, 0x02, 0x91, 0x02, 0xC0},
                 KHS_DESCRIPTOR_OK);
    EXPECT_EQ(0x000C, facts.usage_page);
    EXPECT_EQ(0x0001, facts.usage);
    // Report 1 gets 3 bits, then 2 more after Pop restores its id and its 1-bit size. Those 5 bits
    // round up to 1 byte, plus the id, for 2. Report 2 has two 16-bit fields, 4 bytes plus the id,
    // for 5. The Output item adds to no input report.
    expectReports(facts, {{0x01, 2}, {0x02, 5}});
    // The largest report the devices take, and one byte more.
    read({0xA1, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x00, 0xC0}, KHS_DESCRIPTOR_OK);
    // 63 data bytes plus the 0 byte make 64 and are accepted. 64 data bytes make 65 and are
    // refused at offset 6, the Input item that made the report too long.
    facts = read({0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x00, 0xC0},
                 KHS_DESCRIPTOR_REPORT_TOO_LONG);
    EXPECT_EQ(6u, facts.error_offset);
}

TEST(ReportDescriptors, RefusedDescriptors) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int result;
        unsigned offset;
    };
    // Seventeen reports, ids 1 to 17, each one Input of one byte. The refusal comes at the
    // seventeenth report's Input: 6 header bytes, then 16 groups of 4, then its 2-byte id item,
    // giving offset 72.
    std::vector<std::uint8_t> seventeen = {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01};
    for (std::uint8_t id = 1; id <= 17; ++id) {
        seventeen.insert(seventeen.end(), {0x85, id, 0x81, 0x00});
    }
    seventeen.push_back(0xC0);
    // Faults found only once the descriptor is done report the descriptor's length as offset: no
    // collection, a collection left open, or no input bits, as in 'input of no bits' at 7. Other
    // faults report the offset of the item at fault, such as 9 for the second collection's A1.
    const Case cases[] = {
        {"nothing", {}, KHS_DESCRIPTOR_NO_COLLECTION, 0},
        {"globals only", {0x05, 0x01}, KHS_DESCRIPTOR_NO_COLLECTION, 2},
        {"cut item", {0x05, 0x01, 0x06, 0xBC}, KHS_DESCRIPTOR_CUT_ITEM, 2},
        {"long item", {0xA1, 0x01, 0xFE, 0x00, 0x00, 0xC0}, KHS_DESCRIPTOR_LONG_ITEM, 2},
        {"delimiter", {0xA1, 0x01, 0xA9, 0x01, 0xC0}, KHS_DESCRIPTOR_DELIMITER, 2},
        {"input outside",
         {0x75, 0x08, 0x95, 0x01, 0x81, 0x00},
         KHS_DESCRIPTOR_OUTSIDE_COLLECTION,
         4},
        {"second collection",
         {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0, 0xA1, 0x01, 0xC0},
         KHS_DESCRIPTOR_SECOND_COLLECTION,
         9},
        {"end without collection", {0xC0}, KHS_DESCRIPTOR_UNBALANCED, 0},
        {"collection left open",
         {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00},
         KHS_DESCRIPTOR_UNBALANCED,
         8},
        {"no input",
         {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x91, 0x00, 0xC0},
         KHS_DESCRIPTOR_NO_INPUT,
         9},
        {"input of no bits",
         {0xA1, 0x01, 0x75, 0x08, 0x81, 0x00, 0xC0},
         KHS_DESCRIPTOR_NO_INPUT,
         7},
        {"huge field",
         {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x95, 0x01, 0x81, 0x00, 0xC0},
         KHS_DESCRIPTOR_REPORT_TOO_LONG,
         9},
        {"seventeen reports", seventeen, KHS_DESCRIPTOR_TOO_MANY_REPORTS, 6 + 16 * 4 + 2},
        {"report id 0", {0xA1, 0x01, 0x85, 0x00, 0xC0}, KHS_DESCRIPTOR_BAD_REPORT_ID, 2},
        {"report id 256", {0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0}, KHS_DESCRIPTOR_BAD_REPORT_ID, 2},
        {"input before the first id",
         {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0x85, 0x01, 0x81, 0x00, 0xC0},
         KHS_DESCRIPTOR_BAD_REPORT_ID,
         6},
        {"pop without push", {0xB4}, KHS_DESCRIPTOR_BAD_STACK, 0},
    };
    // Report ids must lie in 1 to 255: 86 00 01 carries 256. An Input ahead of the first Report ID
    // item is refused at that Input's offset, 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const khs_descriptor_facts facts = read(c.bytes, c.result);
        EXPECT_EQ(c.offset, facts.error_offset);
        // khs_descriptor_result_text gives each of these results a text other than 'unreadable'.
        EXPECT_NE(std::string("unreadable"), khs_descriptor_result_text(c.result));
    }
}

TEST(DeviceFiles, FormatAsWritten) {
    // The reader accepts all of the following: a UTF-8 byte order mark, comment and blank lines,
    // spaces or tabs around '=', and trailing comments. It also accepts keys in any case,
    // lower-case hex, a last line without a line break, and several descriptor lines, which are
    // joined in order.
    const std::string text = "\xEF\xBB\xBF# A receiver \xE2\x80\x94 comments may be any UTF-8\r\n"
                             "\r\n"
                             "  name=Test-Remote-2   # trailing comment\r\n"
                             "VID = abcd\r\n"
                             "pid\t=\t0001\r\n"
                             "version = 0213\r\n"
                             "descriptor = 06 BC FF 09 88 A1 01 85 07\r\n"
                             "Descriptor = 75 08 95 02\r\n"
                             "descriptor = 81 00 c0"; // no line break at the end
    const DeviceFileReading reading = readDeviceFile(text);
    ASSERT_TRUE(reading.device.has_value())
        << reading.line << ": " << testing::PrintToString(reading.error);
    const DeviceFile& device = *reading.device;
    EXPECT_EQ(L"Test-Remote-2", device.name);
    EXPECT_EQ(3u, device.nameLine);
    EXPECT_EQ(0xABCD, device.vendorId);
    EXPECT_EQ(0x0001, device.productId);
    EXPECT_EQ(0x0213, device.versionNumber);
    const std::vector<std::uint8_t> bytes = {0x06, 0xBC, 0xFF, 0x09, 0x88, 0xA1, 0x01, 0x85,
                                             0x07, 0x75, 0x08, 0x95, 0x02, 0x81, 0x00, 0xC0};
    EXPECT_EQ(bytes, device.descriptor);
    // Report 7 has two 8-bit fields: 2 bytes plus the id, for 3.
    expectReports(device.facts, {{0x07, 3}});
}

// A bad file names the line at fault (0: the file as a whole) and says what is wrong.
TEST(DeviceFiles, Mistakes) {
    // A file that reads; each case below changes it. good.substr(12) drops its first line, 12
    // characters with the line break, so another name line can take its place.
    const std::string good = "name = good\nvid = 045E\npid = 006D\n"
                             "descriptor = A1 01 85 01 75 08 95 01 81 00 C0\n";
    // Three header lines, then one more single-byte descriptor line than KHS_MAX_DESCRIPTOR_LENGTH
    // allows. The fault falls on the line of the extra byte, 3 + KHS_MAX_DESCRIPTOR_LENGTH + 1.
    std::string longDescriptor = "name = x\nvid = 0001\npid = 0001\n";
    for (int i = 0; i < KHS_MAX_DESCRIPTOR_LENGTH; ++i) {
        longDescriptor += "descriptor = 00\n";
    }
    longDescriptor += "descriptor = 00\n";
    struct Case {
        std::string text;
        unsigned line;
        const wchar_t* says;
    };
    const Case cases[] = {
        {"name = a b\n" + good.substr(12), 1, L"letters, digits and '-'"},
        {"name = remote_2\n" + good.substr(12), 1, L"letters, digits and '-'"},
        {"name = " + std::string(KHS_MAX_NAME_LENGTH + 1, 'a') + "\n" + good.substr(12), 1,
         L"letters, digits and '-'"},
        {"name = FFBC\n" + good.substr(12), 1, L"built-in device"},
        {"name = other\n" + good.substr(12), 1, L"built-in device"},
        {good + "vid = 045E\n", 5, L"a second 'vid' line (the first is line 2)"},
        {"name = good\nvid = 45E\n", 2, L"4 hex digits"},
        {"# c\nname = good\nvid = 045G\n", 3, L"4 hex digits"},
        {good + "version = 01000\n", 5, L"4 hex digits"},
        {good + "colour = red\n", 5, L"unknown key 'colour'"},
        {good + "just words\n", 5, L"not a 'key = value' line"},
        {good + "descriptor = 0x06\n", 5, L"'0x06' is not a byte"},
        {good + "descriptor = 6\n", 5, L"'6' is not a byte"},
        {good + "descriptor = 06,BC\n", 5, L"'06,BC' is not a byte"},
        {good + "descriptor =\n", 5, L"without bytes"},
        {good + "# \xC3\x28\n", 5, L"not UTF-8"},
        {good + "# \xED\xA0\x80 a surrogate\n", 5, L"not UTF-8"},
        {good + "# cut \xE2\x80", 5, L"not UTF-8"},
        {"name = caf\xC3\xA9\n", 1, L"other than ASCII"},
        {good + "descriptor = 00\x01\n", 5, L"control character"},
        {"name = good\nvid = 045E\ndescriptor = A1 01 C0\n", 0, L"no 'pid = ...' line"},
        {"name = good\nvid = 045E\npid = 0001\n", 0, L"no 'descriptor = ...' line"},
        {"vid = 045E\npid = 0001\ndescriptor = A1 01 C0\n", 0, L"no 'name = ...' line"},
        {"", 0, L"no 'name = ...' line"},
        // Descriptor faults name the line of the byte at fault, or the last descriptor line.
        {"name = x\nvid = 0001\npid = 0001\ndescriptor = A1 01 75 08 95 01 81 00 C0\n"
         "# a second collection\ndescriptor = A1 01 C0\n",
         6, L"descriptor byte 10 (A1): a second top-level collection"},
        {"name = x\nvid = 0001\npid = 0001\ndescriptor = A1 01\ndescriptor = 75 08\n"
         "\ndescriptor = 95 01 81 00\n",
         7, L"descriptor, at its end: Collection and End Collection do not pair"},
        {"name = x\nvid = 0001\npid = 0001\ndescriptor = A1 01 06 BC\n", 4,
         L"the item's data runs past the end"},
        {longDescriptor, 3 + KHS_MAX_DESCRIPTOR_LENGTH + 1, L"longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        const DeviceFileReading reading = readDeviceFile(c.text);
        EXPECT_FALSE(reading.device.has_value());
        EXPECT_EQ(c.line, reading.line);
        EXPECT_NE(std::wstring::npos, reading.error.find(c.says))
            << testing::PrintToString(reading.error);
    }
    // The unchanged file reads, so each refusal above comes from its own change.
    EXPECT_TRUE(readDeviceFile(good).device.has_value());
}

// Device names are letters, digits and '-' only, and never empty. ms-mce-ffbc is not built-in
// though it holds ffbc, since whole names are compared.
TEST(DeviceFiles, Names) {
    for (const wchar_t* name : {L"a", L"Logitech-Consumer", L"0-9", L"ms-mce-ffbc"}) {
        EXPECT_TRUE(isDeviceName(name)) << testing::PrintToString(std::wstring(name));
        EXPECT_FALSE(isBuiltinName(name));
    }
    for (const wchar_t* name : {L"", L"a b", L"a_b", L"a.b", L"\u00E9"}) {
        EXPECT_FALSE(isDeviceName(name)) << testing::PrintToString(std::wstring(name));
    }
    for (const wchar_t* name : {L"ffbc", L"Consumer", L"FF00", L"system", L"other", L"launcher"}) {
        EXPECT_TRUE(isBuiltinName(name)) << testing::PrintToString(std::wstring(name));
    }
    // sameDeviceName ignores case but still compares the whole names.
    EXPECT_TRUE(sameDeviceName(L"Ms-Mce", L"ms-MCE"));
    EXPECT_FALSE(sameDeviceName(L"ms-mce", L"ms-mce2"));
}

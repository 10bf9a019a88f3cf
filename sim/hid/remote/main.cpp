// remote: presses buttons of the simulated remote control through the HID simulation's control
// channel, and shows the output reports the simulated launcher received. See usageText().
#include <windows.h>

#include "HidSimControl.h"
#include "RemoteCommand.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit status of the whole run. Done also tells run() to go on to the next step; any other value
// stops the run and becomes the process's exit code.
enum ExitCode : int { Done = 0, BadCommandLine = 1, Unreachable = 2, Refused = 3 };

// Carries out the parsed steps in order on one control channel, which is shared by every step and
// opened only by the first step that needs it.
class Runner {
public:
    explicit Runner(bool verbose) : verbose_(verbose) {}

    // Stops at the first step that returns anything but Done, so later steps never run. An empty
    // list returns Done.
    int run(const std::vector<hidsim::Step>& steps) {
        for (const hidsim::Step& step : steps) {
            const int code = runStep(step);
            if (code != Done) {
                return code;
            }
        }
        return Done;
    }

private:
    // Release takes only the device, so which button was pressed plays no part in the release
    // report.
    int runStep(const hidsim::Step& step) {
        using hidsim::Action;
        switch (step.action) {
        case Action::Press:
            return send(step.button.device, hidsim::pressReport(step.button), L"press");
        case Action::Release:
            return send(step.button.device, hidsim::releaseReport(step.button.device), L"release");
        case Action::Click:
        // Click and Hold share the press-then-release path, and only Hold sleeps in between. The
        // release is sent only if the press succeeded, so a failed press returns its own code and
        // injects nothing more.
        case Action::Hold: {
            int code = send(step.button.device, hidsim::pressReport(step.button), L"press");
            if (code == Done && step.action == Action::Hold) {
                ::Sleep(step.milliseconds);
            }
            if (code == Done) {
                code =
                    send(step.button.device, hidsim::releaseReport(step.button.device), L"release");
            }
            return code;
        }
        case Action::Wait:
            ::Sleep(step.milliseconds);
            return Done;
        case Action::Raw:
            return sendRaw(step);
        case Action::Launcher:
            return printOutputReports();
        case Action::LauncherClear:
            return withControl(
                [](hidsim::Control& control) { return control.clearOutputReports(); },
                L"clearing the launcher's output reports");
        case Action::List:
            printButtons();
            return Done;
        case Action::Status:
            return printStatus();
        case Action::Help:
            std::fwprintf(stdout, L"%ls", hidsim::usageText());
            return Done;
        }
        // Reached only if the action matches none of the cases above; such a step counts as Done.
        return Done;
    }

    // Opens the control channel on first use, so that list and help work without the driver.
    int connect() {
        // Once the channel is open, later steps reuse it. A failed open returns Unreachable, which
        // ends the run with exit code 2.
        if (control_.isOpen()) {
            return Done;
        }
        const DWORD error = control_.open();
        if (error != ERROR_SUCCESS) {
            std::fwprintf(stderr,
                          L"remote: the simulated HID devices are not there (%ls): %ls\n"
                          L"(the test prefix installs them; see hidsim-install)\n",
                          KHS_CONTROL_PATH, hidsim::errorText(error).c_str());
            return Unreachable;
        }
        return Done;
    }

    // Connects if needed, then runs the call on control_. Unreachable means the channel could not
    // be opened; Refused means it opened but the call returned a Win32 error, which is printed
    // after the label in what.
    template <typename Call>
    int withControl(Call call, const wchar_t* what) {
        if (const int code = connect(); code != Done) {
            return code;
        }
        const DWORD error = call(control_);
        if (error != ERROR_SUCCESS) {
            std::fwprintf(stderr, L"remote: %ls: %ls\n", what, hidsim::errorText(error).c_str());
            return Refused;
        }
        return Done;
    }

    // Built-in devices use their device index as the injection slot and deviceName() as the label.
    int send(khs_device_index device, const hidsim::Report& report, const wchar_t* what) {
        return send(device, hidsim::deviceName(device), report, what);
    }

    int send(unsigned slot, const std::wstring& name, const hidsim::Report& report,
             const wchar_t* what) {
        // One text serves as both the error label and the verbose echo, for example the device
        // name, then press, then the report's hex bytes.
        const std::wstring text =
            name + L" " + what + L" " + hidsim::formatHex(report.data(), report.size());
        const int code = withControl(
            [&](hidsim::Control& control) {
                return control.inject(slot, report.data(), report.size());
            },
            text.c_str());
        // The echo is printed only after a successful injection.
        if (code == Done && verbose_) {
            std::fwprintf(stdout, L"%ls\n", text.c_str());
        }
        return code;
    }

    // A report as given, once the device's descriptor says it makes such a report: Wine drops
    // a report shorter than its descriptor's, and an unknown report id, without a word.
    int sendRaw(const hidsim::Step& step) {
        // Reads the device table first, so the name can be resolved to a slot and the report
        // checked against that slot's descriptor facts.
        khs_status status = {};
        int code = withControl([&](hidsim::Control& control) { return control.status(status); },
                               L"reading the devices' state");
        if (code != Done) {
            return code;
        }
        // A built-in device name takes precedence; otherwise findDevice searches the status for
        // the name.
        const auto builtin = hidsim::parseDevice(step.deviceName);
        const auto slot = builtin ? std::optional<unsigned>(*builtin)
                                  : hidsim::findDevice(status, step.deviceName);
        // A name that resolves to a slot whose device is not present is refused just like an
        // unknown name.
        if (!slot || !status.devices[*slot].present) {
            std::fwprintf(stderr,
                          L"remote: no device %ls is plugged in (remote status lists them)\n",
                          step.deviceName.c_str());
            return Refused;
        }
        const khs_descriptor_facts& facts = status.devices[*slot].facts;
        // The first byte is the report id, and the length it is checked against counts that byte.
        // For example, with facts saying report 03 is 5 bytes long, 03 11 22 33 44 is sent and 03
        // 11 is refused.
        const unsigned id = step.bytes[0];
        const unsigned length = khs_input_report_length(&facts, id);
        if (length != step.bytes.size()) {
            // A length of zero means the descriptor declares no input report with this id.
            const std::wstring problem = length ? L"report " + hexByte(id) + L" is " +
                                                      std::to_wstring(length) +
                                                      L" bytes long, report id included"
                                                : L"it has no input report " + hexByte(id);
            std::fwprintf(stderr, L"remote: %ls raw %ls: %ls; its input reports: %ls\n",
                          step.deviceName.c_str(),
                          hidsim::formatHex(step.bytes.data(), step.bytes.size()).c_str(),
                          problem.c_str(), describeReports(facts).c_str());
            return Refused;
        }
        // The label is the name as the user typed it, not the name deviceName() would give.
        return send(*slot, step.deviceName, step.bytes, L"raw");
    }

    // Only the low eight bits are formatted, so 0x1FF prints as FF.
    static std::wstring hexByte(unsigned value) {
        const std::uint8_t byte = static_cast<std::uint8_t>(value);
        return hidsim::formatHex(&byte, 1);
    }

    // "02 of 2 bytes, 03 of 5 bytes"
    static std::wstring describeReports(const khs_descriptor_facts& facts) {
        std::wstring text;
        for (unsigned i = 0; i < facts.input_report_count; ++i) {
            text += (i ? L", " : L"") + hexByte(facts.input_report_ids[i]) + L" of " +
                    std::to_wstring(facts.input_report_lengths[i]) + L" bytes";
        }
        return text;
    }

    int printOutputReports() {
        khs_output_log log = {};
        const int code =
            withControl([&](hidsim::Control& control) { return control.outputReports(log); },
                        L"reading the launcher's output reports");
        if (code != Done) {
            return code;
        }
        // total counts every report ever logged, while count is how many entries the log holds.
        // Only the held entries are printed, and never more than KHS_MAX_OUTPUT_REPORTS of them.
        std::fwprintf(stdout, L"output reports received: %u\n", log.total);
        for (unsigned i = 0; i < log.count && i < KHS_MAX_OUTPUT_REPORTS; ++i) {
            const khs_output_report& entry = log.reports[i];
            // Any kind other than KHS_OUTPUT_WRITE is shown as set-output.
            std::fwprintf(stdout, L"%ls %ls %ls\n",
                          hidsim::deviceName(static_cast<khs_device_index>(entry.device)).c_str(),
                          entry.kind == KHS_OUTPUT_WRITE ? L"write" : L"set-output",
                          hidsim::formatHex(entry.data, entry.length).c_str());
        }
        return Done;
    }

    int printStatus() {
        khs_status status = {};
        const int code =
            withControl([&](hidsim::Control& control) { return control.status(status); },
                        L"reading the devices' state");
        if (code != Done) {
            return code;
        }
        bool added = false;
        // Slots below KHS_DEVICE_COUNT are the built-in devices and are always listed, even when
        // unplugged. Later slots are listed only when present, under a heading printed once before
        // the first of them.
        for (unsigned i = 0; i < KHS_MAX_DEVICES; ++i) {
            const khs_device_status& device = status.devices[i];
            if (i >= KHS_DEVICE_COUNT && !device.present) {
                continue;
            }
            if (i >= KHS_DEVICE_COUNT && !added) {
                std::fwprintf(stdout, L"added devices:\n");
                added = true;
            }
            std::fwprintf(stdout, L"%-18hs %ls\n", device.name, describeDevice(device).c_str());
        }
        // This line tells the user that no slot past the built-in ones holds a device.
        if (!added) {
            std::fwprintf(stdout, L"no added devices\n");
        }
        return Done;
    }

    static std::wstring describeDevice(const khs_device_status& device) {
        if (!device.present) {
            return L"not plugged in";
        }
        wchar_t identity[64];
        // The text holds usage page and usage, then the vendor and product ids with the version.
        // Its fixed size of 64 fits these five four-digit fields.
        std::swprintf(identity, std::size(identity), L"%04X/%04X  VID_%04X&PID_%04X %04X  ",
                      device.facts.usage_page, device.facts.usage, device.vendor_id,
                      device.product_id, device.version_number);
        // A started device shows ready when a read is pending and busy when none is.
        return identity +
               std::wstring(!device.started       ? L"not started"
                            : device.read_pending ? L"ready"
                                                  : L"busy") +
               L", injected " + std::to_wstring(device.injected) + L", delivered " +
               std::to_wstring(device.delivered) + L", queued " + std::to_wstring(device.queued) +
               L"; input reports " + describeReports(device.facts);
    }

    // Uses only the built-in button table, so listing the buttons never touches the control
    // channel.
    static void printButtons() {
        for (const hidsim::NamedButton& button : hidsim::namedButtons()) {
            std::fwprintf(stdout, L"%-12ls %ls:0x%02X\n", button.name,
                          hidsim::deviceName(button.device).c_str(), button.code);
        }
    }

    // Stays closed until connect() opens it for the first step that needs the driver.
    hidsim::Control control_;
    bool verbose_;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    // The program name in argv[0] is left out.
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    // With no arguments, the usage text goes to stderr and the exit code is BadCommandLine.
    if (arguments.empty()) {
        std::fwprintf(stderr, L"%ls", hidsim::usageText());
        return BadCommandLine;
    }
    const hidsim::Command command = hidsim::parseCommandLine(arguments);
    // A non-empty error means parsing failed, so no step runs at all.
    if (!command.error.empty()) {
        std::fwprintf(stderr, L"remote: %ls\n(remote help prints the usage)\n",
                      command.error.c_str());
        return BadCommandLine;
    }
    // The exit code is the first failing step's code, or Done when every step succeeds.
    return Runner(command.verbose).run(command.steps);
}

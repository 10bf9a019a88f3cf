/*
 * Reads the `remote` argument list into a Command of steps, checking every operand before anything
 * is sent. Reader walks the arguments with one cursor: each action word picks a readStep branch,
 * and that branch takes its operands from the same cursor through operand(). The first error stops
 * the reading and empties the step list, so a caller either gets a full, valid list or only the
 * error text. usageText is the help that describes these same words.
 */
#include "RemoteCommand.h"

#include "DeviceFile.h"

namespace hidsim {

namespace {

// 600000 ms, ten minutes: the upper bound for both hold and wait.
constexpr unsigned kLongestWaitMs = 10 * 60 * 1000;

// Reads steps from the arguments; each reader takes its action's operands.
class Reader {
public:
    // Keeps a reference, so the argument vector must outlive the Reader. parseCommandLine keeps
    // the Reader only for one call.
    explicit Reader(const std::vector<std::wstring>& arguments) : arguments_(arguments) {}

    // -v may appear anywhere among the steps and is not itself a step. The loop stops on the first
    // error. The step that failed is still pushed, but it is thrown away with the rest when the
    // list is cleared below.
    Command read() {
        Command command;
        while (next_ < arguments_.size() && command.error.empty()) {
            const std::wstring& word = arguments_[next_++];
            if (word == L"-v" || word == L"--verbose") {
                command.verbose = true;
                continue;
            }
            Step step;
            command.error = readStep(word, step);
            command.steps.push_back(std::move(step));
        }
        // An argument list with only -v, or with no arguments at all, is an error rather than an
        // empty command.
        if (command.error.empty() && command.steps.empty()) {
            command.error = L"nothing to do";
        }
        if (!command.error.empty()) {
            command.steps.clear();
        }
        return command;
    }

private:
    std::wstring readStep(const std::wstring& word, Step& step) {
        std::wstring error;
        if (word == L"press" || word == L"click" || word == L"hold") {
            // A hold reads its button first and then its milliseconds, so `hold Guide 1500` fills
            // both, while `hold 1500` fails on the button.
            step.action = word == L"press"   ? Action::Press
                          : word == L"click" ? Action::Click
                                             : Action::Hold;
            error = readButton(word, step);
            if (error.empty() && step.action == Action::Hold) {
                error = readMilliseconds(word, step);
            }
        } else if (word == L"release") {
            step.action = Action::Release;
            error = readReleased(step);
        } else if (word == L"wait") {
            step.action = Action::Wait;
            error = readMilliseconds(word, step);
        } else if (word == L"raw") {
            step.action = Action::Raw;
            error = readRaw(step);
        } else if (word == L"launcher") {
            step.action = Action::Launcher;
        } else if (word == L"launcher-clear") {
            step.action = Action::LauncherClear;
        } else if (word == L"list") {
            step.action = Action::List;
        } else if (word == L"status") {
            step.action = Action::Status;
        } else if (word == L"help" || word == L"-h" || word == L"--help" || word == L"/?") {
            step.action = Action::Help;
        } else {
            error = L"unknown step '" + word + L"'";
        }
        return error;
    }

    // Returns null at the end of the arguments and advances the cursor only when there is a word
    // to take. A step's missing operand is therefore reported, not read from past the end.
    const std::wstring* operand() {
        return next_ < arguments_.size() ? &arguments_[next_++] : nullptr;
    }

    std::wstring readButton(const std::wstring& word, Step& step) {
        const std::wstring* text = operand();
        if (!text) {
            return word + L": a button is missing";
        }
        const auto button = parseButton(*text);
        if (!button) {
            return word + L": no button '" + *text + L"'";
        }
        step.button = *button;
        return {};
    }

    // A collection name comes first and gives code 0, meaning the whole collection's release.
    // "launcher" is not accepted as a collection here and falls through to parseButton, which has
    // no such button. A button name or COLL:CODE gives that button, whose collection is the one
    // released.
    std::wstring readReleased(Step& step) {
        const std::wstring* text = operand();
        if (!text) {
            return L"release: a button or collection is missing";
        }
        if (const auto device = parseDevice(*text); device && *device != KHS_LAUNCHER) {
            step.button = {*device, 0};
            return {};
        }
        const auto button = parseButton(*text);
        if (!button) {
            return L"release: no button or collection '" + *text + L"'";
        }
        step.button = *button;
        return {};
    }

    // A missing operand, an unparsable number and a value over kLongestWaitMs all give the same
    // message. 0 is allowed.
    std::wstring readMilliseconds(const std::wstring& word, Step& step) {
        const std::wstring* text = operand();
        const auto value = text ? parseNumber(*text) : std::nullopt;
        if (!value || *value > kLongestWaitMs) {
            return word + L": milliseconds (0 to " + std::to_wstring(kLongestWaitMs) +
                   L") are missing";
        }
        step.milliseconds = *value;
        return {};
    }

    // The device must be a built-in name or pass isDeviceName. The bytes must be 1 to
    // KHS_MAX_REPORT_LENGTH, since parseHex already refuses an empty report.
    std::wstring readRaw(Step& step) {
        const std::wstring* name = operand();
        if (!name || !(parseDevice(*name) || isDeviceName(*name))) {
            return L"raw: a device (ffbc, consumer, ff00, other, launcher, or an added device's "
                   L"name) is missing";
        }
        const std::wstring* hex = operand();
        const auto bytes = hex ? parseHex(*hex) : std::nullopt;
        if (!bytes || bytes->size() > KHS_MAX_REPORT_LENGTH) {
            return L"raw: report bytes in hex (1 to " + std::to_wstring(KHS_MAX_REPORT_LENGTH) +
                   L") are missing";
        }
        // An added device is looked up when the step runs.
        step.button = {parseDevice(*name).value_or(KHS_REMOTE_CONSUMER), 0};
        // The name is kept as typed. For a built-in device it duplicates step.button.device. For
        // an added device it is the only record of the target, because button.device holds just
        // the consumer placeholder.
        step.deviceName = *name;
        step.bytes = *bytes;
        return {};
    }

    const std::vector<std::wstring>& arguments_;
    size_t next_ = 0;
};

} // namespace

// A temporary Reader does the whole parse. Its cursor starts at the first argument, which is a
// step, since the program name is expected to be left out.
Command parseCommandLine(const std::vector<std::wstring>& arguments) {
    return Reader(arguments).read();
}

// A raw string literal with static storage, so the returned pointer stays valid for the program's
// lifetime.
const wchar_t* usageText() {
    return LR"(remote: presses buttons of the simulated remote control, and reads what the
simulated HID launcher received.

usage: remote [-v] STEP...
Steps run in the order given:
  press BUTTON           send the button's press report only
  release BUTTON|COLL    send the collection's release report only
  click BUTTON           press, then release
  hold BUTTON MS         press, wait MS milliseconds, release
  wait MS                wait MS milliseconds
  raw DEVICE HEX         send HEX as one input report of DEVICE, report id first (00
                         for a device without report ids), as long as the device's
                         descriptor makes that report, e.g. raw ff00 03-00-00-00-00-90-00-00
  launcher               print the output reports the launcher device received
  launcher-clear         forget them
  list                   print the button names
  status                 print the devices' state, the added ones' too
BUTTON: a name from 'remote list' (case ignored), or COLL:CODE with CODE in decimal or
  0x hex, e.g. consumer:0xB0, ffbc:0x8D, ff00:0x90, other:0x05.
COLL: the remote's collections and where a press puts the code:
  ffbc      0xFFBC/0x88, report 01 CODE
  consumer  0x000C/0x01, report 02 LO HI
  ff00      0xFF00/0x01, report 03 00 00 00 00 CODE 00 00
  other     0x0001/0x80 (also 'system'), report 04 CODE; Zapper does not listen to it
  A release sends the same report with the code 0.
DEVICE: a collection, launcher (0x5664/0x6B2E, input report 01 XX), or the name of a
  device added from a device file (hidsim-install add FILE).
-v prints each report sent.
Exit codes: 0 done, 1 bad command line, 2 driver not reachable, 3 a report refused (no such
  device, or a report its descriptor does not make).
Example: remote click Play wait 200 hold Guide 1500 click ff00:0x90
)";
}

} // namespace hidsim

// The listening's press/release bookkeeping in process: what each report is, given the reports
// before it.
#include "Learn.h"

#include <gtest/gtest.h>

#include <vector>

using tablecheck::PressTracker;
using tablecheck::ReportKind;

namespace {

// One report as the test feeds it to the tracker: the event, and whether the device sent it as a
// release.
struct Report {
    ButtonEvent event;
    bool released;
};

// Stop and Play share one collection and differ only in button code, so a press of Play after Stop
// is a new press. Guide is in the other collection.
constexpr ButtonEvent kStop{0x02, 0x000C, 0x0001, 0x00B7};
constexpr ButtonEvent kPlay{0x02, 0x000C, 0x0001, 0x00B0};
constexpr ButtonEvent kGuide{0x00, 0xFFBC, 0x0088, 0x008D};
// A release report carries no button code: it stands for the last press of its collection.
constexpr ButtonEvent kConsumerUp{0x02, 0x000C, 0x0001, 0x0000};
constexpr ButtonEvent kRemoteUp{0x00, 0xFFBC, 0x0088, 0x0000};

} // namespace

TEST(LearnPresses, ARepeatedPressWithoutAReleaseIsOnePress) {
    using Kind = ReportKind;
    struct Case {
        const char* what;
        std::vector<Report> reports;
        std::vector<Kind> kinds;
    };
    const Case cases[] = {
        {"press, release", {{kStop, false}, {kConsumerUp, true}}, {Kind::press, Kind::release}},
        {"a press repeated twice, then its release",
         {{kStop, false}, {kStop, false}, {kStop, false}, {kConsumerUp, true}},
         {Kind::press, Kind::repeat, Kind::repeat, Kind::release}},
        {"the same button again after its release",
         {{kStop, false}, {kConsumerUp, true}, {kStop, false}},
         {Kind::press, Kind::release, Kind::press}},
        {"another button without a release between",
         {{kStop, false}, {kPlay, false}, {kStop, false}},
         {Kind::press, Kind::press, Kind::press}},
        {"a release with no press before it", {{kConsumerUp, true}}, {Kind::strayRelease}},
        {"a release of another collection",
         {{kGuide, false}, {kConsumerUp, true}, {kRemoteUp, true}},
         {Kind::press, Kind::strayRelease, Kind::release}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh tracker for each case, since what a report is depends on the reports the tracker
        // saw before it.
        PressTracker tracker;
        std::vector<Kind> kinds;
        // Each report is taken by copy because track writes into a release's event, as the next
        // test shows. This keeps the cases as written.
        for (Report report : test.reports) {
            kinds.push_back(tracker.track(report.event, report.released));
        }
        EXPECT_EQ(test.kinds, kinds);
    }
}

// The remote's release comes in with button code 0. After track, it holds 0x008D, the code of the
// Guide press it stands for.
TEST(LearnPresses, AReleaseStandsForItsPress) {
    PressTracker tracker;
    ButtonEvent press = kGuide;
    ASSERT_EQ(ReportKind::press, tracker.track(press, false));
    ButtonEvent release = kRemoteUp;
    ASSERT_EQ(ReportKind::release, tracker.track(release, true));
    EXPECT_EQ(kGuide.buttonCode, release.buttonCode);
}

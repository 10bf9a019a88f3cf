// The tests both tools make of the driver's answers, in process: the edges of each bit test,
// which the process tests (ModelProbeTest, DimmerTest) cover one path each.
#include "Dimmer.h"
#include "ModelProbe.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Item 0x61 is in word 1, as in the query. Only word 0 varies between cases.
modelprobe::RequestBlock probeAnswer(std::uint32_t word0) {
    return modelprobe::RequestBlock{{word0, 0x61, 0, 0, 0, 0}};
}

// Word 0 carries the begin status and the read-failure bits. Word 2 carries the setting that was
// read.
dimmer::RequestBlock dimmerAnswer(std::uint32_t word0, std::uint32_t word2 = 0) {
    return dimmer::RequestBlock{{word0, 0, word2, 0, 0, 0}};
}

} // namespace

// An answer counts only if the call succeeded and bit 15 (0x8000) of word 0 is clear. 0x00010000
// and 0xFFFF7FFF pass, while 0x00008001 and 0xFFFFFFFF fail.
TEST(ModelProbeAnswer, OnlyTheCallAndBit15OfWord0Count) {
    struct Case {
        bool callSucceeded;
        std::uint32_t word0;
        bool answered;
    };
    const Case cases[] = {
        {true, 0x00000000, true},   {true, 0x00008000, false}, {true, 0x00010000, true},
        {true, 0xFFFF7FFF, true},   {true, 0x00008001, false}, {true, 0xFFFFFFFF, false},
        {false, 0x00000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "call " << c.callSucceeded << ", word 0 0x" << std::hex << c.word0);
        EXPECT_EQ(c.answered, modelprobe::answered(c.callSucceeded, probeAnswer(c.word0)));
    }
}

TEST(ModelProbeAnswer, TheQueryIsFunction0xFE00Item0x61ThenZeros) {
    const modelprobe::RequestBlock request = modelprobe::queryRequest();
    const std::uint32_t expected[] = {0xFE00, 0x61, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i], request.words[i]) << "word " << i;
    }
}

// The answer is kept only for a successful call that returned exactly 24 bytes, six 32-bit words.
// Then the status is the low 16 bits of word 0, so 0xABCD8100 gives 0x8100. In every other case
// the status is 0x44 and all six words are 0.
TEST(DimmerDecisions, ACallCountsWithAWholeBlockOnly) {
    struct Case {
        const char* what;
        bool callSucceeded;
        DWORD bytes;
        std::uint32_t status; // expected
        bool answerKept;
    };
    const Case cases[] = {
        {"24 bytes", true, 24, 0x8100, true},         {"a failed call", false, 24, 0x44, false},
        {"no bytes", true, 0, 0x44, false},           {"23 bytes", true, 23, 0x44, false},
        {"more than a block", true, 25, 0x44, false},
    };
    const dimmer::RequestBlock answer = dimmerAnswer(0xABCD8100, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dimmer::CallResult result = dimmer::callResult(c.callSucceeded, c.bytes, answer);
        EXPECT_EQ(c.status, result.status);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c.answerKept ? answer.words[i] : 0u, result.answer.words[i]) << "word " << i;
        }
    }
}

// The begin is accepted when the status is 0 or its high byte is 0x81. 0x0081 has 0x81 in the low
// byte and is refused, and so is 0xFF81.
TEST(DimmerDecisions, TheBeginGoesOnAfterStatus0OrHighByte0x81) {
    struct Case {
        std::uint32_t status;
        bool accepted;
    };
    const Case cases[] = {
        {0x0000, true},  {0x8100, true},  {0x8101, true},  {0x81FF, true},  {0x0044, false},
        {0x8000, false}, {0x0081, false}, {0x8200, false}, {0x0001, false}, {0xFF81, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << c.status);
        EXPECT_EQ(c.accepted, dimmer::beginAccepted(c.status));
    }
}

// A read fails when any of the high 16 bits of word 0 is set. The new setting is 1 only when 0 was
// read. Any other value, such as 5 or 0x100, gives 0, so only the value 0 decides the result.
TEST(DimmerDecisions, ReadFailureIsTheHigh16BitsAndTheNewSettingFlipsZero) {
    EXPECT_FALSE(dimmer::readFailed(dimmerAnswer(0x0000FFFF)));
    EXPECT_TRUE(dimmer::readFailed(dimmerAnswer(0x00010000)));
    EXPECT_TRUE(dimmer::readFailed(dimmerAnswer(0x80000000)));

    struct Case {
        std::uint32_t read;
        std::uint32_t written;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {5, 0}, {0xFFFFFFFF, 0}, {0x100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.read);
        EXPECT_EQ(c.written, dimmer::toggledSetting(dimmerAnswer(0, c.read)));
    }
}

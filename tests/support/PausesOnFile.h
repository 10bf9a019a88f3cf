// A program built for tests with the pauses of tests/support/PausesOnFile.cpp writes each
// pause to this file beside itself, the milliseconds asked for on a line of their own.
#pragma once

constexpr wchar_t kPausesFileName[] = L"pauses.txt";

// Whether a text handed to the debugger output now reaches anyone. The platform looks for a
// receiver once for every text it is given; a program that hands over several texts at once
// looks once for all of them (DebugOutput.cpp).
#pragma once

// True when a debugger is attached to this process, a debug-output viewer listens in the
// session, or a kernel debugger is enabled (which the platform hands texts to when no viewer
// listens). A viewer that cannot be told apart from none counts as one.
[[nodiscard]] bool debugOutputHasReceiver() noexcept;

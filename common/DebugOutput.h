// The texts a program writes to the debugger output: for a debugger attached to it, or for a
// debug-output viewer that listens (the DBWIN protocol behind OutputDebugString).
//
// On Wine each OutputDebugString costs at least one round trip to the wineserver even when
// nobody listens (it looks for the viewer's shared buffer by name), which is as much as the
// rest of a button's road. A program with a message loop may therefore hold its texts back
// while it handles a message and hand them over, in order and unchanged, once the message is
// handled and before anything that can block: the next message, a pause, a wait, a call into
// another program or a device. With a debugger attached every text is handed over at once,
// so a debugger sees each where it is written.
#pragma once

// Hands `text` to the debugger output, or holds it when holding is on and no debugger is
// attached. A text that cannot be held (it does not fit beside the held ones even after they
// are handed over) is handed over at once.
void writeDebugOutput(const wchar_t* text) noexcept;

// From now on texts are held until handDebugOutputOver(). For a program with one thread. A
// crash (an unhandled exception) and std::terminate hand the held texts over before the
// process ends.
void holdDebugOutput() noexcept;

// Hands every held text over, in the order written. Costs nothing when none is held. Looks
// once for a receiver (DebugReceiver.h) and gives the texts to the platform only when there is
// one: the platform would look again for each text, and drop it. Each text counts as handed
// over before it is sent, so a hand-over that a fault interrupts, and the crash handler's
// hand-over that follows, never send a text twice. Called when a message has been handled,
// before the thread waits for the next, before every pause and wait of the suite (Waits.h) and
// before every call that can block on another program or a device.
void handDebugOutputOver() noexcept;

// The texts a program writes to the debugger output: for a debugger attached to it, or for a
// debug-output viewer that listens (the DBWIN protocol behind OutputDebugString).
//
// On Wine each OutputDebugString costs at least one round trip to the wineserver even when
// nobody listens (it looks for the viewer's shared buffer by name), which is as much as the
// rest of a button's road. A program with a message loop may therefore hold its texts back
// while it handles a message and hand them over, in order and unchanged, before its thread
// waits for anything: the next message, a pause, a wait. With a debugger attached every text
// is handed over at once, so a debugger sees each where it is written.
#pragma once

// Hands `text` to the debugger output, or holds it when holding is on and no debugger is
// attached. A text that cannot be held (it does not fit beside the held ones even after they
// are handed over) is handed over at once.
void writeDebugOutput(const wchar_t* text) noexcept;

// From now on texts are held until handDebugOutputOver(). For a program with one thread.
void holdDebugOutput() noexcept;

// Hands every held text over, in the order written. Costs nothing when none is held. The
// message loop calls it before it waits for the next message, and every pause and wait of
// the suite (Waits.h) before it blocks.
void handDebugOutputOver() noexcept;

// Which threads of the test program have finished starting. A thread counts as started once
// the loader has run its attach notifications in it; until then Wine is still setting the
// thread up, and a process that ends at that moment is ended by a segmentation fault (Wine
// 8's thread start-up is not safe against the end of its process). GoogleTest starts such a
// thread the first time a test reports or traces on a thread (it watches that thread for its
// end), so a program whose tests take a millisecond can end while the thread still starts.
#pragma once

#include <windows.h>

namespace thread_starts {

// Whether every thread of this process but the calling one has started, waiting at most
// `timeoutMs` for those still starting. Threads that end meanwhile no longer count.
bool awaitOtherThreadsStarted(DWORD timeoutMs);

} // namespace thread_starts

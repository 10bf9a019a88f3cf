// A user's copy of the table against the running Zapper and the machine's master: the
// fingerprint Zapper takes of what it loads, whether Zapper's next start copies the master over
// the copy first, and the copy that start leaves.
#pragma once

#include "TableSource.h"

namespace tablecheck {

// The fingerprint of what Zapper's load reads from this copy (TableDigest.h): the root's
// values, then each active set's name and values, in order.
DWORD loadedDigest(const Key& userRoot);

// Whether Zapper's next start copies the master over the copy (the store's refresh rule).
bool nextStartCopiesMaster(const Key& machineRoot, const Key& userRoot);

// The copy after Zapper copied the master over it: every value of the master written over the
// value of the same name, missing keys made, nothing deleted.
Key copiedOver(const Key& userRoot, const Key& machineRoot);

} // namespace tablecheck

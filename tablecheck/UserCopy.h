// A user's copy of the table against the running Zapper and the machine's master: the
// fingerprint Zapper takes of what it loads, whether Zapper's next start copies the master over
// the copy first, and the copy that start leaves.
#pragma once

#include "TableSource.h"

#include <vector>

namespace tablecheck {

// The fingerprint of what Zapper's load reads from this table (TableDigest.h), a user's copy or
// the master under the machine's policy: the root's values, then each active set's name and
// values, in order.
DWORD loadedDigest(const Key& root);

// Whether Zapper's next start copies the master over the copy (the store's refresh rule).
bool nextStartCopiesMaster(const Key& machineRoot, const Key& userRoot);

// The copy after Zapper copied the master over it: every value of the master written over the
// value of the same name, missing keys made, nothing deleted; the registry keeps the place of a
// value it had and adds a new one after the others.
Key copiedOver(const Key& userRoot, const Key& machineRoot);

// The tables the running Zapper may have loaded, for a copy changed since: the copy with the
// master copied over it, in the master's order (as a copy made at Zapper's start stands, before
// an edit took a line out or changed one), and the master itself (a copy made at Zapper's first
// start, before a line or set of the user's own was added). Only a table whose fingerprint is
// the one Zapper took is the one it loaded.
std::vector<Key> tablesZapperMayHaveLoaded(const Key& userRoot, const Key& machineRoot);

} // namespace tablecheck

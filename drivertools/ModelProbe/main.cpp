// The driver query tool: a console program whose exit code says whether the platform driver
// answered (see ModelProbe.h). Arguments are ignored.
#include "ModelProbe.h"
#include "LibrarySearch.h"

int wmain() {
    restrictLibrarySearch();
    return modelprobe::probe();
}

// The driver query tool: a console program whose exit code says whether the platform driver
// answered (see ModelProbe.h). Arguments are ignored.
#include "ModelProbe.h"

int wmain() {
    return modelprobe::probe();
}

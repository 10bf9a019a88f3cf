// The search that Tilehop must make for the HID launcher service's device, by the same platform
// calls and nothing else: the set of present HID interfaces, each one's path, opened and asked
// for its attributes until the launcher's vendor and product match. Part of the floor of the
// hand-over's road.
#pragma once

// Milliseconds the search took, or a negative number when the device was not found.
double timeDeviceSearch();

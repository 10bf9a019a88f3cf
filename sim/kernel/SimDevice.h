/* A device of the stand-in driver. SimDriver.c creates each device listed in its table, owns
 * its names, serialises its requests and answers the controls of SimControl.h; the device
 * itself only keeps its state and answers its own requests. */
#pragma once

#include <ntddk.h>

/* How a client opened the device, as its IRP_MJ_CREATE tells it. Wine (8.0) passes the share
 * mode but no security context, so the desired access is not shown there (see
 * dlls/ntoskrnl.exe/ntoskrnl.c, dispatch_create). */
typedef struct SimOpen {
    BOOLEAN accessShown;
    ACCESS_MASK desiredAccess; /* when accessShown */
    USHORT shareAccess;
} SimOpen;

/* Called with the device's lock held for each open; the number it returns comes back with
 * every request made through that open. */
typedef ULONG SimOpenRoutine(void* state, const SimOpen* open);

/* Buffered I/O: `buffer` holds the input and receives the output. `open` is what the open
 * routine returned for the handle the request came through (0 without an open routine).
 * Called with the device's lock held. */
typedef NTSTATUS SimControlRoutine(void* state, ULONG open, ULONG code, void* buffer,
                                   ULONG inLength, ULONG outLength, ULONG_PTR* information);

typedef struct SimDeviceClass {
    const WCHAR* deviceName;  /* \Device\... */
    const WCHAR* publicLink;  /* the name clients open, e.g. \DosDevices\LCD */
    const WCHAR* controlLink; /* the name tests open; never removed while the driver runs */
    const char* publicName;   /* reported in SIM_INFO */
    DEVICE_TYPE deviceType;
    ULONG stateSize;
    void (*reset)(void* state);
    SimControlRoutine* control;
    SimOpenRoutine* open; /* optional: for devices that record their opens */
} SimDeviceClass;

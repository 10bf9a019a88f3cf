/* The stand-in driver image: one kernel service whose devices stand in for the machine's own
 * (the LCD backlight, the platform driver). One image keeps a session start at one
 * service start; each device is a SimDeviceClass in its own file, listed in the table below.
 * Wine loads the image in its winedevice host. */
#include "SimDevice.h"
#include "SimControl.h"

#ifndef SIM_IMAGE_TAG
/* The tag is reported in SIM_INFO.image so that a test can tell which image answers; a build can
   define its own, and copyName keeps at most 23 characters of it. */
#define SIM_IMAGE_TAG "kestrelsim"
#endif

extern const SimDeviceClass LcdDeviceClass;
extern const SimDeviceClass PltSvcDeviceClass;

/* Devices are created in this order; if any of them fails, DriverEntry deletes every device made
   so far. */
static const SimDeviceClass* const deviceClasses[] = {
    &LcdDeviceClass,
    &PltSvcDeviceClass,
};

/* IoCreateDevice sizes each extension as this header plus deviceClass->stateSize, so the device's
   own state follows it directly; ULONGLONG elements keep that state 8-byte aligned. */
typedef struct SimDeviceExtension {
    const SimDeviceClass* deviceClass;
    /* Held around each open routine call and each control, so a device's state is never touched by
       two requests at once. */
    KMUTEX lock;
    BOOLEAN present;
    /* Set only once the control link exists, so deleteDevice removes just the links that were
       made. */
    BOOLEAN controlLinked;
    ULONGLONG state[]; /* deviceClass->stateSize bytes */
} SimDeviceExtension;

/* Copies at most SIM_NAME_SIZE - 1 = 23 characters and always writes a terminator; "kestrelsim"
   (10) fits whole, while a 30-character name keeps its first 23. */
static void copyName(char* target, const char* source) {
    ULONG i = 0;
    for (; source[i] && i + 1 < SIM_NAME_SIZE; ++i) {
        target[i] = source[i];
    }
    target[i] = 0;
}

static NTSTATUS createLink(const WCHAR* link, const WCHAR* target) {
    UNICODE_STRING linkName;
    UNICODE_STRING targetName;
    RtlInitUnicodeString(&linkName, link);
    RtlInitUnicodeString(&targetName, target);
    return IoCreateSymbolicLink(&linkName, &targetName);
}

static void deleteLink(const WCHAR* link) {
    UNICODE_STRING linkName;
    RtlInitUnicodeString(&linkName, link);
    IoDeleteSymbolicLink(&linkName);
}

/* Repeating the current state succeeds without touching the link. If creating the public link
   fails, present stays FALSE and the status is returned. */
static NTSTATUS setPresent(SimDeviceExtension* extension, BOOLEAN present) {
    const SimDeviceClass* deviceClass = extension->deviceClass;
    if (present == extension->present) {
        return STATUS_SUCCESS;
    }
    if (present) {
        NTSTATUS status = createLink(deviceClass->publicLink, deviceClass->deviceName);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    } else {
        deleteLink(deviceClass->publicLink);
    }
    extension->present = present;
    return STATUS_SUCCESS;
}

/* The shared SIM controls are answered here for every device; any other code goes to the device's
   own control routine with its state. */
static NTSTATUS genericControl(SimDeviceExtension* extension, ULONG open, ULONG code, void* buffer,
                               ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    switch (code) {
    case SIM_IOCTL_GET_INFO: {
        SIM_INFO* info = buffer;
        if (outLength < sizeof(SIM_INFO)) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        /* Zeroing first clears the name bytes past each terminator, since the buffered output
           shares the system buffer with the input. */
        RtlZeroMemory(info, sizeof(SIM_INFO));
        info->version = SIM_INFO_VERSION;
        info->present = extension->present;
        copyName(info->image, SIM_IMAGE_TAG);
        copyName(info->device, extension->deviceClass->publicName);
        *information = sizeof(SIM_INFO);
        return STATUS_SUCCESS;
    }
    case SIM_IOCTL_RESET:
        extension->deviceClass->reset(extension->state);
        /* RESET restores the device's state first and then brings back its public name, so a test
           that removed \\.\LCD gets it back. */
        return setPresent(extension, TRUE);
    case SIM_IOCTL_SET_PRESENT:
        /* The flag must be exactly one ULONG; any non-zero value counts as present. */
        if (inLength != sizeof(ULONG)) {
            return STATUS_INVALID_PARAMETER;
        }
        return setPresent(extension, *(const ULONG*)buffer != 0);
    default:
        return extension->deviceClass->control(extension->state, open, code, buffer, inLength,
                                               outLength, information);
    }
}

static NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    /* Error statuses report no bytes, so STATUS_BUFFER_TOO_SMALL hands nothing back, while success
       and warning statuses keep the length given. */
    irp->IoStatus.Information = NT_ERROR(status) ? 0 : information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* The open's number, from the device's open routine, rides on the file object. */
static NTSTATUS NTAPI create(DEVICE_OBJECT* device, IRP* irp) {
    SimDeviceExtension* extension = device->DeviceExtension;
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    SimOpenRoutine* openRoutine = extension->deviceClass->open;

    /* Without an open routine, or without a file object, FsContext is left untouched. */
    if (openRoutine && stack->FileObject) {
        const IO_SECURITY_CONTEXT* security = stack->Parameters.Create.SecurityContext;
        SimOpen open;
        ULONG number;
        open.accessShown = security != NULL;
        open.desiredAccess = security ? security->DesiredAccess : 0;
        open.shareAccess = stack->Parameters.Create.ShareAccess;
        /* The open routine runs under the same lock as the controls, so a recorded open never
           interleaves with a request. */
        KeWaitForSingleObject(&extension->lock, Executive, KernelMode, FALSE, NULL);
        number = openRoutine(extension->state, &open);
        KeReleaseMutex(&extension->lock, FALSE);
        /* The number is stored in the pointer itself, so nothing is allocated and cleanup or close
           has nothing to free; deviceControl casts it back. */
        stack->FileObject->FsContext = (void*)(ULONG_PTR)number;
    }
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI cleanupOrClose(DEVICE_OBJECT* device, IRP* irp) {
    UNREFERENCED_PARAMETER(device);
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI deviceControl(DEVICE_OBJECT* device, IRP* irp) {
    SimDeviceExtension* extension = device->DeviceExtension;
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    /* A request without a file object reaches the device as open 0. */
    const ULONG open = stack->FileObject ? (ULONG)(ULONG_PTR)stack->FileObject->FsContext : 0;
    ULONG_PTR information = 0;
    NTSTATUS status;

    /* Every request of the device is buffered; others would hand over user addresses. */
    if (METHOD_FROM_CTL_CODE(code) != METHOD_BUFFERED) {
        return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    /* The lock is held across both the shared and the device's own control, so RESET and
       SET_PRESENT also run strictly in turn with the device's requests. */
    KeWaitForSingleObject(&extension->lock, Executive, KernelMode, FALSE, NULL);
    status = genericControl(extension, open, code, irp->AssociatedIrp.SystemBuffer,
                            stack->Parameters.DeviceIoControl.InputBufferLength,
                            stack->Parameters.DeviceIoControl.OutputBufferLength, &information);
    KeReleaseMutex(&extension->lock, FALSE);
    return complete(irp, status, information);
}

/* The links are removed before the device object. IoDeleteDevice takes the device off
   driver->DeviceObject, which is what ends unload's loop. */
static void deleteDevice(DEVICE_OBJECT* device) {
    SimDeviceExtension* extension = device->DeviceExtension;
    if (extension->present) {
        deleteLink(extension->deviceClass->publicLink);
    }
    if (extension->controlLinked) {
        deleteLink(extension->deviceClass->controlLink);
    }
    IoDeleteDevice(device);
}

/* Also called by DriverEntry after a failed createDevice, so it must cope with devices whose links
   were only partly made. */
static void NTAPI unload(DRIVER_OBJECT* driver) {
    while (driver->DeviceObject) {
        deleteDevice(driver->DeviceObject);
    }
}

static NTSTATUS createDevice(DRIVER_OBJECT* driver, const SimDeviceClass* deviceClass) {
    UNICODE_STRING name;
    DEVICE_OBJECT* device = NULL;
    SimDeviceExtension* extension;
    NTSTATUS status;

    RtlInitUnicodeString(&name, deviceClass->deviceName);
    status = IoCreateDevice(driver, sizeof(SimDeviceExtension) + deviceClass->stateSize, &name,
                            deviceClass->deviceType, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    extension = device->DeviceExtension;
    /* The extension is zeroed, so present and controlLinked start FALSE before any link exists. */
    RtlZeroMemory(extension, sizeof(SimDeviceExtension) + deviceClass->stateSize);
    extension->deviceClass = deviceClass;
    KeInitializeMutex(&extension->lock, 0);
    deviceClass->reset(extension->state);
    device->Flags |= DO_BUFFERED_IO;

    /* The control link is made first; if it fails, the public link is never tried and the device
       is left for DriverEntry's unload to delete. */
    status = createLink(deviceClass->controlLink, deviceClass->deviceName);
    if (NT_SUCCESS(status)) {
        extension->controlLinked = TRUE;
        status = setPresent(extension, TRUE);
    }
    /* The initializing flag is cleared even on failure. */
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
    ULONG i;
    UNREFERENCED_PARAMETER(registryPath);

    driver->MajorFunction[IRP_MJ_CREATE] = create;
    driver->MajorFunction[IRP_MJ_CLEANUP] = cleanupOrClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = cleanupOrClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = deviceControl;
    driver->DriverUnload = unload;

    /* The element count comes from the table itself, so adding a device class to deviceClasses is
       enough to have it created. */
    for (i = 0; i < sizeof deviceClasses / sizeof deviceClasses[0]; ++i) {
        NTSTATUS status = createDevice(driver, deviceClasses[i]);
        if (!NT_SUCCESS(status)) {
            unload(driver);
            return status;
        }
    }
    return STATUS_SUCCESS;
}

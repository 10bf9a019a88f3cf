/* The simulated remote control and HID launcher: a HID minidriver serving one root device per
 * top-level collection (see KestrelHidSim.h), and a control device through which tools inject
 * input reports and read back the output reports the devices received. Besides the built-in
 * devices it serves added ones, each described by the parameters of its root device.
 *
 * Input reports take the platform's own path: an injected report completes the HID class's
 * pending READ_REPORT, and the HID class turns it into raw input and into reads of the HID
 * device. Reports injected while no read is pending wait in a small queue per device. */
#include "HidMinidriver.h"
#include "../KestrelHidSim.h"

/* One waiting input report. length counts the bytes to deliver, after inject_input has stripped
   the leading 0 from a report of a device without report ids. */
struct queued_report {
    ULONG length;
    UCHAR data[KHS_MAX_REPORT_LENGTH];
};

/* The minidriver's part of each device extension the HID class creates. */
struct sim_device {
    /* The FDO the HID class created. find_sim_device matches on it to tell this driver's FDOs from
       its other device objects. */
    DEVICE_OBJECT* fdo;
    /* KHS_MAX_DEVICES while add_device is still working out which device this is. That value is
       how it tells a matched built-in from no match at all. */
    ULONG index; /* its slot: enum khs_device_index, or above for an added device */
    /* What the device is, fixed from AddDevice to removal: the built-in table's entry, or what
     * an added device's parameters say. */
    USHORT vendor_id;
    USHORT product_id;
    USHORT version_number;
    USHORT descriptor_length;
    const UCHAR* descriptor;
    struct khs_descriptor_facts facts;
    /* Zero-terminated. The extension is zeroed in add_device before any copy into it, and
       describe_builtin_device relies on that for the terminator. */
    char name[KHS_MAX_NAME_LENGTH + 1];
    WCHAR label[KHS_MAX_NAME_LENGTH + 1]; /* an added device's product and serial string */
    /* Holds an added device's report descriptor, and descriptor then points here. A built-in
       device leaves it unused and points at its table entry instead. */
    UCHAR added_descriptor[KHS_MAX_DESCRIPTOR_LENGTH];
    /* Set only after the lower device has started, and cleared by stop, surprise removal and
       removal. While it is false, reads fail and injections are refused. */
    BOOLEAN started;
    /* At most one read the HID class has left waiting. It is emptied either by take_pending_read
       or by cancel_read. */
    IRP* pending_read;
    /* A ring buffer: entry k of the queue sits at (queue_head + k) % KHS_INPUT_QUEUE_LENGTH. New
       entries go in at head + count and leave from head, so reports come out in the order they
       were injected. */
    ULONG queue_head;
    ULONG queue_count;
    struct queued_report queue[KHS_INPUT_QUEUE_LENGTH];
    /* Both counters restart at 0 on each successful start. delivered counts every report handed to
       a read, whether it came from the queue or went straight to a pending read, so injected minus
       delivered is the number still queued. */
    ULONG injected;
    ULONG delivered;
};

/* Everything below is shared between the dispatch thread (control requests), the HID class's
 * read threads and the PnP thread, and guarded by one lock. */
static KSPIN_LOCK state_lock;
/* Built-in devices sit at their khs_device_index, and added devices take free slots from
   KHS_DEVICE_COUNT up. A slot is filled in add_device and emptied in stop_device on removal. */
static struct sim_device* devices[KHS_MAX_DEVICES]; /* by slot, from AddDevice to removal */
/* Output reports in arrival order. Once it is full the oldest is dropped, while total keeps
   counting every report received since the last clear. */
static struct khs_output_log output_log;
/* Served in place of the launcher's own ids in both device attributes and status. A change shows
   only when the HID class next asks for attributes, which is why it takes effect on the next
   start. */
static struct khs_device_ids launcher_ids = {KHS_LAUNCHER_VENDOR_ID, KHS_LAUNCHER_PRODUCT_ID};

static DEVICE_OBJECT* control_device;
static UNICODE_STRING control_link;

/* The HID class takes over these entries on registration; requests that are not for the
 * control device go on to them. */
static PDRIVER_DISPATCH class_create;
static PDRIVER_DISPATCH class_close;
static PDRIVER_DISPATCH class_read;
static PDRIVER_DISPATCH class_write;
static PDRIVER_DISPATCH class_device_control;

/* Returns the status it was given, so dispatch paths can complete and return in one statement. */
static NTSTATUS complete_irp(IRP* irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Counts wide characters up to the terminator, which is not counted. */
static SIZE_T wide_length(const WCHAR* text) {
    SIZE_T length = 0;
    while (text[length]) {
        ++length;
    }
    return length;
}

/* Folds only ASCII a-z to uppercase on both sides. The strings match only if they have the same
   length, since the terminators must meet at the same step. */
static BOOLEAN same_id(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        WCHAR x = (*a >= L'a' && *a <= L'z') ? *a - (L'a' - L'A') : *a;
        WCHAR y = (*b >= L'a' && *b <= L'z') ? *b - (L'a' - L'A') : *b;
        if (x != y) {
            return FALSE;
        }
        if (!x) {
            return TRUE;
        }
    }
}

/* Reads the minidriver extension straight from the FDO without checking the devices table. It
   serves only callers that already know the object is one of this driver's FDOs. */
static struct sim_device* sim_device_of(DEVICE_OBJECT* fdo) {
    KHS_HID_DEVICE_EXTENSION* hid = fdo->DeviceExtension;
    return hid->MiniDeviceExtension;
}

/* The FDO's own device, or null for any other device object of this driver (the HID class's
 * child devices and the control device). */
static struct sim_device* find_sim_device(DEVICE_OBJECT* device) {
    /* The whole table is scanned even after a hit. Each FDO is stored in at most one slot, so at
       most one entry can match. */
    struct sim_device* found = NULL;
    KIRQL irql;
    ULONG i;
    KeAcquireSpinLock(&state_lock, &irql);
    for (i = 0; i < KHS_MAX_DEVICES; ++i) {
        if (devices[i] && devices[i]->fdo == device) {
            found = devices[i];
        }
    }
    KeReleaseSpinLock(&state_lock, irql);
    return found;
}

/* Takes the pending read out of the device, unless its cancel routine already owns it. Called
 * with the lock held. */
static IRP* take_pending_read(struct sim_device* device) {
    IRP* irp = device->pending_read;
    device->pending_read = NULL;
    /* IoSetCancelRoutine returns the routine it replaced. NULL means cancel_read has already
       claimed the IRP and will complete it, so it must not be completed here too. The field is
       emptied in both cases. */
    if (irp && !IoSetCancelRoutine(irp, NULL)) {
        return NULL;
    }
    return irp;
}

/* The output goes to Irp->UserBuffer, as the HID class's internal requests use METHOD_NEITHER.
   When the buffer is too small, the IRP fails with no data and the report it was given is not put
   back. */
static NTSTATUS complete_read(IRP* irp, const UCHAR* data, ULONG length) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.OutputBufferLength < length || !irp->UserBuffer) {
        return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
    }
    RtlCopyMemory(irp->UserBuffer, data, length);
    return complete_irp(irp, STATUS_SUCCESS, length);
}

static void NTAPI cancel_read(DEVICE_OBJECT* fdo, IRP* irp) {
    struct sim_device* device = sim_device_of(fdo);
    KIRQL irql;
    /* The cancel spin lock is dropped first, before state_lock is taken. pending_read is cleared
       only if it still holds this IRP, since take_pending_read may already have emptied it under
       the lock. */
    IoReleaseCancelSpinLock(irp->CancelIrql);
    KeAcquireSpinLock(&state_lock, &irql);
    if (device->pending_read == irp) {
        device->pending_read = NULL;
    }
    KeReleaseSpinLock(&state_lock, irql);
    complete_irp(irp, STATUS_CANCELLED, 0);
}

/* The HID class keeps one read pending per device; it completes with the next report. */
static NTSTATUS read_report(struct sim_device* device, IRP* irp) {
    struct queued_report report;
    KIRQL irql;

    /* The checks run in this order: a device that is not started fails, a queued report is served
       before any new read is left waiting, and a second read while one is already pending is
       refused. */
    KeAcquireSpinLock(&state_lock, &irql);
    if (!device->started) {
        KeReleaseSpinLock(&state_lock, irql);
        return complete_irp(irp, STATUS_DEVICE_NOT_CONNECTED, 0);
    }
    if (device->queue_count) {
        report = device->queue[device->queue_head];
        device->queue_head = (device->queue_head + 1) % KHS_INPUT_QUEUE_LENGTH;
        --device->queue_count;
        ++device->delivered;
        KeReleaseSpinLock(&state_lock, irql);
        /* The copy is made under the lock and the read is completed after the lock is released.
           Completing the IRP therefore never runs while state_lock is held. */
        return complete_read(irp, report.data, report.length);
    }
    if (device->pending_read) {
        KeReleaseSpinLock(&state_lock, irql);
        return complete_irp(irp, STATUS_DEVICE_BUSY, 0);
    }
    /* The cancel routine is set before Cancel is checked. If the IRP was cancelled and the routine
       can still be cleared, it is completed here. If the routine has already been taken,
       cancel_read waits on state_lock, which is held here, and then finds and clears pending_read
       itself. STATUS_PENDING is returned either way, since the IRP was marked pending. */
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, cancel_read);
    if (irp->Cancel && IoSetCancelRoutine(irp, NULL)) {
        KeReleaseSpinLock(&state_lock, irql);
        complete_irp(irp, STATUS_CANCELLED, 0);
        return STATUS_PENDING;
    }
    device->pending_read = irp;
    KeReleaseSpinLock(&state_lock, irql);
    return STATUS_PENDING;
}

/* Only built-in devices whose table entry has an output report id take output reports. Added
   devices and the rest get NOT_SUPPORTED. A report longer than KHS_MAX_REPORT_LENGTH is logged cut
   to that length, yet it is completed as fully written. */
static NTSTATUS record_output(struct sim_device* device, IRP* irp, unsigned int kind) {
    const KHS_HID_XFER_PACKET* packet = irp->UserBuffer;
    struct khs_output_report* entry;
    ULONG length;
    KIRQL irql;

    if (device->index >= KHS_DEVICE_COUNT || !khs_devices[device->index].output_report_id) {
        return complete_irp(irp, STATUS_NOT_SUPPORTED, 0);
    }
    if (!packet || !packet->reportBuffer || !packet->reportBufferLen) {
        return complete_irp(irp, STATUS_INVALID_PARAMETER, 0);
    }
    length = packet->reportBufferLen < KHS_MAX_REPORT_LENGTH ? packet->reportBufferLen
                                                             : KHS_MAX_REPORT_LENGTH;
    KeAcquireSpinLock(&state_lock, &irql);
    /* When the log is full, every entry moves down one place and the oldest drops off, keeping the
       order of arrival. total still counts the dropped report. */
    if (output_log.count == KHS_MAX_OUTPUT_REPORTS) {
        RtlMoveMemory(&output_log.reports[0], &output_log.reports[1],
                      sizeof output_log.reports[0] * (KHS_MAX_OUTPUT_REPORTS - 1));
        --output_log.count;
    }
    entry = &output_log.reports[output_log.count++];
    RtlZeroMemory(entry, sizeof *entry);
    entry->device = device->index;
    entry->kind = kind;
    entry->length = length;
    RtlCopyMemory(entry->data, packet->reportBuffer, length);
    ++output_log.total;
    KeReleaseSpinLock(&state_lock, irql);
    return complete_irp(irp, STATUS_SUCCESS, packet->reportBufferLen);
}

static NTSTATUS get_string(struct sim_device* device, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    /* Only the low 16 bits of the value the HID class passes in Type3InputBuffer are used as the
       string id. */
    ULONG id = (ULONG)(ULONG_PTR)stack->Parameters.DeviceIoControl.Type3InputBuffer & 0xFFFF;
    const WCHAR* text;
    ULONG size;

    switch (id) {
    case KHS_HID_STRING_ID_IMANUFACTURER:
    case KHS_WINE_STRING_ID_IMANUFACTURER:
        text = L"Kestrel";
        break;
    case KHS_HID_STRING_ID_IPRODUCT:
    case KHS_WINE_STRING_ID_IPRODUCT:
        /* An added device answers both the product and the serial-number request with its label. */
        text =
            device->index < KHS_DEVICE_COUNT ? khs_devices[device->index].product : device->label;
        break;
    case KHS_HID_STRING_ID_ISERIALNUMBER:
    case KHS_WINE_STRING_ID_ISERIALNUMBER:
        text =
            device->index < KHS_DEVICE_COUNT ? khs_devices[device->index].instance : device->label;
        break;
    default:
        return complete_irp(irp, STATUS_INVALID_PARAMETER, 0);
    }
    /* The size includes the terminator, and the whole string is copied only if the buffer holds
       all of it. */
    size = (ULONG)((wide_length(text) + 1) * sizeof(WCHAR));
    if (stack->Parameters.DeviceIoControl.OutputBufferLength < size || !irp->UserBuffer) {
        return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
    }
    RtlCopyMemory(irp->UserBuffer, text, size);
    return complete_irp(irp, STATUS_SUCCESS, size);
}

/* Requests of the HID class to its minidriver. Buffers follow METHOD_NEITHER: the output at
 * Irp->UserBuffer, transfer packets there too. */
static NTSTATUS NTAPI dispatch_internal_device_control(DEVICE_OBJECT* fdo, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    ULONG out_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
    /* The devices table is searched rather than sim_device_of being used. A device object that was
       never registered, or that has already been forgotten, gets NOT_SUPPORTED and no extension is
       read. */
    struct sim_device* device = find_sim_device(fdo);

    if (!device) {
        return complete_irp(irp, STATUS_NOT_SUPPORTED, 0);
    }

    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case KHS_IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
        KHS_HID_DESCRIPTOR* descriptor = irp->UserBuffer;
        if (out_length < sizeof *descriptor || !descriptor) {
            return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlZeroMemory(descriptor, sizeof *descriptor);
        descriptor->bLength = sizeof *descriptor;
        descriptor->bDescriptorType = KHS_HID_HID_DESCRIPTOR_TYPE;
        descriptor->bcdHID = 0x0111;
        descriptor->bNumDescriptors = 1;
        descriptor->bReportType = KHS_HID_REPORT_DESCRIPTOR_TYPE;
        descriptor->wReportLength = device->descriptor_length;
        return complete_irp(irp, STATUS_SUCCESS, sizeof *descriptor);
    }
    case KHS_IOCTL_HID_GET_REPORT_DESCRIPTOR:
        if (out_length < device->descriptor_length || !irp->UserBuffer) {
            return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlCopyMemory(irp->UserBuffer, device->descriptor, device->descriptor_length);
        return complete_irp(irp, STATUS_SUCCESS, device->descriptor_length);
    case KHS_IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
        KHS_HID_DEVICE_ATTRIBUTES* attributes = irp->UserBuffer;
        if (out_length < sizeof *attributes || !attributes) {
            return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        RtlZeroMemory(attributes, sizeof *attributes);
        attributes->Size = sizeof *attributes;
        attributes->VendorID = device->vendor_id;
        attributes->ProductID = device->product_id;
        /* The launcher's ids are read under the lock because the control device can change them at
           any moment. */
        if (device->index == KHS_LAUNCHER) {
            KIRQL irql;
            KeAcquireSpinLock(&state_lock, &irql);
            attributes->VendorID = launcher_ids.vendor_id;
            attributes->ProductID = launcher_ids.product_id;
            KeReleaseSpinLock(&state_lock, irql);
        }
        attributes->VersionNumber = device->version_number;
        return complete_irp(irp, STATUS_SUCCESS, sizeof *attributes);
    }
    case KHS_IOCTL_HID_READ_REPORT:
        return read_report(device, irp);
    case KHS_IOCTL_HID_SET_OUTPUT_REPORT:
        return record_output(device, irp, KHS_OUTPUT_SET_REPORT);
    case KHS_IOCTL_HID_WRITE_REPORT:
        return record_output(device, irp, KHS_OUTPUT_WRITE);
    case KHS_IOCTL_HID_GET_STRING:
        return get_string(device, irp);
    /* There is nothing to switch on or off, since reads are served only while started is true. */
    case KHS_IOCTL_HID_ACTIVATE_DEVICE:
    case KHS_IOCTL_HID_DEACTIVATE_DEVICE:
        return complete_irp(irp, STATUS_SUCCESS, 0);
    default:
        return complete_irp(irp, STATUS_NOT_SUPPORTED, 0);
    }
}

static NTSTATUS NTAPI forwarded_start_done(DEVICE_OBJECT* device, IRP* irp, void* context) {
    (void)device;
    (void)irp;
    KeSetEvent(context, IO_NO_INCREMENT, FALSE);
    /* Keeps the IRP from completing further, so dispatch_pnp can read its status and complete it
       itself once the event is set. */
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Drops any queued reports and fails the pending read with DELETE_PENDING, completing it outside
   the lock. With forget, the slot is emptied only if it still points at this device, so a slot
   already reused is left alone. */
static void stop_device(struct sim_device* device, BOOLEAN forget) {
    IRP* read;
    KIRQL irql;
    KeAcquireSpinLock(&state_lock, &irql);
    device->started = FALSE;
    device->queue_count = 0;
    read = take_pending_read(device);
    if (forget && devices[device->index] == device) {
        devices[device->index] = NULL;
    }
    KeReleaseSpinLock(&state_lock, irql);
    /* Lets the HID class's read thread see that the device is going. */
    if (read) {
        complete_irp(read, STATUS_DELETE_PENDING, 0);
    }
}

/* PnP requests for our FDOs, handed on by the HID class. */
static NTSTATUS NTAPI dispatch_pnp(DEVICE_OBJECT* fdo, IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    KHS_HID_DEVICE_EXTENSION* hid = fdo->DeviceExtension;
    struct sim_device* device = hid->MiniDeviceExtension;
    NTSTATUS status;
    KEVENT event;
    KIRQL irql;

    switch (stack->MinorFunction) {
    /* The lower device must have started before this one counts as started. The IRP is sent down,
       waited for, and then completed here rather than passed on. */
    case IRP_MN_START_DEVICE:
        /* The device below starts first. */
        KeInitializeEvent(&event, NotificationEvent, FALSE);
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, forwarded_start_done, &event, TRUE, TRUE, TRUE);
        status = IoCallDriver(hid->NextDeviceObject, irp);
        if (status == STATUS_PENDING) {
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
            status = irp->IoStatus.Status;
        }
        if (NT_SUCCESS(status)) {
            KeAcquireSpinLock(&state_lock, &irql);
            device->started = TRUE;
            device->injected = 0;
            device->delivered = 0;
            KeReleaseSpinLock(&state_lock, irql);
        }
        return complete_irp(irp, status, irp->IoStatus.Information);
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
        stop_device(device, FALSE);
        break;
    case IRP_MN_REMOVE_DEVICE:
        /* The HID class deletes the FDO, and this extension with it, when this returns. */
        stop_device(device, TRUE);
        break;
    default:
        break;
    }
    /* Stop, surprise removal, removal and every other minor code go on to the lower device after
       any local work. */
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(hid->NextDeviceObject, irp);
}

/* Sends a PnP IRP_MN_QUERY_ID to the root device. PnP IRPs must start as STATUS_NOT_SUPPORTED. On
   success, io.Information holds a pool-allocated string that the caller must free, which
   add_device does with ExFreePool. */
static NTSTATUS query_instance_id(DEVICE_OBJECT* pdo, WCHAR** id) {
    IO_STATUS_BLOCK io;
    IO_STACK_LOCATION* stack;
    NTSTATUS status;
    KEVENT event;
    IRP* irp;

    KeInitializeEvent(&event, NotificationEvent, FALSE);
    irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, pdo, NULL, 0, NULL, &event, &io);
    if (!irp) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    stack = IoGetNextIrpStackLocation(irp);
    stack->MinorFunction = IRP_MN_QUERY_ID;
    stack->Parameters.QueryId.IdType = BusQueryInstanceID;
    status = IoCallDriver(pdo, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
        status = io.Status;
    }
    if (NT_SUCCESS(status)) {
        *id = (WCHAR*)io.Information;
    }
    return status;
}

/* Room for the longest parameter, in ULONGs for the alignment the partial information wants. */
#define PARAMETER_BUFFER_LONGS                                                                     \
    ((sizeof(KEY_VALUE_PARTIAL_INFORMATION) + KHS_MAX_DESCRIPTOR_LENGTH) / sizeof(ULONG) + 1)

/* One value of an added device's parameters, of the type given, into `data` (at most `size`
 * bytes). */
static NTSTATUS read_parameter(HANDLE key, const WCHAR* name, ULONG type, void* data, ULONG size,
                               ULONG* length) {
    /* A ULONG array, so the partial information lands on ULONG alignment. It has room for the
       header plus the longest descriptor, rounded up by one ULONG. A value that does not fit makes
       ZwQueryValueKey fail, and that status is returned. */
    ULONG buffer[PARAMETER_BUFFER_LONGS];
    KEY_VALUE_PARTIAL_INFORMATION* value = (KEY_VALUE_PARTIAL_INFORMATION*)buffer;
    UNICODE_STRING value_name;
    ULONG returned = 0;
    NTSTATUS status;

    RtlInitUnicodeString(&value_name, name);
    status = ZwQueryValueKey(key, &value_name, KeyValuePartialInformation, value, sizeof buffer,
                             &returned);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    /* A value of another type, or longer than the caller's room, is refused rather than cut short. */
    if (value->Type != type || value->DataLength > size) {
        return STATUS_INVALID_PARAMETER;
    }
    RtlCopyMemory(data, value->Data, value->DataLength);
    *length = value->DataLength;
    return STATUS_SUCCESS;
}

static NTSTATUS read_id_parameter(HANDLE key, const WCHAR* name, USHORT* id) {
    ULONG value = 0;
    ULONG length = 0;
    NTSTATUS status = read_parameter(key, name, REG_DWORD, &value, sizeof value, &length);
    /* A vendor id, product id or version must be a 4-byte REG_DWORD that fits 16 bits. For
       example, 0x10000 is refused. */
    if (NT_SUCCESS(status) && (length != sizeof value || value > 0xFFFF)) {
        status = STATUS_INVALID_PARAMETER;
    }
    *id = (USHORT)value;
    return status;
}

/* Device names are limited to ASCII letters, digits and '-'. */
static BOOLEAN name_character(WCHAR c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'-';
}

/* An added device: its name, ids and report descriptor from the parameters of its root device,
 * which the installing tool wrote and checked. Checked again, since the descriptor is served
 * to the HID class as it stands. */
static NTSTATUS read_added_device(struct sim_device* device, DEVICE_OBJECT* pdo) {
    ULONG descriptor_length = 0;
    ULONG name_size = 0;
    HANDLE key = NULL;
    NTSTATUS status;
    ULONG i;

    status = IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    /* Name, vendor id, product id, version and descriptor are read in that order, and the first
       failure skips the rest. The key is closed before any checking. */
    status = read_parameter(key, KHS_PARAMETER_NAME, REG_SZ, device->label, sizeof device->label,
                            &name_size);
    if (NT_SUCCESS(status)) {
        status = read_id_parameter(key, KHS_PARAMETER_VENDOR_ID, &device->vendor_id);
    }
    if (NT_SUCCESS(status)) {
        status = read_id_parameter(key, KHS_PARAMETER_PRODUCT_ID, &device->product_id);
    }
    if (NT_SUCCESS(status)) {
        status = read_id_parameter(key, KHS_PARAMETER_VERSION, &device->version_number);
    }
    if (NT_SUCCESS(status)) {
        status = read_parameter(key, KHS_PARAMETER_DESCRIPTOR, REG_BINARY, device->added_descriptor,
                                sizeof device->added_descriptor, &descriptor_length);
    }
    ZwClose(key);
    if (!NT_SUCCESS(status)) {
        return status;
    }

    /* The name as ASCII; REG_SZ data may or may not hold its terminator. */
    for (i = 0; i < name_size / sizeof(WCHAR) && device->label[i]; ++i) {
        if (i == KHS_MAX_NAME_LENGTH || !name_character(device->label[i])) {
            return STATUS_INVALID_PARAMETER;
        }
        device->name[i] = (char)device->label[i];
    }
    /* An empty name is refused. */
    if (!i) {
        return STATUS_INVALID_PARAMETER;
    }
    device->label[i] = 0;
    device->name[i] = 0;
    device->descriptor = device->added_descriptor;
    device->descriptor_length = (USHORT)descriptor_length;
    /* khs_read_descriptor must accept the descriptor. It also fills the facts that inject_input
       later checks lengths and report ids against. */
    if (khs_read_descriptor(device->descriptor, descriptor_length, &device->facts) !=
        KHS_DESCRIPTOR_OK) {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

/* index is set first. add_device takes a changed index as the sign that a built-in device matched,
   even if the descriptor check below fails. */
static NTSTATUS describe_builtin_device(struct sim_device* device, ULONG index) {
    const struct khs_device_desc* desc = &khs_devices[index];
    ULONG i;
    device->index = index;
    device->vendor_id = desc->vendor_id;
    device->product_id = desc->product_id;
    device->version_number = KHS_VERSION_NUMBER;
    device->descriptor = desc->report_descriptor;
    device->descriptor_length = desc->report_descriptor_length;
    for (i = 0; desc->name[i] && i < KHS_MAX_NAME_LENGTH; ++i) {
        device->name[i] = desc->name[i];
    }
    return khs_read_descriptor(device->descriptor, device->descriptor_length, &device->facts) ==
                   KHS_DESCRIPTOR_OK
               ? STATUS_SUCCESS
               : STATUS_INVALID_PARAMETER;
}

/* The instance is folded to uppercase and compared with the prefix as it stands, so only uppercase
   letters in the prefix can ever match. Characters after the prefix are not looked at. An instance
   shorter than the prefix fails at its terminator. */
static BOOLEAN is_added_instance(const WCHAR* instance) {
    const WCHAR* prefix = KHS_ADDED_INSTANCE_PREFIX;
    for (; *prefix; ++prefix, ++instance) {
        WCHAR c = (*instance >= L'a' && *instance <= L'z') ? *instance - (L'a' - L'A') : *instance;
        if (c != *prefix) {
            return FALSE;
        }
    }
    return TRUE;
}

/* Called by the HID class with the FDO it made; the root device's instance id tells which of
 * the simulated devices this is: a built-in one by its instance, an added one (which takes the
 * first free slot) by the prefix of its instance. */
static NTSTATUS NTAPI add_device(DRIVER_OBJECT* driver, DEVICE_OBJECT* fdo) {
    KHS_HID_DEVICE_EXTENSION* hid = fdo->DeviceExtension;
    struct sim_device* device = hid->MiniDeviceExtension;
    WCHAR* instance = NULL;
    BOOLEAN added = FALSE;
    NTSTATUS status;
    KIRQL irql;
    ULONG i;

    (void)driver;
    /* The extension is zeroed first, so every name and label is zero-terminated and every counter
       starts at 0. */
    RtlZeroMemory(device, sizeof *device);
    device->fdo = fdo;
    device->index = KHS_MAX_DEVICES;

    status = query_instance_id(hid->PhysicalDeviceObject, &instance);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    /* A built-in instance gives that table slot. Only when none matches is the added-device prefix
       tried. The instance string is freed on every path past the query. */
    for (i = 0; i < KHS_DEVICE_COUNT; ++i) {
        if (same_id(instance, khs_devices[i].instance)) {
            status = describe_builtin_device(device, i);
        }
    }
    if (device->index == KHS_MAX_DEVICES && is_added_instance(instance)) {
        added = TRUE;
        status = read_added_device(device, hid->PhysicalDeviceObject);
    }
    ExFreePool(instance);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (device->index == KHS_MAX_DEVICES && !added) {
        return STATUS_NO_SUCH_DEVICE;
    }

    KeAcquireSpinLock(&state_lock, &irql);
    if (added) {
        /* An added device takes the lowest free slot at KHS_DEVICE_COUNT or above. With all of
           them taken, it fails with INSUFFICIENT_RESOURCES. */
        for (i = KHS_DEVICE_COUNT; i < KHS_MAX_DEVICES && device->index == KHS_MAX_DEVICES; ++i) {
            if (!devices[i]) {
                device->index = i;
            }
        }
        status = device->index == KHS_MAX_DEVICES ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
    } else if (devices[device->index]) {
        status = STATUS_OBJECT_NAME_COLLISION;
    }
    if (NT_SUCCESS(status)) {
        devices[device->index] = device;
    }
    KeReleaseSpinLock(&state_lock, irql);
    return status;
}

static NTSTATUS inject_input(const struct khs_input_report* report) {
    struct sim_device* device;
    struct queued_report* slot;
    const UCHAR* data = report->data;
    ULONG length = report->length;
    IRP* read;
    KIRQL irql;

    /* These checks need no lock. The length counts the report id byte, or the leading 0 of a
       device without report ids. */
    if (report->device >= KHS_MAX_DEVICES || !length || length > KHS_MAX_REPORT_LENGTH) {
        return STATUS_INVALID_PARAMETER;
    }
    KeAcquireSpinLock(&state_lock, &irql);
    device = devices[report->device];
    if (!device || !device->started) {
        KeReleaseSpinLock(&state_lock, irql);
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    /* The comparison is made before any leading 0 is stripped. longest_input_report is taken to
       count the id byte too. */
    if (length > device->facts.longest_input_report) {
        KeReleaseSpinLock(&state_lock, irql);
        return STATUS_INVALID_BUFFER_SIZE;
    }
    /* Without report ids the HID class reads the report without its leading 0. */
    if (!device->facts.uses_report_ids) {
        /* Such a device's report must still be sent with a 0 first. For example, 00 AA BB is
           delivered as AA BB, while 01 AA BB is refused. */
        if (data[0]) {
            KeReleaseSpinLock(&state_lock, irql);
            return STATUS_INVALID_PARAMETER;
        }
        ++data;
        --length;
    }
    /* A pending read gets the report directly only when nothing is queued, so a new report never
       overtakes older ones. A full queue with no read waiting gives DEVICE_BUSY. */
    read = device->queue_count ? NULL : take_pending_read(device);
    if (!read && device->queue_count == KHS_INPUT_QUEUE_LENGTH) {
        KeReleaseSpinLock(&state_lock, irql);
        return STATUS_DEVICE_BUSY;
    }
    ++device->injected;
    if (read) {
        ++device->delivered;
    } else {
        slot = &device->queue[(device->queue_head + device->queue_count) % KHS_INPUT_QUEUE_LENGTH];
        slot->length = length;
        RtlCopyMemory(slot->data, data, length);
        ++device->queue_count;
    }
    KeReleaseSpinLock(&state_lock, irql);
    if (read) {
        complete_read(read, data, length);
    }
    return STATUS_SUCCESS;
}

static void get_status(struct khs_status* status) {
    KIRQL irql;
    ULONG i;
    ULONG c;
    /* Built-in names are filled in even for devices not present. Every slot is then filled from
       the table under the lock, so all the counts come from one moment. */
    RtlZeroMemory(status, sizeof *status);
    status->protocol_version = KHS_PROTOCOL_VERSION;
    status->device_count = KHS_MAX_DEVICES;
    for (i = 0; i < KHS_DEVICE_COUNT; ++i) {
        for (c = 0; khs_devices[i].name[c] && c < KHS_MAX_NAME_LENGTH; ++c) {
            status->devices[i].name[c] = khs_devices[i].name[c];
        }
    }
    KeAcquireSpinLock(&state_lock, &irql);
    for (i = 0; i < KHS_MAX_DEVICES; ++i) {
        const struct sim_device* device = devices[i];
        struct khs_device_status* out = &status->devices[i];
        if (device) {
            out->present = 1;
            out->started = device->started;
            out->read_pending = device->pending_read != NULL;
            out->queued = device->queue_count;
            out->injected = device->injected;
            out->delivered = device->delivered;
            out->vendor_id = device->vendor_id;
            out->product_id = device->product_id;
            out->version_number = device->version_number;
            if (i == KHS_LAUNCHER) {
                out->vendor_id = launcher_ids.vendor_id;
                out->product_id = launcher_ids.product_id;
            }
            out->facts = device->facts;
            RtlCopyMemory(out->name, device->name, sizeof device->name);
        }
    }
    KeReleaseSpinLock(&state_lock, irql);
}

/* Control requests are buffered: input and output share Irp->AssociatedIrp.SystemBuffer. Each
   request checks that the buffer is at least its structure's size. */
static NTSTATUS control_device_control(IRP* irp) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    ULONG in_length = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG out_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
    void* buffer = irp->AssociatedIrp.SystemBuffer;
    KIRQL irql;

    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case KHS_IOCTL_INJECT_INPUT:
        if (in_length < sizeof(struct khs_input_report) || !buffer) {
            return complete_irp(irp, STATUS_INVALID_PARAMETER, 0);
        }
        /* The inject request carries no output. Its status is inject_input's result, such as
           DEVICE_NOT_CONNECTED, INVALID_BUFFER_SIZE or DEVICE_BUSY. */
        return complete_irp(irp, inject_input(buffer), 0);
    case KHS_IOCTL_GET_OUTPUT_REPORTS:
        if (out_length < sizeof(struct khs_output_log) || !buffer) {
            return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        KeAcquireSpinLock(&state_lock, &irql);
        RtlCopyMemory(buffer, &output_log, sizeof output_log);
        KeReleaseSpinLock(&state_lock, irql);
        return complete_irp(irp, STATUS_SUCCESS, sizeof(struct khs_output_log));
    case KHS_IOCTL_CLEAR_OUTPUT_REPORTS:
        KeAcquireSpinLock(&state_lock, &irql);
        /* Zeroing the whole log resets total as well as the entries. */
        RtlZeroMemory(&output_log, sizeof output_log);
        KeReleaseSpinLock(&state_lock, irql);
        return complete_irp(irp, STATUS_SUCCESS, 0);
    case KHS_IOCTL_SET_LAUNCHER_IDS:
        if (in_length < sizeof(struct khs_device_ids) || !buffer) {
            return complete_irp(irp, STATUS_INVALID_PARAMETER, 0);
        }
        KeAcquireSpinLock(&state_lock, &irql);
        RtlCopyMemory(&launcher_ids, buffer, sizeof launcher_ids);
        KeReleaseSpinLock(&state_lock, irql);
        return complete_irp(irp, STATUS_SUCCESS, 0);
    case KHS_IOCTL_GET_STATUS:
        if (out_length < sizeof(struct khs_status) || !buffer) {
            return complete_irp(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        get_status(buffer);
        return complete_irp(irp, STATUS_SUCCESS, sizeof(struct khs_status));
    default:
        return complete_irp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
}

/* The control device opens and closes with no per-handle state. Every other device object goes to
   the HID class's handlers, which were saved at registration. */
static NTSTATUS NTAPI dispatch_create(DEVICE_OBJECT* device, IRP* irp) {
    if (device == control_device) {
        return complete_irp(irp, STATUS_SUCCESS, 0);
    }
    return class_create(device, irp);
}

static NTSTATUS NTAPI dispatch_close(DEVICE_OBJECT* device, IRP* irp) {
    if (device == control_device) {
        return complete_irp(irp, STATUS_SUCCESS, 0);
    }
    return class_close(device, irp);
}

static NTSTATUS NTAPI dispatch_read(DEVICE_OBJECT* device, IRP* irp) {
    if (device == control_device) {
        return complete_irp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    return class_read(device, irp);
}

static NTSTATUS NTAPI dispatch_write(DEVICE_OBJECT* device, IRP* irp) {
    if (device == control_device) {
        return complete_irp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    return class_write(device, irp);
}

static NTSTATUS NTAPI dispatch_device_control(DEVICE_OBJECT* device, IRP* irp) {
    if (device == control_device) {
        return control_device_control(irp);
    }
    return class_device_control(device, irp);
}

/* Removes only the link and the control device. The simulated devices' FDOs belong to the HID
   class and go through PnP removal. */
static void NTAPI driver_unload(DRIVER_OBJECT* driver) {
    (void)driver;
    IoDeleteSymbolicLink(&control_link);
    IoDeleteDevice(control_device);
    control_device = NULL;
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registry_path) {
    KHS_HID_MINIDRIVER_REGISTRATION registration;
    UNICODE_STRING name;
    NTSTATUS status;

    KeInitializeSpinLock(&state_lock);

    /* The control device comes first: failing after the HID class registration would leave
     * the class holding a driver that is gone. */
    RtlInitUnicodeString(&name, KHS_CONTROL_DEVICE_NAME);
    RtlInitUnicodeString(&control_link, KHS_CONTROL_LINK_NAME);
    status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN, FALSE,
                            &control_device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = IoCreateSymbolicLink(&control_link, &name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(control_device);
        return status;
    }

    driver->DriverUnload = driver_unload;
    driver->DriverExtension->AddDevice = add_device;
    /* PnP and internal device control are set before registration, which is where the HID class
       picks up the minidriver's own handlers for these requests. */
    driver->MajorFunction[IRP_MJ_PNP] = dispatch_pnp;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = dispatch_internal_device_control;

    RtlZeroMemory(&registration, sizeof registration);
    registration.Revision = KHS_HID_REVISION;
    registration.DriverObject = driver;
    registration.RegistryPath = registry_path;
    registration.DeviceExtensionSize = sizeof(struct sim_device);
    registration.DevicesArePolled = FALSE;
    status = HidRegisterMinidriver(&registration);
    if (!NT_SUCCESS(status)) {
        driver_unload(driver);
        return status;
    }

    /* Registration replaced these entries with the HID class's. They are saved and wrapped so that
       requests to the control device can be taken off before the rest reach the class. */
    class_create = driver->MajorFunction[IRP_MJ_CREATE];
    class_close = driver->MajorFunction[IRP_MJ_CLOSE];
    class_read = driver->MajorFunction[IRP_MJ_READ];
    class_write = driver->MajorFunction[IRP_MJ_WRITE];
    class_device_control = driver->MajorFunction[IRP_MJ_DEVICE_CONTROL];
    driver->MajorFunction[IRP_MJ_CREATE] = dispatch_create;
    driver->MajorFunction[IRP_MJ_CLOSE] = dispatch_close;
    driver->MajorFunction[IRP_MJ_READ] = dispatch_read;
    driver->MajorFunction[IRP_MJ_WRITE] = dispatch_write;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = dispatch_device_control;

    /* The flag is cleared last, so the control device cannot be opened before every dispatch entry
       is in place. */
    control_device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

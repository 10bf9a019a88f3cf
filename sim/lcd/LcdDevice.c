/* The LCD backlight as clients see it through \\.\LCD: the three backlight requests of
 * ntddvdeo.h, answered from state that tests script through LcdSimControl.h. */
#include "SimDevice.h"
#include "LcdSimControl.h"

#include <ntddvdeo.h>

/* The scripted record and the client's record must have the same size, so LCDSIM_IOCTL_SET_CURRENT
   stores current in the layout queryCurrent then reads field by field. */
SIM_STATIC_ASSERT(sizeof(DISPLAY_BRIGHTNESS) == sizeof(LCDSIM_BRIGHTNESS));

/* Zeroing clears the failures, both counters and lastSet. The default levels then rise evenly from
   0, for example 0, 10, 20, … with a step of 10; the UCHAR cast wraps any level above 255. */
static void lcdReset(void* state) {
    LCDSIM_STATE* lcd = state;
    ULONG i;
    RtlZeroMemory(lcd, sizeof *lcd);
    lcd->levelCount = LCDSIM_DEFAULT_LEVEL_COUNT;
    for (i = 0; i < LCDSIM_DEFAULT_LEVEL_COUNT; ++i) {
        lcd->levels[i] = (UCHAR)(i * LCDSIM_DEFAULT_LEVEL_STEP);
    }
    lcd->current.policy = LCDSIM_DEFAULT_POLICY;
    lcd->current.ac = LCDSIM_DEFAULT_AC;
    lcd->current.dc = LCDSIM_DEFAULT_DC;
}

/* A scripted failure wins over every other check, even a too-small buffer. */
static NTSTATUS querySupported(LCDSIM_STATE* lcd, UCHAR* buffer, ULONG outLength,
                               ULONG_PTR* information) {
    if (lcd->failures[LCDSIM_QUERY_SUPPORTED]) {
        return lcd->failures[LCDSIM_QUERY_SUPPORTED];
    }
    /* All levels or none: with five levels and a four-byte buffer, nothing is copied; with zero
       levels the request succeeds with no bytes. */
    if (outLength < lcd->levelCount) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    RtlCopyMemory(buffer, lcd->levels, lcd->levelCount);
    *information = lcd->levelCount;
    return STATUS_SUCCESS;
}

static NTSTATUS queryCurrent(LCDSIM_STATE* lcd, DISPLAY_BRIGHTNESS* buffer, ULONG outLength,
                             ULONG_PTR* information) {
    if (lcd->failures[LCDSIM_QUERY_CURRENT]) {
        return lcd->failures[LCDSIM_QUERY_CURRENT];
    }
    if (outLength < sizeof(DISPLAY_BRIGHTNESS)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    buffer->ucDisplayPolicy = lcd->current.policy;
    buffer->ucACBrightness = lcd->current.ac;
    buffer->ucDCBrightness = lcd->current.dc;
    *information = sizeof(DISPLAY_BRIGHTNESS);
    return STATUS_SUCCESS;
}

/* setRequests counts every attempt, failed ones included, while setCount counts only accepted
   ones. */
static NTSTATUS setCurrent(LCDSIM_STATE* lcd, const DISPLAY_BRIGHTNESS* record, ULONG inLength) {
    ++lcd->setRequests;
    if (lcd->failures[LCDSIM_SET]) {
        return lcd->failures[LCDSIM_SET];
    }
    /* Only policies 1 (AC), 2 (DC) and 3 (both) pass, and the length is checked before the record
       is read. */
    if (inLength < sizeof(DISPLAY_BRIGHTNESS) || record->ucDisplayPolicy < DISPLAYPOLICY_AC ||
        record->ucDisplayPolicy > DISPLAYPOLICY_BOTH) {
        return STATUS_INVALID_PARAMETER;
    }
    /* Only the sides the policy names change: with ac 50 and dc 30, {2, 99, 10} leaves ac at 50
       and sets dc to 10, while lastSet keeps all three bytes as {2, 99, 10}. */
    if (record->ucDisplayPolicy & DISPLAYPOLICY_AC) {
        lcd->current.ac = record->ucACBrightness;
    }
    if (record->ucDisplayPolicy & DISPLAYPOLICY_DC) {
        lcd->current.dc = record->ucDCBrightness;
    }
    lcd->lastSet.policy = record->ucDisplayPolicy;
    lcd->lastSet.ac = record->ucACBrightness;
    lcd->lastSet.dc = record->ucDCBrightness;
    ++lcd->setCount;
    return STATUS_SUCCESS;
}

static NTSTATUS lcdControl(void* state, ULONG open, ULONG code, void* buffer, ULONG inLength,
                           ULONG outLength, ULONG_PTR* information) {
    LCDSIM_STATE* lcd = state;
    UNREFERENCED_PARAMETER(open);
    switch (code) {
    case IOCTL_VIDEO_QUERY_SUPPORTED_BRIGHTNESS:
        return querySupported(lcd, buffer, outLength, information);
    case IOCTL_VIDEO_QUERY_DISPLAY_BRIGHTNESS:
        return queryCurrent(lcd, buffer, outLength, information);
    case IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS:
        return setCurrent(lcd, buffer, inLength);

    /* The input length is the level count, from 0 up to LCDSIM_MAX_LEVELS; a length of 0 leaves
       the device with no levels. */
    case LCDSIM_IOCTL_SET_LEVELS:
        if (inLength > LCDSIM_MAX_LEVELS) {
            return STATUS_INVALID_PARAMETER;
        }
        RtlCopyMemory(lcd->levels, buffer, inLength);
        lcd->levelCount = inLength;
        return STATUS_SUCCESS;
    /* The scripted brightness is taken as it is, with no check of its policy, so tests can set
       values a client could not. */
    case LCDSIM_IOCTL_SET_CURRENT:
        if (inLength != sizeof(LCDSIM_BRIGHTNESS)) {
            return STATUS_INVALID_PARAMETER;
        }
        RtlCopyMemory(&lcd->current, buffer, sizeof(LCDSIM_BRIGHTNESS));
        return STATUS_SUCCESS;
    case LCDSIM_IOCTL_SET_FAILURE: {
        const LCDSIM_FAILURE* failure = buffer;
        /* The request index is bounded before it is used; a status of 0 switches that failure off
           again. */
        if (inLength != sizeof(LCDSIM_FAILURE) || failure->request >= LCDSIM_REQUEST_COUNT) {
            return STATUS_INVALID_PARAMETER;
        }
        lcd->failures[failure->request] = failure->status;
        return STATUS_SUCCESS;
    }
    case LCDSIM_IOCTL_GET_STATE:
        if (outLength < sizeof(LCDSIM_STATE)) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        RtlCopyMemory(buffer, lcd, sizeof(LCDSIM_STATE));
        *information = sizeof(LCDSIM_STATE);
        return STATUS_SUCCESS;
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

/* No open routine, so opens go unrecorded and lcdControl always gets open 0, which it ignores. */
const SimDeviceClass LcdDeviceClass = {
    LCDSIM_DEVICE_NAME,   LCDSIM_PUBLIC_LINK, LCDSIM_CONTROL_LINK, "LCD", FILE_DEVICE_VIDEO,
    sizeof(LCDSIM_STATE), lcdReset,           lcdControl,          NULL,
};

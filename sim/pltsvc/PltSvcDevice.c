/* The platform driver as clients see it through \\.\PLTSVC: the request block, answered from
 * the answers tests script through PltSvcSimControl.h; every request recorded with the open
 * mode of the handle it came through. */
#include "SimDevice.h"
#include "PltSvcSimControl.h"

/* Opens are numbered for the driver's life, so that a handle opened before a reset is never
 * taken for one opened after it. */
static void pltReset(void* state) {
    PLTSIM_STATE* plt = state;
    const ULONG serial = plt->openSerial;
    RtlZeroMemory(plt, sizeof *plt);
    plt->openSerial = serial;
    plt->openBase = serial;
}

static ULONG pltOpen(void* state, const SimOpen* open) {
    PLTSIM_STATE* plt = state;
    const ULONG number = ++plt->openSerial;
    const ULONG index = number - plt->openBase;
    plt->log.openCount = index;
    if (index <= PLTSIM_MAX_OPENS) {
        PLTSIM_OPEN* record = &plt->log.opens[index - 1];
        record->accessShown = open->accessShown;
        record->desiredAccess = open->desiredAccess;
        record->shareAccess = open->shareAccess;
    }
    return number;
}

static void recordRequest(PLTSIM_STATE* plt, ULONG open, ULONG code, const void* buffer,
                          ULONG inLength, ULONG outLength) {
    PLTSIM_LOG* log = &plt->log;
    if (log->requestCount < PLTSIM_MAX_REQUESTS) {
        PLTSIM_REQUEST* record = &log->requests[log->requestCount];
        RtlZeroMemory(record, sizeof *record);
        record->open = open > plt->openBase ? open - plt->openBase : 0;
        record->code = code;
        record->inLength = inLength;
        record->outLength = outLength;
        RtlCopyMemory(record->words, buffer,
                      inLength < PLTSVC_BLOCK_SIZE ? inLength : PLTSVC_BLOCK_SIZE);
    }
    ++log->requestCount;
}

static PLTSIM_ANSWER* findAnswer(PLTSIM_STATE* plt, ULONG function, ULONG item) {
    ULONG i;
    for (i = 0; i < plt->answerCount; ++i) {
        if (plt->answers[i].function == function && plt->answers[i].item == item) {
            return &plt->answers[i];
        }
    }
    return NULL;
}

static NTSTATUS answerRequest(PLTSIM_STATE* plt, ULONG* block, ULONG inLength, ULONG outLength,
                              ULONG_PTR* information) {
    const PLTSIM_ANSWER* scripted;
    if (inLength < PLTSVC_BLOCK_SIZE) {
        return STATUS_INVALID_PARAMETER;
    }
    if (outLength < PLTSVC_BLOCK_SIZE) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    scripted = findAnswer(plt, block[PLTSVC_WORD_FUNCTION], block[PLTSVC_WORD_ITEM]);
    if (!scripted) {
        block[PLTSVC_WORD_FUNCTION] = 0;
        block[PLTSVC_WORD_VALUE] = 0;
        *information = PLTSVC_BLOCK_SIZE;
        return STATUS_SUCCESS;
    }
    if (scripted->callStatus) {
        return scripted->callStatus;
    }
    block[PLTSVC_WORD_FUNCTION] = scripted->status;
    block[PLTSVC_WORD_VALUE] = scripted->value;
    *information = scripted->byteCount;
    return STATUS_SUCCESS;
}

static NTSTATUS setAnswer(PLTSIM_STATE* plt, const PLTSIM_ANSWER* answer, ULONG inLength) {
    PLTSIM_ANSWER* slot;
    if (inLength != sizeof(PLTSIM_ANSWER) || answer->byteCount > PLTSVC_BLOCK_SIZE) {
        return STATUS_INVALID_PARAMETER;
    }
    slot = findAnswer(plt, answer->function, answer->item);
    if (!slot) {
        if (plt->answerCount == PLTSIM_MAX_ANSWERS) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        slot = &plt->answers[plt->answerCount++];
    }
    *slot = *answer;
    return STATUS_SUCCESS;
}

static NTSTATUS pltControl(void* state, ULONG open, ULONG code, void* buffer, ULONG inLength,
                           ULONG outLength, ULONG_PTR* information) {
    PLTSIM_STATE* plt = state;

    /* A client's request: recorded before it is answered, whatever it is. */
    if (DEVICE_TYPE_FROM_CTL_CODE(code) != SIM_DEVICE_TYPE) {
        recordRequest(plt, open, code, buffer, inLength, outLength);
        if (code != PLTSVC_IOCTL) {
            return STATUS_INVALID_DEVICE_REQUEST;
        }
        return answerRequest(plt, buffer, inLength, outLength, information);
    }

    switch (code) {
    case PLTSIM_IOCTL_SET_ANSWER:
        return setAnswer(plt, buffer, inLength);
    case PLTSIM_IOCTL_GET_LOG:
        if (outLength < sizeof(PLTSIM_LOG)) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        RtlCopyMemory(buffer, &plt->log, sizeof(PLTSIM_LOG));
        *information = sizeof(PLTSIM_LOG);
        return STATUS_SUCCESS;
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

const SimDeviceClass PltSvcDeviceClass = {
    PLTSIM_DEVICE_NAME,   PLTSIM_PUBLIC_LINK, PLTSIM_CONTROL_LINK, "PLTSVC", FILE_DEVICE_UNKNOWN,
    sizeof(PLTSIM_STATE), pltReset,           pltControl,          pltOpen,
};

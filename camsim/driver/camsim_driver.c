/* Simulated virtual-camera driver: CAMSIM_CAMERA_COUNT camera devices that
 * speak the camera protocol of camera_protocol.h, plus the test control code
 * of camsim_control.h. Test and demo equipment; never shipped.
 *
 * Size rule: a camera's current output size is its custom size while
 * UseCustomSize is nonzero, otherwise g_CameraSizes[DefaultSizeIndex]. It is
 * recomputed whenever a default-size or custom-size command is accepted (and
 * by CAMSIM_OP_SET_SETTINGS); CAMSIM_OP_SET_CURRENT_SIZE overrides it until
 * then. Frames of any announced size are accepted, also when it differs from
 * the current size.
 *
 * Refused (the request fails and nothing changes): a state query whose input
 * or output is not 32 bytes; a set command shorter than its code, of a length
 * other than its code's, with an output buffer, or with an unknown code; a
 * default size index outside 0 to 6; a frame rate below 1; a custom size
 * that is negative, whose frame length does not fit in 31 bits, or that is
 * zero while the flag is set; a frame size that is
 * negative or whose frame length does not fit in 31 bits; a frame before any
 * frame size was accepted, or whose length differs from that size's frame
 * length; any other control code. */
#include <ntddk.h>

#include "camsim_control.h"

#define CAMSIM_POOL_TAG 0x6d536d43u /* "CmSm" */

/* Everything a reset returns to its defaults. */
typedef struct CAMERA {
    CAMERA_STATE State; /* CurrentWidth/Height hold the current output size */
    BOOLEAN WidthZeroReplies;
    BOOLEAN NextReplyPending; /* CAMSIM_OP_NEXT_STATE_REPLY: NextReply answers the next query */
    uint8_t NextReply[32];
    BOOLEAN FrameSizeAnnounced;
    int32_t FrameWidth;
    int32_t FrameHeight;

    BOOLEAN HasFrame;
    /* Taken from FrameWidth and FrameHeight when a frame is accepted, as a later announcement may
       change those while the old frame is still held. */
    int32_t LastFrameWidth;
    int32_t LastFrameHeight;
    int32_t LastFrameLength;
    uint8_t* Frame; /* pool memory of FrameCapacity bytes, or NULL */
    int32_t FrameCapacity;

    uint32_t Requests[CAMSIM_CODE_KINDS];
    uint32_t Accepted[CAMSIM_CODE_KINDS];
    uint32_t Injected;
    uint32_t FaultParameterCode; /* for IOCTL_CAMERA_SET_PARAMETER; 0: any */
    uint32_t PendingFaults[CAMSIM_PROTOCOL_CODES];

    uint32_t LogTotal;
    CAMSIM_LOG_ENTRY Log[CAMSIM_LOG_CAPACITY]; /* entry n at n % capacity */
} CAMERA;

/* One static slot per camera, outside the device extension, which holds just a pointer to it.
   LinkName points into LinkBuffer, so a slot must not be copied or moved; a non-null
   LinkName.Buffer also tells DeleteCameras that the link exists. */
typedef struct CAMERA_DEVICE {
    PDEVICE_OBJECT Device;
    UNICODE_STRING LinkName;
    WCHAR LinkBuffer[32];
    CAMERA Camera;
} CAMERA_DEVICE;

/* One lock for every camera: reset-all touches them together, and requests
 * are short. Held only inside the dispatch routines. */
static KMUTEX g_Lock;
static CAMERA_DEVICE g_Devices[CAMSIM_CAMERA_COUNT];

static void AppendDigit(PWCHAR text, ULONG index) {
    while (*text) ++text;
    text[0] = (WCHAR)(L'0' + index);
    text[1] = 0;
}

static void CopyWide(PWCHAR target, PCWSTR source) {
    while ((*target++ = *source++) != 0) {
    }
}

/* With no custom size and an index outside the table the current size stays as it was;
   CAMSIM_OP_SET_SETTINGS can lead here, since it stores its values unchecked. */
static void ApplySizeRule(CAMERA* camera) {
    CAMERA_STATE* s = &camera->State;
    if (s->UseCustomSize) {
        s->CurrentWidth = s->CustomWidth;
        s->CurrentHeight = s->CustomHeight;
    } else if (s->DefaultSizeIndex >= 0 && s->DefaultSizeIndex < CAMERA_SIZE_COUNT) {
        s->CurrentWidth = g_CameraSizes[s->DefaultSizeIndex][0];
        s->CurrentHeight = g_CameraSizes[s->DefaultSizeIndex][1];
    }
}

/* Relies on Frame being a valid block or NULL. The first call, from DriverEntry, meets the zeroed
   static array, so nothing is freed then. */
static void ResetCamera(CAMERA* camera) {
    /* The block has to go before the zeroing, which wipes the pointer. Frame and FrameCapacity are
       then both zero, so the next nonempty frame allocates anew. */
    if (camera->Frame) ExFreePoolWithTag(camera->Frame, CAMSIM_POOL_TAG);
    RtlZeroMemory(camera, sizeof(*camera));
    camera->State.DefaultSizeIndex = 4;
    camera->State.DefaultFps = 30;
    ApplySizeRule(camera);
}

static uint32_t CodeKind(ULONG code) {
    switch (code) {
    case IOCTL_CAMERA_GET_STATE:
        return CAMSIM_GET_STATE;
    case IOCTL_CAMERA_SET_PARAMETER:
        return CAMSIM_SET_PARAMETER;
    case IOCTL_CAMERA_SEND_FRAME:
        return CAMSIM_SEND_FRAME;
    default:
        return CAMSIM_OTHER_CODE;
    }
}

static CAMSIM_LOG_ENTRY* AppendLog(CAMERA* camera, ULONG code, const void* input, ULONG inLength, ULONG outLength) {
    CAMSIM_LOG_ENTRY* entry = &camera->Log[camera->LogTotal % CAMSIM_LOG_CAPACITY];
    ULONG copied = inLength < sizeof(entry->Input) ? inLength : sizeof(entry->Input);
    RtlZeroMemory(entry, sizeof(*entry));
    entry->Code = code;
    entry->InputLength = inLength;
    entry->OutputLength = outLength;
    if (input && copied) RtlCopyMemory(entry->Input, input, copied);
    ++camera->LogTotal;
    return entry;
}

/* Consumes one pending injected failure for this request, if one applies. */
static BOOLEAN TakeInjectedFault(CAMERA* camera, uint32_t kind, const void* input, ULONG inLength) {
    if (kind == CAMSIM_OTHER_CODE || camera->PendingFaults[kind] == 0) return FALSE;
    if (kind == CAMSIM_SET_PARAMETER && camera->FaultParameterCode != 0) {
        if (inLength < sizeof(uint32_t) || *(const uint32_t*)input != camera->FaultParameterCode) return FALSE;
    }
    --camera->PendingFaults[kind];
    ++camera->Injected;
    return TRUE;
}

static NTSTATUS GetState(CAMERA* camera, void* buffer, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    CAMERA_STATE reply;
    if (inLength != sizeof(CAMERA_STATE) || outLength != sizeof(CAMERA_STATE)) return STATUS_INVALID_PARAMETER;
    *information = sizeof(reply);
    if (camera->NextReplyPending) {
        RtlCopyMemory(buffer, camera->NextReply, sizeof(camera->NextReply));
        camera->NextReplyPending = FALSE;
        return STATUS_SUCCESS;
    }
    reply = camera->State;
    reply.Reserved = 0;
    if (camera->WidthZeroReplies) reply.CurrentWidth = 0;
    RtlCopyMemory(buffer, &reply, sizeof(reply));
    return STATUS_SUCCESS;
}

/* Reads the code first, as the exact length depends on it, then copies the whole command. Each
   branch finishes its checks before it stores anything, so a refused command leaves the camera
   unchanged. */
static NTSTATUS SetParameter(CAMERA* camera, const void* input, ULONG inLength, ULONG outLength) {
    CAMERA_PARAMETER p;
    int32_t length;
    if (inLength < sizeof(uint32_t) || outLength != 0) return STATUS_INVALID_PARAMETER;
    RtlZeroMemory(&p, sizeof(p));
    p.Code = *(const uint32_t*)input;
    if (CameraParameterLength(p.Code) == 0) return STATUS_INVALID_PARAMETER;
    if (inLength != CameraParameterLength(p.Code)) return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(&p, input, inLength);
    switch (p.Code) {
    case CAMERA_PARAM_DEFAULT_SIZE:
        if (p.Value1 < 0 || p.Value1 >= CAMERA_SIZE_COUNT) return STATUS_INVALID_PARAMETER;
        camera->State.DefaultSizeIndex = p.Value1;
        /* Recomputed even while a custom size is in force: the new index is kept for later, and a
           size set by CAMSIM_OP_SET_CURRENT_SIZE is dropped. */
        ApplySizeRule(camera);
        return STATUS_SUCCESS;
    case CAMERA_PARAM_FRAME_SIZE:
        if (!CameraFrameLengthChecked(p.Value1, p.Value2, &length)) return STATUS_INVALID_PARAMETER;
        camera->FrameSizeAnnounced = TRUE;
        camera->FrameWidth = p.Value1;
        camera->FrameHeight = p.Value2;
        return STATUS_SUCCESS;
    case CAMERA_PARAM_DEFAULT_FPS:
        if (p.Value1 < 1) return STATUS_INVALID_PARAMETER;
        camera->State.DefaultFps = p.Value1;
        return STATUS_SUCCESS;
    default: /* CAMERA_PARAM_CUSTOM_SIZE */
        if (!CameraFrameLengthChecked(p.Value2, p.Value3, &length)) return STATUS_INVALID_PARAMETER;
        /* Flag 0 with size 0 x 0 passes and turns the custom size off; flag 1 with 0 x 480 is
           refused. A nonzero flag is stored as sent. */
        if (p.Value1 != 0 && (p.Value2 == 0 || p.Value3 == 0)) return STATUS_INVALID_PARAMETER;
        camera->State.UseCustomSize = p.Value1;
        camera->State.CustomWidth = p.Value2;
        camera->State.CustomHeight = p.Value3;
        ApplySizeRule(camera);
        return STATUS_SUCCESS;
    }
}

static NTSTATUS SendFrame(CAMERA* camera, const void* input, ULONG inLength, ULONG outLength) {
    int32_t length;
    if (!camera->FrameSizeAnnounced || outLength != 0) return STATUS_INVALID_PARAMETER;
    if (!CameraFrameLengthChecked(camera->FrameWidth, camera->FrameHeight, &length)) return STATUS_INVALID_PARAMETER;
    if (inLength != (ULONG)length) return STATUS_INVALID_PARAMETER;
    if (length > camera->FrameCapacity) {
        uint8_t* frame = ExAllocatePoolWithTag(NonPagedPool, (SIZE_T)length, CAMSIM_POOL_TAG);
        if (!frame) return STATUS_INSUFFICIENT_RESOURCES;
        if (camera->Frame) ExFreePoolWithTag(camera->Frame, CAMSIM_POOL_TAG);
        camera->Frame = frame;
        camera->FrameCapacity = length;
    }
    if (length) RtlCopyMemory(camera->Frame, input, (SIZE_T)length);
    camera->HasFrame = TRUE;
    camera->LastFrameWidth = camera->FrameWidth;
    camera->LastFrameHeight = camera->FrameHeight;
    camera->LastFrameLength = length;
    return STATUS_SUCCESS;
}

static NTSTATUS ProtocolRequest(CAMERA* camera, ULONG code, void* buffer, ULONG inLength, ULONG outLength,
                                ULONG_PTR* information) {
    uint32_t kind = CodeKind(code);
    CAMSIM_LOG_ENTRY* entry = AppendLog(camera, code, buffer, inLength, outLength);
    NTSTATUS status;
    ++camera->Requests[kind];
    if (TakeInjectedFault(camera, kind, buffer, inLength)) {
        entry->Flags = CAMSIM_LOG_INJECTED;
        return STATUS_UNSUCCESSFUL;
    }
    switch (kind) {
    case CAMSIM_GET_STATE:
        status = GetState(camera, buffer, inLength, outLength, information);
        break;
    case CAMSIM_SET_PARAMETER:
        status = SetParameter(camera, buffer, inLength, outLength);
        break;
    case CAMSIM_SEND_FRAME:
        status = SendFrame(camera, buffer, inLength, outLength);
        break;
    default:
        status = STATUS_INVALID_DEVICE_REQUEST;
        break;
    }
    if (NT_SUCCESS(status)) {
        entry->Flags = CAMSIM_LOG_SUCCEEDED;
        ++camera->Accepted[kind];
    }
    return status;
}

static void FillInfo(const CAMERA* camera, CAMSIM_INFO* info) {
    ULONG i;
    RtlZeroMemory(info, sizeof(*info));
    info->State = camera->State;
    info->WidthZeroReplies = camera->WidthZeroReplies;
    info->FrameSizeAnnounced = camera->FrameSizeAnnounced;
    info->FrameWidth = camera->FrameWidth;
    info->FrameHeight = camera->FrameHeight;
    info->HasFrame = camera->HasFrame;
    info->LastFrameWidth = camera->LastFrameWidth;
    info->LastFrameHeight = camera->LastFrameHeight;
    info->LastFrameLength = camera->LastFrameLength;
    for (i = 0; i < CAMSIM_CODE_KINDS; ++i) {
        info->Requests[i] = camera->Requests[i];
        info->Accepted[i] = camera->Accepted[i];
    }
    info->Injected = camera->Injected;
    for (i = 0; i < CAMSIM_PROTOCOL_CODES; ++i) info->PendingFaults[i] = camera->PendingFaults[i];
}

static NTSTATUS ReadLog(const CAMERA* camera, uint32_t first, void* buffer, ULONG outLength, ULONG_PTR* information) {
    CAMSIM_LOG_HEADER header;
    CAMSIM_LOG_ENTRY* entries = (CAMSIM_LOG_ENTRY*)((uint8_t*)buffer + sizeof(header));
    uint32_t oldest = camera->LogTotal > CAMSIM_LOG_CAPACITY ? camera->LogTotal - CAMSIM_LOG_CAPACITY : 0;
    uint32_t room, n;
    if (outLength < sizeof(header)) return STATUS_BUFFER_TOO_SMALL;
    if (first < oldest) first = oldest;
    if (first > camera->LogTotal) first = camera->LogTotal;
    room = (outLength - sizeof(header)) / sizeof(CAMSIM_LOG_ENTRY);
    header.Total = camera->LogTotal;
    header.First = first;
    header.Count = camera->LogTotal - first < room ? camera->LogTotal - first : room;
    header.Reserved = 0;
    for (n = 0; n < header.Count; ++n)
        RtlCopyMemory(&entries[n], &camera->Log[(first + n) % CAMSIM_LOG_CAPACITY], sizeof(entries[n]));
    RtlCopyMemory(buffer, &header, sizeof(header));
    *information = sizeof(header) + header.Count * sizeof(CAMSIM_LOG_ENTRY);
    return STATUS_SUCCESS;
}

static NTSTATUS Control(CAMERA* camera, void* buffer, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    CAMSIM_CONTROL c;
    ULONG i;
    if (inLength == sizeof(CAMSIM_STATE_REPLY) && *(const uint32_t*)buffer == CAMSIM_OP_NEXT_STATE_REPLY) {
        const CAMSIM_STATE_REPLY* next = (const CAMSIM_STATE_REPLY*)buffer;
        RtlCopyMemory(camera->NextReply, next->Reply, sizeof(camera->NextReply));
        camera->NextReplyPending = TRUE;
        return STATUS_SUCCESS;
    }
    if (inLength != sizeof(c)) return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(&c, buffer, sizeof(c));
    switch (c.Operation) {
    case CAMSIM_OP_RESET:
        if (c.Value[0]) {
            for (i = 0; i < CAMSIM_CAMERA_COUNT; ++i) ResetCamera(&g_Devices[i].Camera);
        } else {
            ResetCamera(camera);
        }
        return STATUS_SUCCESS;
    case CAMSIM_OP_SET_CURRENT_SIZE:
        camera->State.CurrentWidth = c.Value[0];
        camera->State.CurrentHeight = c.Value[1];
        return STATUS_SUCCESS;
    case CAMSIM_OP_SET_SETTINGS:
        camera->State.DefaultSizeIndex = c.Value[0];
        camera->State.DefaultFps = c.Value[1];
        camera->State.UseCustomSize = c.Value[2];
        camera->State.CustomWidth = c.Value[3];
        camera->State.CustomHeight = c.Value[4];
        ApplySizeRule(camera);
        return STATUS_SUCCESS;
    case CAMSIM_OP_FAIL_NEXT: {
        uint32_t kind = CodeKind((ULONG)c.Value[0]);
        if (kind == CAMSIM_OTHER_CODE || c.Value[2] < 0) return STATUS_INVALID_PARAMETER;
        camera->PendingFaults[kind] = (uint32_t)c.Value[2];
        if (kind == CAMSIM_SET_PARAMETER) camera->FaultParameterCode = (uint32_t)c.Value[1];
        return STATUS_SUCCESS;
    }
    case CAMSIM_OP_WIDTH_ZERO:
        camera->WidthZeroReplies = c.Value[0] != 0;
        return STATUS_SUCCESS;
    case CAMSIM_OP_GET_INFO:
        if (outLength < sizeof(CAMSIM_INFO)) return STATUS_BUFFER_TOO_SMALL;
        FillInfo(camera, (CAMSIM_INFO*)buffer);
        *information = sizeof(CAMSIM_INFO);
        return STATUS_SUCCESS;
    case CAMSIM_OP_READ_LOG:
        return ReadLog(camera, (uint32_t)c.Value[0], buffer, outLength, information);
    case CAMSIM_OP_CLEAR_LOG:
        camera->LogTotal = 0;
        return STATUS_SUCCESS;
    case CAMSIM_OP_READ_FRAME: {
        ULONG offset = (ULONG)c.Value[0];
        ULONG available;
        if (c.Value[0] < 0 || !camera->HasFrame || offset > (ULONG)camera->LastFrameLength)
            return STATUS_INVALID_PARAMETER;
        available = (ULONG)camera->LastFrameLength - offset;
        if (available > outLength) available = outLength;
        if (available) RtlCopyMemory(buffer, camera->Frame + offset, available);
        *information = available;
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_INVALID_PARAMETER;
    }
}

/* Information is the number of bytes the I/O manager copies back for a buffered request, so a
   failure reports 0. The IRP may be gone once IoCompleteRequest is called, hence the return of the
   parameter instead of the IRP's field. */
static NTSTATUS CompleteWith(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? information : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Opening needs no bookkeeping: state belongs to the camera, not to a handle, so several handles
   on one device share it. */
static NTSTATUS NTAPI DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    return CompleteWith(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    CAMERA* camera = &(*(CAMERA_DEVICE**)device->DeviceExtension)->Camera;
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    /* Every code this driver serves is METHOD_BUFFERED. For other methods the
     * system buffer is not the caller's input, so an unknown code of another
     * method is logged without its bytes and refused. */
    BOOLEAN buffered = METHOD_FROM_CTL_CODE(code) == METHOD_BUFFERED;
    void* buffer = buffered ? irp->AssociatedIrp.SystemBuffer : NULL;
    ULONG_PTR information = 0;
    NTSTATUS status;

    /* A missing buffer is fine when both lengths are 0; the handlers then see length 0 and don't
       read it. */
    if (buffered && !buffer && (inLength || outLength)) return CompleteWith(irp, STATUS_INVALID_PARAMETER, 0);
    /* The wait has no timeout and is not alertable, and it is made in kernel mode, so it returns
       with the mutex held and its result needs no test. */
    KeWaitForSingleObject(&g_Lock, Executive, KernelMode, FALSE, NULL);
    if (code == IOCTL_CAMSIM_CONTROL)
        status = Control(camera, buffer, inLength, outLength, &information);
    else
        status = ProtocolRequest(camera, code, buffer, inLength, outLength, &information);
    KeReleaseMutex(&g_Lock, FALSE);
    return CompleteWith(irp, status, information);
}

/* Undoes a full or a partial setup: slots DriverEntry didn't reach are zero and are passed over.
   Clearing the fields makes a second call do nothing. The link goes before the device, so that the
   name doesn't point at a deleted device. */
static void DeleteCameras(void) {
    ULONG i;
    for (i = 0; i < CAMSIM_CAMERA_COUNT; ++i) {
        CAMERA_DEVICE* entry = &g_Devices[i];
        if (entry->LinkName.Buffer) IoDeleteSymbolicLink(&entry->LinkName);
        if (entry->Device) IoDeleteDevice(entry->Device);
        if (entry->Camera.Frame) ExFreePoolWithTag(entry->Camera.Frame, CAMSIM_POOL_TAG);
        entry->LinkName.Buffer = NULL;
        entry->Device = NULL;
        entry->Camera.Frame = NULL;
    }
}

static void NTAPI DriverUnload(PDRIVER_OBJECT driver) {
    (void)driver;
    DeleteCameras();
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    ULONG i;
    (void)registryPath;
    KeInitializeMutex(&g_Lock, 0);
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->DriverUnload = DriverUnload;

    for (i = 0; i < CAMSIM_CAMERA_COUNT; ++i) {
        CAMERA_DEVICE* entry = &g_Devices[i];
        WCHAR deviceBuffer[32];
        UNICODE_STRING deviceName;
        NTSTATUS status;

        CopyWide(deviceBuffer, L"\\Device\\" CAMSIM_DEVICE_PREFIX);
        AppendDigit(deviceBuffer, i);
        RtlInitUnicodeString(&deviceName, deviceBuffer);
        status =
            IoCreateDevice(driver, sizeof(CAMERA_DEVICE*), &deviceName, FILE_DEVICE_VIDEO, 0, FALSE, &entry->Device);
        if (!NT_SUCCESS(status)) {
            entry->Device = NULL;
            DeleteCameras();
            return status;
        }
        *(CAMERA_DEVICE**)entry->Device->DeviceExtension = entry;
        entry->Device->Flags |= DO_BUFFERED_IO;

        CopyWide(entry->LinkBuffer, L"\\DosDevices\\" CAMSIM_DEVICE_PREFIX);
        AppendDigit(entry->LinkBuffer, i);
        RtlInitUnicodeString(&entry->LinkName, entry->LinkBuffer);
        status = IoCreateSymbolicLink(&entry->LinkName, &deviceName);
        if (!NT_SUCCESS(status)) {
            entry->LinkName.Buffer = NULL;
            DeleteCameras();
            return status;
        }
        ResetCamera(&entry->Camera);
        entry->Device->Flags &= ~DO_DEVICE_INITIALIZING;
    }
    return STATUS_SUCCESS;
}

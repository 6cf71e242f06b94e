// What the simulated camera's capture filter and its users agree on: its class
// identifier, file name and the device property-bag values that tell an
// instance which camera it stands for.
#pragma once

// {6F0A3C2E-8B1D-4E57-9C44-2D7B1E5A9F31}
#define CAMSIM_FILTER_CLSID_TEXT L"{6F0A3C2E-8B1D-4E57-9C44-2D7B1E5A9F31}"
#define CAMSIM_FILTER_DLL_NAME L"camsim_filter.dll"

// Values of a device's property bag, next to "FriendlyName" and "CLSID": the
// camera device index (VT_I4, 0 to CAMSIM_CAMERA_COUNT - 1) and the variant.
#define CAMSIM_BAG_CAMERA L"CamSimCamera"
#define CAMSIM_BAG_VARIANT L"CamSimVariant"

enum CamSimVariant {
    CAMSIM_VARIANT_NORMAL = 0,
    CAMSIM_VARIANT_NO_KSOBJECT = 1, // QueryInterface(IID_IKsObject) fails
    CAMSIM_VARIANT_DEAD_HANDLE = 2, // the handle is not a camera's: every request on it fails
    CAMSIM_VARIANT_UNBINDABLE = 3,  // Load fails as if the device were gone, so binding fails
};

// Exported by the filter DLL: filters alive in this process and the references
// held on them in total.
typedef void(__stdcall* PFN_CAMSIM_FILTER_COUNTS)(long* pLive, long* pReferences);
#define CAMSIM_FILTER_COUNTS_EXPORT "CamSimFilterCounts"

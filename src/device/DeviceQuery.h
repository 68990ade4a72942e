#pragma once
// The device presence query: one complete conversation with the device manager per call.
#include "SKDeviceManager.h"
#include "common/Result.h"
#include "internal/SKComOwners.h"

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>

// The number of elements of dimension 1 of a names array with at least one dimension, as the
// array describes it (bounds read through SafeArrayGetUBound wrap for a list beyond LONG_MAX).
ULONG NameCount(const SAFEARRAY& names);

// Whether the cells of a locked names array from 0 to NameCount - 1 are the names of dimension 1
// (the other dimensions at their lower bounds): elements that are BSTRs, and no other dimension
// empty (no cell at all then).
bool HoldsNameCells(const SAFEARRAY& names);

// The cell of a locked names array that holds the element with index 0 of dimension 1 (the other
// dimensions at their lower bounds), or -1 when there is no such name: index 0 outside dimension
// 1, another dimension empty (no cell at all), or elements that are not BSTRs.
LONGLONG FirstNameCell(const SAFEARRAY& names);

// The device a query asks for, as the host named it: 8-bit text (SKControlInit), converted to
// UTF-16 at each query in the ANSI code page of the calling thread's locale, or UTF-16
// (SKControlInitW), handed to the device manager as it stands. Empty: the device at index 0 of the
// manager's list.
struct DeviceRequest {
    DeviceRequest() = default;
    explicit DeviceRequest(const char* ansiName) : ansi(ansiName ? ansiName : "") {}
    explicit DeviceRequest(const wchar_t* wideName) : wide(wideName ? wideName : L""), isWide(true) {}

    bool empty() const { return isWide ? wide.empty() : ansi.empty(); }

    std::string ansi;
    std::wstring wide;
    bool isWide = false;
};

// The steps of the query, in its order; each failure is the one the query reports.

// Creates the device manager in-process on the calling thread's COM.
sk::Result CreateDeviceManager(sk::ComPtr<IDeviceManager>& manager);

// The manager's list of names as a query holds it: the VARIANT that GetDeviceNames filled and a
// locked copy of its array, which alone is read, so the manager's own array stays as handed out.
// Declared in the order of their making: leaving the scope unlocks and destroys the copy, then
// clears the names.
struct DeviceNameList {
    sk::UniqueVariant names;
    sk::UniqueSafeArray copy;
    std::optional<sk::SafeArrayLockGuard> lock;
    LONG lower = 0;  // of dimension 1
    ULONG count = 0;  // NameCount
};

// GetDeviceNames, and a VARIANT of exactly VT_ARRAY|VT_BSTR.
sk::Result FetchDeviceNames(IDeviceManager& manager, DeviceNameList& list);
// The locked copy of a fetched list, and the bounds of its dimension 1.
sk::Result LockDeviceNames(DeviceNameList& list);
// GetDevice for the device the host named, by `name`, the UTF-16 name made for the manager (a
// failure names the device by it).
sk::Result GetNamedDevice(IDeviceManager& manager, const DeviceRequest& device, sk::UniqueBstr& name,
                          sk::ComPtr<IUnknown>& deviceObject);
// GetDevice for the name at index 0 of a locked list, handed over as it stands in the copy.
sk::Result GetIndexZeroDevice(IDeviceManager& manager, const DeviceNameList& list, sk::ComPtr<IUnknown>& deviceObject);
// QueryInterface for IDeviceState, then get_Active into value (VARIANT_FALSE when the manager
// reports success without writing it).
sk::Result ReadDeviceState(IUnknown& deviceObject, sk::ComPtr<IDeviceState>& state, VARIANT_BOOL& value);

// Asks the device manager whether the device is active: by name when `device` is not empty,
// otherwise the device at index 0 of the manager's list. A failure names the step that gave no
// answer (active is then left alone), and the device by the UTF-16 name the manager was asked
// for. The calling thread must have initialised COM; this never does.
sk::Result QueryDeviceActive(const DeviceRequest& device, bool& active);

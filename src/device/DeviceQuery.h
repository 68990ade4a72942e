#pragma once
// The device presence query: one complete conversation with the device manager per call.
#include "common/Result.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

// The number of elements of dimension 1 of a names array with at least one dimension, as the
// array describes it (bounds read through SafeArrayGetUBound wrap for a list beyond LONG_MAX).
ULONG NameCount(const SAFEARRAY& names);

// The cell of a locked names array that holds the element with index 0 of dimension 1 (the other
// dimensions at their lower bounds), or -1 when there is no such name: index 0 outside dimension
// 1, another dimension empty (no cell at all), or elements that are not BSTRs.
LONGLONG FirstNameCell(const SAFEARRAY& names);

// The device a query asks for, as the host named it: 8-bit text (SKControlInit), converted to
// UTF-16 at each query in the ANSI code page of the calling thread's locale, or UTF-16
// (SKControlInitW), handed to the device manager as it stands. Empty: the first listed device.
struct DeviceRequest {
    DeviceRequest() = default;
    explicit DeviceRequest(const char* ansiName) : ansi(ansiName ? ansiName : "") {}
    explicit DeviceRequest(const wchar_t* wideName) : wide(wideName ? wideName : L""), isWide(true) {}

    bool empty() const { return isWide ? wide.empty() : ansi.empty(); }

    std::string ansi;
    std::wstring wide;
    bool isWide = false;
};

// Asks the device manager whether the device is active: by name when `device` is not empty,
// otherwise the device at index 0 of the manager's list. A failure names the step that gave no
// answer (active is then left alone), and the device by the UTF-16 name the manager was asked
// for. The calling thread must have initialised COM; this never does.
sk::Result QueryDeviceActive(const DeviceRequest& device, bool& active);

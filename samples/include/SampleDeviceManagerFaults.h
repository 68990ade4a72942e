#pragma once
// The faults the sample device manager (DeviceManager.dll) can be told to have, as a table, for
// its own parser and for a checker that names an unknown one without a list of its own. It reads
// DEVICE_MANAGER_FAULT from the environment when it loads; for a value it does not know, its
// class object refuses to create the device manager with DEVICE_MANAGER_UNKNOWN_FAULT_RESULT and
// the log (DEVICE_MANAGER_LOG) says why. Header only, C++17.
#include "SampleNames.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace sample {

// What IClassFactory::CreateInstance returns while DEVICE_MANAGER_FAULT names no known fault:
// HRESULT_FROM_WIN32(ERROR_BAD_ENVIRONMENT), "the environment is incorrect".
inline constexpr HRESULT DEVICE_MANAGER_UNKNOWN_FAULT_RESULT = HRESULT(0x8007000AL);

// DEVICE_MANAGER_FAULT: X(Id, "name", "what the device manager then does").
#define DEVICE_MANAGER_FAULTS(X)                                                                       \
    X(None, "none", "no fault: the built-in list of three devices, every step succeeding (as unset)")  \
    X(NamesFail, "names-fail", "GetDeviceNames fails with E_FAIL")                                     \
    X(VariantArray, "variant-array", "GetDeviceNames gives VT_ARRAY|VT_VARIANT, each element a VT_BSTR") \
    X(LoneBstr, "lone-bstr", "GetDeviceNames gives one VT_BSTR, the first name")                       \
    X(ByrefArray, "byref-array", "GetDeviceNames gives VT_BYREF|VT_ARRAY|VT_BSTR, pointing at its own array") \
    X(NullArray, "null-array", "GetDeviceNames gives VT_ARRAY|VT_BSTR with a null array")              \
    X(LowerBound1, "lower-bound-1", "the names array starts at index 1")                              \
    X(LowerBoundMinus1, "lower-bound-minus-1", "the names array starts at index -1")                  \
    X(EmptyList, "empty-list", "no devices at all")                                                    \
    X(NullName, "null-name", "the second name of the list is a null BSTR")                            \
    X(GetDeviceFails, "get-device-fails", "GetDevice fails with E_FAIL")                               \
    X(QueryStateFails, "query-state-fails", "a device answers QueryInterface for IDeviceState with E_NOINTERFACE") \
    X(GetActiveFails, "get-active-fails", "get_Active fails with E_FAIL")                              \
    X(ActiveOne, "active-one", "every device is active, as 1 rather than VARIANT_TRUE")                \
    X(LeakReference, "leak-reference", "GetDevice hands out a device with one reference too many")     \
    X(LeakMemory, "leak-memory", "each GetDeviceNames call leaks 64 KiB")                              \
    X(CyrillicName, "cyrillic-name", "no fault, but the second device (inactive) is named Garnitura in Cyrillic letters, which no Western code page holds")

// The second device's name under cyrillic-name: "Garnitura" (a headset) in Cyrillic.
inline constexpr wchar_t CYRILLIC_DEVICE_NAME[] = L"\x0413\x0430\x0440\x043D\x0438\x0442\x0443\x0440\x0430";

#define SAMPLE_FAULT_ID(id, name, meaning) id,
enum class DeviceManagerFault { DEVICE_MANAGER_FAULTS(SAMPLE_FAULT_ID) };
#undef SAMPLE_FAULT_ID

struct DeviceManagerFaultRow {
    DeviceManagerFault fault;
    std::string_view name;
    std::string_view meaning;
};
inline constexpr DeviceManagerFaultRow DEVICE_MANAGER_FAULT_ROWS[] = {
#define SAMPLE_FAULT_ROW(id, name, meaning) {DeviceManagerFault::id, name, meaning},
    DEVICE_MANAGER_FAULTS(SAMPLE_FAULT_ROW)
#undef SAMPLE_FAULT_ROW
};

// The fault named `name` (empty: none); false when the device manager does not know it.
inline bool ParseDeviceManagerFault(std::string_view name, DeviceManagerFault& fault)
{
    if (name.empty()) {
        fault = DeviceManagerFault::None;
        return true;
    }
    const DeviceManagerFaultRow* row = FindByName(DEVICE_MANAGER_FAULT_ROWS, name);
    if (row != nullptr)
        fault = row->fault;
    return row != nullptr;
}

// "" when the sample device manager knows the value, else the line its log gives.
inline std::string DeviceManagerFaultProblem(std::string_view name)
{
    DeviceManagerFault fault = DeviceManagerFault::None;
    if (ParseDeviceManagerFault(name, fault))
        return std::string();
    return "DEVICE_MANAGER_FAULT \"" + std::string(name) + "\" is not a fault of the sample device manager (known: " +
           KnownNames(DEVICE_MANAGER_FAULT_ROWS) + ")";
}

}  // namespace sample

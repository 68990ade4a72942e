#pragma once
// Steering and counters of the sample device manager, for a program that has loaded
// DeviceManager.dll by the same path that its COM registration names: both then share one copy of
// the server's state. Exported with plain names (cdecl).
//
// A program that cannot call the exports (a checker in its own process) steers it through the
// environment, read when the DLL loads: DEVICE_MANAGER_FAULT selects one fault of
// SampleDeviceManagerFaults.h (none, the default, is the built-in list); a name it does not know
// makes its class object refuse to create the device manager, and DEVICE_MANAGER_LOG=<file> gets
// a line saying why.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#define DEVICE_MANAGER_MAX_DEVICES 8
#define DEVICE_MANAGER_MAX_NAME 64
#define DEVICE_MANAGER_MAX_DIMENSIONS 3

// How GetDeviceNames hands out the list.
enum DeviceNamesShape {
    NAMES_BSTR_ARRAY = 0,        // VT_ARRAY | VT_BSTR, the contract's form
    NAMES_VARIANT_ARRAY = 1,     // VT_ARRAY | VT_VARIANT, each element a VT_BSTR
    NAMES_LONE_BSTR = 2,         // VT_BSTR holding the first name
    NAMES_BYREF_BSTR_ARRAY = 3,  // VT_BYREF | VT_ARRAY | VT_BSTR pointing at an array the manager keeps
    NAMES_NULL_BSTR_ARRAY = 4,   // VT_ARRAY | VT_BSTR with a null array pointer
    NAMES_CUSTOM = 5,            // laid out by the custom... fields of the configuration
};

struct SampleDevice {
    wchar_t name[DEVICE_MANAGER_MAX_NAME];
    short active;  // the VARIANT_BOOL that get_Active reports, taken as it stands
    LONG signalStrength;
    LONG batteryLevel;  // -1: no battery
};

struct DeviceManagerConfig {
    LONG deviceCount;
    SampleDevice devices[DEVICE_MANAGER_MAX_DEVICES];
    LONG namesShape;  // a DeviceNamesShape
    LONG lowerBound;  // lower bound of dimension 1 of the names array
    // Results of the steps; a failure code makes the call fail with it, S_FALSE makes it succeed
    // with S_FALSE. S_OK is the normal behaviour.
    HRESULT getDeviceNamesResult;
    HRESULT getDeviceResult;
    HRESULT queryStateResult;  // QueryInterface for IID_IDeviceState on a device object
    HRESULT getActiveResult;
    BOOL setDeviceOnFailure;    // a failing GetDevice still hands out a device reference
    BOOL setStateOnFailure;     // a failing QueryInterface still hands out a state reference
    BOOL activeLeftUnwritten;   // get_Active succeeds without writing its out value
    BOOL namesSetOnFailure;       // a failing GetDeviceNames still fills the VARIANT
    BOOL deviceLeftNullOnSuccess; // a succeeding GetDevice hands out no device
    BOOL stateLeftNullOnSuccess;  // a succeeding QueryInterface for IID_IDeviceState hands out nothing
    // NAMES_CUSTOM: the VARIANT's type, any combination of VT_ARRAY and VT_BYREF with a base type.
    // With VT_ARRAY it holds an array of customElementType (none for base VT_EMPTY), with VT_BYREF
    // it points at storage the manager keeps; otherwise a VT_BSTR holds the first name, a VT_I4 0.
    VARTYPE customVariantType;
    VARTYPE customElementType;  // VT_BSTR, VT_VARIANT (each a VT_BSTR) or VT_I4 (the cell's number)
    LONG customDimensions;      // 0 to DEVICE_MANAGER_MAX_DIMENSIONS
    SAFEARRAYBOUND customBounds[DEVICE_MANAGER_MAX_DIMENSIONS];  // dimension 1 first
    BOOL customNullArray;       // the array pointer is null
    // Cell k of the array (in memory order, dimension 1 the fastest) names device k modulo the
    // device count; bit k set gives it a null BSTR instead.
    ULONG customNullNames;
    BOOL extraDeviceReference;  // GetDevice hands out a device with one reference too many
    LONG namesLeakBytes;        // each GetDeviceNames call leaks a block of this many bytes
};

struct DeviceManagerStats {
    LONG liveReferences;  // references held on managers, devices and class factories right now
    LONG liveObjects;
    LONG managersCreated;
    LONG getDeviceNamesCalls;
    LONG getDeviceCalls;
    LONG queryStateCalls;
    LONG getActiveCalls;
    BOOL lastNameWasNull;  // GetDevice received a null BSTR
    UINT lastNameLength;   // SysStringLen of the name GetDevice received last
    wchar_t lastName[DEVICE_MANAGER_MAX_NAME];  // its first characters, zero-terminated
    LONG lastReserved;     // the second argument of that call
};

#ifdef __cplusplus
extern "C" {
#endif
// The built-in list: "Wireless Headset" (active), "Wireless Mouse" (not active),
// "Wireless Keypad" (active), lower bound 0, every step succeeding.
void __cdecl DeviceManagerDefaultConfig(struct DeviceManagerConfig* config);
void __cdecl DeviceManagerConfigure(const struct DeviceManagerConfig* config);
// Changes a configuration by one named fault of SampleDeviceManagerFaults.h. Returns 0 for an
// unknown name (the configuration is left as it was).
int __cdecl DeviceManagerApplyFault(struct DeviceManagerConfig* config, const char* fault);
// Zeroes the call counters (live references and objects are counted on).
void __cdecl DeviceManagerResetStats(void);
void __cdecl DeviceManagerGetStats(struct DeviceManagerStats* stats);
#ifdef __cplusplus
}
#endif

typedef void(__cdecl* DeviceManagerDefaultConfigFn)(struct DeviceManagerConfig*);
typedef void(__cdecl* DeviceManagerConfigureFn)(const struct DeviceManagerConfig*);
typedef int(__cdecl* DeviceManagerApplyFaultFn)(struct DeviceManagerConfig*, const char*);
typedef void(__cdecl* DeviceManagerResetStatsFn)(void);
typedef void(__cdecl* DeviceManagerGetStatsFn)(struct DeviceManagerStats*);

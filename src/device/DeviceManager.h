#pragma once
// The device manager's COM contract: its class id, its two interfaces and their table positions.
// The library calls IDeviceManager::GetDeviceNames (position 8) and GetDevice (9) and
// IDeviceState::get_Active (7); the other methods belong to the device manager's own design and
// are what any replacement of it offers besides.
#include <objbase.h>
#include <oleauto.h>

// {D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}
inline constexpr CLSID CLSID_DeviceManager = {
    0xD70F1166, 0xD253, 0x4D7C, {0xA6, 0xA7, 0xCF, 0x42, 0x45, 0xA7, 0xC6, 0xB3}};
// {F0E57EFA-8F08-4AA5-992D-FECA39B8FF71}
inline constexpr IID IID_IDeviceManager = {
    0xF0E57EFA, 0x8F08, 0x4AA5, {0x99, 0x2D, 0xFE, 0xCA, 0x39, 0xB8, 0xFF, 0x71}};
// {06698A8E-28CA-4ACF-820F-17165CC27616}
inline constexpr IID IID_IDeviceState = {
    0x06698A8E, 0x28CA, 0x4ACF, {0x82, 0x0F, 0x17, 0x16, 0x5C, 0xC2, 0x76, 0x16}};

// Table positions 0 to 2 are IUnknown's QueryInterface, AddRef and Release.
struct IDeviceManager : public IUnknown {
    // 3: the number of devices the manager knows.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(LONG* pCount) = 0;
    // 4: the name of the device at `index` (0-based, in the order of GetDeviceNames); the caller
    // frees it with SysFreeString. E_INVALIDARG for an index outside the list.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceName(LONG index, BSTR* pName) = 0;
    // 5: the 0-based index of the device called `name`; S_FALSE and -1 when there is none.
    virtual HRESULT STDMETHODCALLTYPE FindDevice(BSTR name, LONG* pIndex) = 0;
    // 6: the device object of the device at `index`, one reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceAt(LONG index, IUnknown** ppDevice) = 0;
    // 7: looks for devices afresh; later calls see the new list.
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    // 8: all device names as a VARIANT of type VT_ARRAY | VT_BSTR, one name per element of
    // dimension 1. The caller prepares the VARIANT with VariantInit and clears it afterwards.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceNames(VARIANT* pNames) = 0;
    // 9: the device object of the device called `name` (owned by the caller); `reserved` is 0.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(BSTR name, LONG reserved, IUnknown** ppDevice) = 0;
};

// Reached through QueryInterface on a device object.
struct IDeviceState : public IUnknown {
    // 3: the device's name; the caller frees it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
    // 4: radio signal strength in percent, 0 to 100.
    virtual HRESULT STDMETHODCALLTYPE get_SignalStrength(LONG* pPercent) = 0;
    // 5: battery charge in percent, 0 to 100; S_FALSE and -1 for a device without a battery.
    virtual HRESULT STDMETHODCALLTYPE get_BatteryLevel(LONG* pPercent) = 0;
    // 6: VARIANT_TRUE while the device is paired with this computer.
    virtual HRESULT STDMETHODCALLTYPE get_Paired(VARIANT_BOOL* pPaired) = 0;
    // 7: VARIANT_TRUE (-1) while the device is active; any other value means not active.
    virtual HRESULT STDMETHODCALLTYPE get_Active(VARIANT_BOOL* pActive) = 0;
};

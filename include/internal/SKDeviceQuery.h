#pragma once
// The device query exactly as SKControl.dll makes it, step by step, for the project's own tools:
// the same calls, checks and owners, each failure as the library reports it. Project-internal:
// not installed.
#include "SKDeviceManager.h"
#include "internal/SKComOwners.h"

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

namespace skdevice {

// A step's failure as SKControlGetLastFailureW would report it; cause 0: the step succeeded.
struct StepFailure {
    int cause = 0;
    unsigned systemCode = 0;
    const char* failedCall = nullptr;  // the call that failed, when the library names one
    std::wstring text;                 // the library's description

    bool failed() const { return cause != 0; }
};

// Creates the device manager as the library does: in-process, on the calling thread's COM.
StepFailure CreateManager(sk::ComPtr<IDeviceManager>& manager);

// One name of the list's dimension 1 (the other dimensions at their lower bounds).
struct ListedName {
    LONG index = 0;
    bool null = false;  // a null BSTR: no name to ask for
    std::wstring text;
};

// The manager's list of names as the library holds it during a query.
class NameList {
public:
    NameList();
    ~NameList();
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;

    // GetDeviceNames, and a VARIANT of exactly VT_ARRAY|VT_BSTR.
    StepFailure Fetch(IDeviceManager& manager);
    // After Fetch: the locked copy that the library reads, and the bounds of dimension 1.
    StepFailure Lock();

    // The VARIANT's type, after Fetch.
    VARTYPE type() const;
    // After Lock: the number of dimensions, the lower bound and the count of dimension 1.
    UINT dimensions() const;
    LONG lower() const;
    ULONG count() const;
    // After Lock: the names of dimension 1, in index order; none when its elements are no BSTRs.
    std::vector<ListedName> Names() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// GetDevice for `name`, as the library asks for a device that the host named in UTF-16.
StepFailure GetDevice(IDeviceManager& manager, const std::wstring& name, sk::ComPtr<IUnknown>& device);

// How the library reads get_Active's answer: VARIANT_TRUE alone is active, any other value is not.
constexpr bool ReadsAsActive(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

// QueryInterface for IDeviceState and get_Active, the state released before it returns; `value`
// is what get_Active wrote (VARIANT_FALSE when it wrote nothing), read by ReadsAsActive.
StepFailure ReadState(IUnknown& device, VARIANT_BOOL& value);

// The whole query as SKControlIsDeviceActive makes it: for `name` (UTF-16), or for the device at
// index 0 when it is empty.
StepFailure QueryDeviceActive(const std::wstring& name, bool& active);

}  // namespace skdevice

// The device query's steps for the project's tools: the library's own steps, each failure
// described as SKControlGetLastFailureW describes it. A view from above the rooms, as the exports
// are: the device room itself knows nothing of failure texts.
#include "internal/SKDeviceQuery.h"

#include "device/DeviceQuery.h"
#include "common/FailureText.h"

#include <iterator>

namespace skdevice {

namespace {

StepFailure Reported(const sk::Result& result)
{
    StepFailure failure;
    if (result)
        return failure;
    failure.cause = int(result.cause());
    failure.systemCode = result.systemCode();
    failure.failedCall = result.failedCall();
    wchar_t text[1024];
    failure.text.assign(text, DescribeFailure(result, text, std::size(text)));
    return failure;
}

}  // namespace

StepFailure CreateManager(sk::ComPtr<IDeviceManager>& manager) { return Reported(CreateDeviceManager(manager)); }

struct NameList::State {
    DeviceNameList list;
};

NameList::NameList() : m_state(std::make_unique<State>()) {}
NameList::~NameList() = default;

StepFailure NameList::Fetch(IDeviceManager& manager) { return Reported(FetchDeviceNames(manager, m_state->list)); }
StepFailure NameList::Lock() { return Reported(LockDeviceNames(m_state->list)); }

VARTYPE NameList::type() const { return m_state->list.names.get()->vt; }
UINT NameList::dimensions() const { return m_state->list.copy ? m_state->list.copy.get()->cDims : 0; }
LONG NameList::lower() const { return m_state->list.lower; }
ULONG NameList::count() const { return m_state->list.count; }

std::vector<ListedName> NameList::Names() const
{
    std::vector<ListedName> names;
    const SAFEARRAY* array = m_state->list.copy.get();
    if (array == nullptr || !HoldsNameCells(*array))
        return names;
    const BSTR* cells = static_cast<const BSTR*>(array->pvData);
    for (ULONG cell = 0; cell < m_state->list.count; ++cell) {
        ListedName name;
        name.index = LONG(m_state->list.lower + LONGLONG(cell));
        name.null = cells[cell] == nullptr;
        if (!name.null)
            name.text.assign(cells[cell], ::SysStringLen(cells[cell]));
        names.push_back(std::move(name));
    }
    return names;
}

StepFailure GetDevice(IDeviceManager& manager, const std::wstring& name, sk::ComPtr<IUnknown>& device)
{
    sk::UniqueBstr asked;
    return Reported(GetNamedDevice(manager, DeviceRequest(name.c_str()), asked, device));
}

StepFailure ReadState(IUnknown& device, VARIANT_BOOL& value)
{
    sk::ComPtr<IDeviceState> state;
    return Reported(ReadDeviceState(device, state, value));
}

StepFailure QueryDeviceActive(const std::wstring& name, bool& active)
{
    return Reported(::QueryDeviceActive(DeviceRequest(name.c_str()), active));
}

}  // namespace skdevice

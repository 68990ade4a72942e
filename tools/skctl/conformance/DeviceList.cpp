// The device manager's list as the library reads it, each device with its state.
#include "Conformance.h"

#include "Text.h"

#include "internal/SKDeviceQuery.h"

namespace skctl {

namespace {

void Take(const skdevice::StepFailure& failure, skcontrol::LastFailure& why)
{
    why = {failure.cause, failure.systemCode, Utf8FromWide(failure.text)};
}

}  // namespace

bool ListDevices(std::vector<ListedDevice>& devices, skcontrol::LastFailure& why, bool withStates)
{
    sk::ComPtr<IDeviceManager> manager;
    skdevice::StepFailure failure = skdevice::CreateManager(manager);
    if (failure.failed()) {
        Take(failure, why);
        return false;
    }
    skdevice::NameList list;
    if ((failure = list.Fetch(*manager.get())).failed() || (failure = list.Lock()).failed()) {
        Take(failure, why);
        return false;
    }
    for (const skdevice::ListedName& name : list.Names()) {
        if (name.null)
            continue;
        ListedDevice listed;
        listed.name = Utf8FromWide(name.text);
        listed.index = name.index;
        sk::ComPtr<IUnknown> device;
        VARIANT_BOOL value = VARIANT_FALSE;
        if (withStates && !skdevice::GetDevice(*manager.get(), name.text, device).failed() &&
            !skdevice::ReadState(*device.get(), value).failed())
            listed.active = value == VARIANT_TRUE ? 1 : 0;
        devices.push_back(listed);
    }
    return true;
}

}  // namespace skctl

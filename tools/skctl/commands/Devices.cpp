// devices: the device manager's list, each device with its state, the one that a host naming no
// device gets (index 0) marked.
#include "CommandFunctions.h"
#include "Session.h"
#include "conformance/Conformance.h"

#include <algorithm>

namespace skctl::commands {

// cppcheck-suppress constParameter ; the command table gives every command the same signature
void Devices(Session&, Answer& a, const Args&)
{
    std::vector<ListedDevice> devices;
    Failure why;
    why.known = !ListDevices(devices, why.last);
    std::string items;
    a.text = why.known ? "" : std::to_string(devices.size()) + " listed";
    const bool indexZero =
        std::any_of(devices.begin(), devices.end(), [](const ListedDevice& device) { return device.index == 0; });
    if (!why.known && !devices.empty() && !indexZero)
        a.text += "; none at index 0, so a host that names no device gets DEVICE_LIST_EMPTY";
    for (const ListedDevice& device : devices) {
        const char* state = device.active < 0 ? "no answer" : device.active ? "active" : "inactive";
        a.text += "\n  " + device.name + ": " + state;
        if (device.index == 0)
            a.text += " (index 0: the device of a host that names none)";
        JsonObject item;
        item.Text("name", device.name).Int("index", device.index);
        if (device.active < 0)
            item.Null("active");
        else
            item.Bool("active", device.active != 0);
        item.Bool("default", device.index == 0);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("devices", "[" + items + "]");
    if (why.known)
        FailWith(a, why, "");
}

}  // namespace skctl::commands

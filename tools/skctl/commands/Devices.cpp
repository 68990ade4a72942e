// devices: the device manager's list, each device with its state.
#include "Session.h"
#include "conformance/Conformance.h"

namespace skctl::commands {

void Devices(Session& session, Answer& a, const Args&)
{
    std::vector<ListedDevice> devices;
    Failure why;
    // ListDevices returns true on success, so `known` doubles here as the mark of a failed
    // listing.
    why.known = !ListDevices(devices, why.last);
    std::string items;
    a.text = why.known ? "" : std::to_string(devices.size()) + " listed";
    for (const ListedDevice& device : devices) {
        // `active` has three states: below 0 for no answer, 0 for inactive, above 0 for active.
        // The JSON below keeps them apart as null, false and true.
        const char* state = device.active < 0 ? "no answer" : device.active ? "active" : "inactive";
        a.text += "\n  " + device.name + ": " + state;
        JsonObject item;
        item.Text("name", device.name);
        if (device.active < 0)
            item.Null("active");
        else
            item.Bool("active", device.active != 0);
        items += (items.empty() ? "" : ",") + item.str();
    }
    // Written on failure too, so "devices" is there in either case.
    a.fields.Raw("devices", "[" + items + "]");
    if (why.known)
        session.FailWith(a, why, "");
}

}  // namespace skctl::commands

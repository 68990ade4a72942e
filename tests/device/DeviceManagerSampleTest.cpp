// The sample device manager as a COM server: registration through regsvr32, the table positions
// of the contract called by number, its own methods, and its unload rule.
#include "SKDeviceManager.h"
#include "support/ComApartment.h"
#include "SampleDeviceManager.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <string>

using sktest::ComApartment;
using sktest::FromAnsi;
using sktest::Registration;
using sktest::SampleDeviceManager;
using sktest::ScratchFolder;
using sktest::ToAnsi;

namespace {

// The test's own references and strings, released when they go out of scope (the library's
// owners are its own business).
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    // A copy would hold the same pointer without a reference of its own, and the interface would
    // be released twice.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Whatever is held is released first, so an object already in use can be passed as an out
    // parameter again.
    Interface** put() { reset(); return &m_p; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Clearing the pointer keeps the destructor from releasing it a second time. The unload test
    // calls this directly to give up its factory before asking again.
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }

private:
    Interface* m_p = nullptr;
};

// Owns one string. SysFreeString accepts null, so an empty object needs no check.
class Bstr {
public:
    Bstr() = default;
    // Takes over the string, so the caller must not free what it passed in.
    explicit Bstr(BSTR s) : m_s(s) {}
    ~Bstr() { SysFreeString(m_s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return m_s; }
    // The old string is freed and the pointer set to null before the call, so a method that fails
    // without writing leaves null and not a freed string.
    BSTR* put()
    {
        SysFreeString(m_s);
        m_s = nullptr;
        return &m_s;
    }

private:
    BSTR m_s = nullptr;
};

// Calls table position `position` of a COM object, whatever the declarations say.
template <class... Args>
HRESULT CallAt(void* object, int position, Args... args)
{
    using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
    // A COM object begins with the pointer to its method table. Positions 0 to 2 are those of
    // IUnknown, so an interface derived directly from it starts its own methods at 3.
    void** table = *static_cast<void***>(object);
    // The signature is deduced from the arguments, so callers must pass the types the method
    // really takes, such as LONG(0) for a LONG.
    return reinterpret_cast<Method>(table[position])(object, args...);
}

// The text keeps its braces, as the registry key needs them. It has 38 characters and a
// terminator, which fit in 40, and all of them are ASCII, so the conversion loses nothing.
std::string ClsidText()
{
    wchar_t wide[40] = {};
    StringFromGUID2(CLSID_DeviceManager, wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    return text;
}

// The registered server path in this process's (32-bit) view, or "" when there is none.
std::wstring WideRegisteredServerPath()
{
    const std::wstring path = L"CLSID\\" + FromAnsi(ClsidText()) + L"\\InprocServer32";
    wchar_t value[MAX_PATH] = {};
    // The size leaves out the last element, which stays zero. A path too long for the rest makes
    // the call fail and reads as no registration.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    // The null value name asks for the key's default value, which is where COM looks up the path
    // of an in-process server.
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

std::string RegisteredServerPath() { return ToAnsi(WideRegisteredServerPath()); }

// Runs the system's regsvr32 (the 32-bit one, for this 32-bit process) silently on `server`; its
// exit code.
DWORD RunRegsvr32(const std::wstring& arguments, const std::wstring& server)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(system) + L"\\regsvr32.exe\" /s " + arguments + L" \"" + server + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!sktest::LaunchAllowingWineRefusals(command, [&] {
            return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
        }))
        return DWORD(-1);
    DWORD code = DWORD(-2);
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The same for the sample in the bin folder.
DWORD RunRegsvr32(const std::string& arguments)
{
    return RunRegsvr32(FromAnsi(arguments), FromAnsi(SampleDeviceManager::Path()));
}

// Windows paths ignore case, but this compares text only, so a short and a long form of the same
// path would count as different.
bool SamePath(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

class SampleServerTest : public ::testing::Test {
protected:
    // Declared before the manager, so the apartment is set up first and torn down last.
    ComApartment com;
    SampleDeviceManager manager;
    void SetUp() override
    {
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded() && manager.registered()) << SampleDeviceManager::Path();
    }
};

}  // namespace

TEST(SampleRegistrationTest, Regsvr32RegistersAndUnregisters)
{
    ComApartment com;
    ASSERT_TRUE(com.ok());
    SampleDeviceManager manager(Registration::Unregistered);  // for its counters; regsvr32 registers it
    ASSERT_TRUE(manager.loaded());
    // Starting without a registration makes the later path and instance the work of regsvr32 and
    // not of an earlier one.
    ASSERT_EQ(RegisteredServerPath(), "");
    ASSERT_EQ(RunRegsvr32(""), 0u);
    EXPECT_TRUE(SamePath(RegisteredServerPath(), SampleDeviceManager::Path())) << RegisteredServerPath();
    {
        // The inner scope releases the instance before the server is unregistered.
        ComRef<IDeviceManager> created;
        EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IDeviceManager, created.put_void()));
        EXPECT_EQ(manager.Stats().managersCreated, 1);  // the instance lives in the DLL this test loaded
    }
    ASSERT_EQ(RunRegsvr32("/u"), 0u);
    EXPECT_EQ(RegisteredServerPath(), "");
    // After the unregistration, COM has to report the class as unknown, even though the DLL is
    // still loaded in this process.
    ComRef<IDeviceManager> refused;
    EXPECT_EQ(CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                               refused.put_void()),
              REGDB_E_CLASSNOTREG);
}

TEST(SampleRegistrationTest, Regsvr32RegistersFromAFolderOfAnyName)
{
    // Korean and Cyrillic letters and a fullwidth x: no ANSI code page holds them all, and best fit
    // would turn the x into the plain letter.
    ScratchFolder scratch(L"device-manager-");
    const std::wstring folder = scratch.Folder(L"Тест 한글 ｘ");
    // The folder name already ends in a separator, so the file name is simply appended.
    const std::wstring copy = folder + L"DeviceManager.dll";
    ASSERT_TRUE(scratch.Copy(L"DeviceManager.dll", folder, L"DeviceManager.dll"));
    // The copy registers under the same class id as the sample in the bin folder, so its
    // registration replaces an existing one. The old path is kept here to put that one back.
    const std::wstring before = WideRegisteredServerPath();
    {
        ComApartment com;
        ASSERT_TRUE(com.ok());
        // The copy has a path of its own, so it loads as a separate module with its own counters,
        // apart from those of the sample in the bin folder.
        HMODULE server = LoadLibraryW(copy.c_str());  // for its counters: COM's instance lives in it
        ASSERT_NE(server, nullptr);
        DeviceManagerGetStatsFn getStats = nullptr;
        ASSERT_TRUE(sktest::ResolveExport(server, "DeviceManagerGetStats", getStats));

        ASSERT_EQ(RunRegsvr32(L"", copy), 0u);
        // The comparison stays in wide characters, since converting to ANSI would lose some of the
        // letters. Only the failure message is converted.
        EXPECT_EQ(_wcsicmp(WideRegisteredServerPath().c_str(), copy.c_str()), 0) << ToAnsi(WideRegisteredServerPath());
        {
            ComRef<IDeviceManager> created;
            EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                                      IID_IDeviceManager, created.put_void()));
            DeviceManagerStats stats{};
            getStats(&stats);
            EXPECT_EQ(stats.managersCreated, 1) << "COM created the instance in the copy";
        }
        EXPECT_EQ(RunRegsvr32(L"/u", copy), 0u);
        // Unregistering the copy removes the shared class entry, so an earlier server has to be
        // registered again. With none at the start, there is nothing to restore.
        if (!before.empty()) {
            EXPECT_EQ(RunRegsvr32(L"", before), 0u) << "the registration found at the start is restored";
        }
        EXPECT_EQ(WideRegisteredServerPath(), before);
        // By now the inner scope has released the instance, so no object of the copy is still in
        // use here.
        FreeLibrary(server);
    }
}

TEST_F(SampleServerTest, ContractPositionsAnswerWhenCalledByNumber)
{
    void* managerObject = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager, &managerObject));

    VARIANT names;
    // An out VARIANT has to be initialised, because its type field would otherwise hold whatever
    // was on the stack.
    VariantInit(&names);
    ASSERT_HRESULT_SUCCEEDED(CallAt(managerObject, 8, &names));  // GetDeviceNames
    ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
    // Neither preset is an expected bound, so a bound that was not written fails the checks below.
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(names.parray, 1, &lower);
    SafeArrayGetUBound(names.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    // This is borrowed from the array and not a copy. It stays valid only until VariantClear, so
    // GetDevice has to be called before that.
    BSTR second = static_cast<BSTR*>(names.parray->pvData)[1];
    EXPECT_STREQ(second, L"Wireless Mouse");

    void* device = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CallAt(managerObject, 9, second, LONG(0), &device));  // GetDevice
    ASSERT_NE(device, nullptr);
    void* state = nullptr;
    // The interface id is a reference parameter, which is passed as an address, hence the explicit
    // & in a call without a declaration.
    ASSERT_HRESULT_SUCCEEDED(CallAt(device, 0, &IID_IDeviceState, &state));  // QueryInterface
    // The preset 12 is neither VARIANT_TRUE nor VARIANT_FALSE, so an unwritten value cannot pass
    // for inactive.
    VARIANT_BOOL active = 12;
    EXPECT_HRESULT_SUCCEEDED(CallAt(state, 7, &active));  // get_Active
    EXPECT_EQ(active, VARIANT_FALSE);
    VariantClear(&names);

    // Release at position 2 on each; afterwards nothing is left.
    for (void* object : {state, device, managerObject})
        reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(void*)>((*static_cast<void***>(object))[2])(object);
    // Both counts must be zero: the three references were released by hand, and clearing the
    // VARIANT does not involve any of these objects.
    EXPECT_EQ(manager.Stats().liveReferences, 0);
    EXPECT_EQ(manager.Stats().liveObjects, 0);
}

TEST_F(SampleServerTest, OwnMethodsDescribeTheList)
{
    ComRef<IDeviceManager> devices;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager, devices.put_void()));
    LONG count = 0;
    EXPECT_EQ(devices->GetDeviceCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    Bstr name;
    // Indexes start at 0, so with three devices 2 is the last one and 3 is the first to be
    // refused.
    EXPECT_EQ(devices->GetDeviceName(2, name.put()), S_OK);
    EXPECT_STREQ(name.get(), L"Wireless Keypad");
    EXPECT_EQ(devices->GetDeviceName(3, name.put()), E_INVALIDARG);
    LONG index = 7;
    Bstr mouse(SysAllocString(L"Wireless Mouse"));
    EXPECT_EQ(devices->FindDevice(mouse.get(), &index), S_OK);
    EXPECT_EQ(index, 1);
    // Wireless is only the beginning of the device names, so this shows that the whole name has to
    // match. A miss is S_FALSE, which is a success code, with the index set to -1.
    Bstr missing(SysAllocString(L"Wireless"));
    EXPECT_EQ(devices->FindDevice(missing.get(), &index), S_FALSE);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(devices->Refresh(), S_OK);

    // GetDeviceAt hands out a plain IUnknown, so the state interface has to be asked for
    // separately.
    ComRef<IUnknown> keypad;
    ASSERT_EQ(devices->GetDeviceAt(2, keypad.put()), S_OK);
    ComRef<IDeviceState> state;
    ASSERT_EQ(keypad->QueryInterface(IID_IDeviceState, state.put_void()), S_OK);
    EXPECT_EQ(state->get_Name(name.put()), S_OK);
    EXPECT_STREQ(name.get(), L"Wireless Keypad");
    LONG percent = 0;
    EXPECT_EQ(state->get_SignalStrength(&percent), S_OK);
    EXPECT_EQ(percent, 90);
    // The variable still holds 90 from the signal strength, so reading -1 afterwards proves that
    // the method wrote it despite S_FALSE.
    EXPECT_EQ(state->get_BatteryLevel(&percent), S_FALSE);  // no battery
    EXPECT_EQ(percent, -1);
    // Starts as false, so the true expected from get_Paired must have been written by the call.
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(state->get_Paired(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(state->get_Active(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(devices->GetDeviceAt(-1, keypad.put()), E_INVALIDARG);
}

TEST_F(SampleServerTest, CanUnloadOnlyWithoutLiveObjects)
{
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(manager.module(), "DllCanUnloadNow")));
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(manager.module(), "DllGetClassObject")));
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(getClassObject, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
    ComRef<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_DeviceManager, IID_IClassFactory, factory.put_void()), S_OK);
    // The class factory alone keeps the server loaded, although no device manager has been created
    // from it.
    EXPECT_EQ(canUnload(), S_FALSE);
    factory.reset();
    EXPECT_EQ(canUnload(), S_OK);
    // A valid interface id is passed where a class id belongs, so the server has to refuse on the
    // class and leave the factory pointer empty.
    EXPECT_EQ(getClassObject(IID_IDeviceState, IID_IClassFactory, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
}

// DEVICE_MANAGER_FAULT as the sample device manager reads it when it loads: a fault it knows
// steers it, one it does not know makes its class object refuse to create the device manager,
// with the reason in its log, so that a host's test of a fault cannot pass against a good one.
#include "SKControl.h"
#include "support/ComApartment.h"
#include "SKDeviceManager.h"
#include "SampleDeviceManager.h"
#include "SampleDeviceManagerFaults.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using sktest::ComApartment;
using sktest::ScratchFolder;
using sktest::ToAnsi;

namespace {

// Sets a variable for the DLLs loaded while it lives.
class Variable {
public:
    Variable(const char* name, const std::string& value) : m_name(name) { SetEnvironmentVariableA(name, value.c_str()); }
    ~Variable() { SetEnvironmentVariableA(m_name, nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
};

std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of the sample device manager in a folder of its own, loaded with DEVICE_MANAGER_FAULT
// set to `fault` (so this copy, unlike any loaded before, reads that value) and its log in the
// same folder.
class FaultedCopy {
public:
    FaultedCopy(ScratchFolder& scratch, const std::wstring& name, const char* fault)
        : m_folder(scratch.Folder(name)), m_path(m_folder + L"DeviceManager.dll")
    {
        if (!scratch.Copy(L"DeviceManager.dll", m_folder, L"DeviceManager.dll"))
            return;
        Variable log("DEVICE_MANAGER_LOG", ToAnsi(logPath()));
        Variable faultVariable("DEVICE_MANAGER_FAULT", fault);
        m_module = LoadLibraryW(m_path.c_str());
    }
    ~FaultedCopy()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    FaultedCopy(const FaultedCopy&) = delete;
    FaultedCopy& operator=(const FaultedCopy&) = delete;

    HMODULE module() const { return m_module; }
    std::wstring logPath() const { return m_folder + L"device-manager.log"; }
    std::string log() const { return ReadFile(logPath()); }

    // What the copy's class object answers to a request for the device manager.
    HRESULT Create() const
    {
        HRESULT(STDAPICALLTYPE * getClassObject)(REFCLSID, REFIID, void**) = nullptr;
        if (!sktest::ResolveExport(m_module, "DllGetClassObject", getClassObject))
            return E_NOTIMPL;
        IClassFactory* factory = nullptr;
        HRESULT hr = getClassObject(CLSID_DeviceManager, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        IUnknown* manager = nullptr;
        hr = factory->CreateInstance(nullptr, IID_IDeviceManager, reinterpret_cast<void**>(&manager));
        if (manager)
            manager->Release();
        factory->Release();
        return hr;
    }

private:
    std::wstring m_folder;
    std::wstring m_path;
    HMODULE m_module = nullptr;
};

}  // namespace

TEST(DeviceManagerFaultNameTest, AnUnknownFaultMakesTheClassObjectRefuseAndTheLogSayWhy)
{
    ComApartment com;
    ASSERT_TRUE(com.ok());
    ScratchFolder scratch(L"device-manager-fault-");
    struct Case {
        const char* fault;
        HRESULT expected;
    };
    const Case cases[] = {
        {"", S_OK}, {"none", S_OK}, {"names-fail", S_OK},  // a fault of the list still creates the manager
        {"names-fial", sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT},
        {"Names-Fail", sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT},
        {"a-fault-whose-name-is-longer-than-the-sixty-four-characters-the-sample-used-to-read",
         sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        FaultedCopy copy(scratch, L"copy" + std::to_wstring(++n), c.fault);
        ASSERT_NE(copy.module(), nullptr);
        EXPECT_EQ(copy.Create(), c.expected);
        const std::string log = copy.log();
        if (c.expected == S_OK) {
            EXPECT_EQ(log, "") << "nothing to say about a fault it knows";
            continue;
        }
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_ENVIRONMENT), c.expected);
        EXPECT_NE(log.find("unknown-fault DEVICE_MANAGER_FAULT \"" + std::string(c.fault) + "\""), std::string::npos)
            << log;
        EXPECT_NE(log.find("(known: " + sample::KnownNames(sample::DEVICE_MANAGER_FAULT_ROWS) + ")"), std::string::npos)
            << log;
        EXPECT_NE(log.find("0x8007000A"), std::string::npos) << log;
    }
}

// What a host sees: the device query fails with DEVICE_MANAGER_CREATE and the HRESULT, where the
// misspelt fault would otherwise have let a good device manager answer.
TEST(DeviceManagerFaultNameTest, TheLibrarysDeviceQueryFailsWithTheRefusal)
{
    ScratchFolder scratch(L"device-manager-fault-");
    ComApartment com;
    ASSERT_TRUE(com.ok());
    FaultedCopy copy(scratch, L"registered", "names-fial");
    ASSERT_NE(copy.module(), nullptr);
    HRESULT(STDAPICALLTYPE * registerServer)() = nullptr;
    HRESULT(STDAPICALLTYPE * unregisterServer)() = nullptr;
    ASSERT_TRUE(sktest::ResolveExport(copy.module(), "DllRegisterServer", registerServer));
    ASSERT_TRUE(sktest::ResolveExport(copy.module(), "DllUnregisterServer", unregisterServer));
    ASSERT_HRESULT_SUCCEEDED(registerServer());
    {
        sktest::SkDll dll;
        ASSERT_TRUE(dll.loaded());
        ASSERT_EQ(dll->Init(nullptr), 0);
        int active = 7;
        EXPECT_EQ(dll->IsDeviceActive(&active), 1);
        EXPECT_EQ(active, 7);
        int cause = 0;
        unsigned code = 0;
        EXPECT_EQ(dll->GetLastFailure(&cause, &code, nullptr, 0), 0);
        EXPECT_EQ(cause, SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE);
        EXPECT_EQ(code, unsigned(sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT));
    }
    EXPECT_NE(copy.log().find("names-fial"), std::string::npos);
    EXPECT_HRESULT_SUCCEEDED(unregisterServer());
}

// The device manager's type library, as the build made it from SKDeviceManager.idl: the class id,
// both interface ids and every method at its table position, against the published contract.
#include "SKDeviceManager.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <cwctype>
#include <map>
#include <string>

namespace {

GUID FromText(const wchar_t* text)
{
    GUID guid{};
    EXPECT_HRESULT_SUCCEEDED(CLSIDFromString(text, &guid)) << "bad GUID text";
    return guid;
}

// The contract's GUIDs, written out as the device manager's documentation gives them.
const wchar_t* const CLASS_ID = L"{D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}";
const wchar_t* const MANAGER_ID = L"{F0E57EFA-8F08-4AA5-992D-FECA39B8FF71}";
const wchar_t* const STATE_ID = L"{06698A8E-28CA-4ACF-820F-17165CC27616}";

// Names in a type library are case-insensitive: one spelling is kept for all uses of a name
// (the parameter `name` and the property Name share one), so names are compared in lower case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(towlower(c));
    return text;
}

std::map<std::wstring, int> Lowered(const std::map<std::wstring, int>& positions)
{
    std::map<std::wstring, int> lowered;
    for (const auto& [name, position] : positions)
        lowered[Lower(name)] = position;
    return lowered;
}

template <class Interface>
struct Released {
    Interface* p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

class DeviceContractTest : public ::testing::Test {
protected:
    Released<ITypeLib> lib;

    void SetUp() override
    {
        // REGKIND_NONE: reading the file writes nothing to the registry.
        ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(SK_DEVICE_CONTRACT_TLB, REGKIND_NONE, &lib.p))
            << SK_DEVICE_CONTRACT_TLB;
    }

    // Method name (lower case) -> table position (oVft / pointer size) of every function the type describes.
    static std::map<std::wstring, int> Positions(ITypeInfo* info, int functionCount)
    {
        std::map<std::wstring, int> positions;
        for (int i = 0; i < functionCount; ++i) {
            FUNCDESC* function = nullptr;
            EXPECT_HRESULT_SUCCEEDED(info->GetFuncDesc(UINT(i), &function));
            if (function == nullptr)
                continue;
            BSTR name = nullptr;
            UINT count = 0;
            EXPECT_HRESULT_SUCCEEDED(info->GetNames(function->memid, &name, 1, &count));
            std::wstring key = name ? name : L"";
            if (function->invkind == INVOKE_PROPERTYGET)
                key = L"get_" + key;
            EXPECT_EQ(function->oVft % int(sizeof(void*)), 0) << "oVft is a byte offset into the table";
            positions[Lower(key)] = function->oVft / int(sizeof(void*));
            SysFreeString(name);
            info->ReleaseFuncDesc(function);
        }
        return positions;
    }

    // The interface `id`: its type attributes checked, its methods' positions returned.
    std::map<std::wstring, int> InterfacePositions(const GUID& id, int functionCount)
    {
        Released<ITypeInfo> info;
        EXPECT_HRESULT_SUCCEEDED(lib.p->GetTypeInfoOfGuid(id, &info.p));
        if (info.p == nullptr)
            return {};
        TYPEATTR* attributes = nullptr;
        EXPECT_HRESULT_SUCCEEDED(info.p->GetTypeAttr(&attributes));
        if (attributes == nullptr)
            return {};
        EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
        EXPECT_TRUE(IsEqualGUID(attributes->guid, id));
        EXPECT_EQ(attributes->cFuncs, functionCount);
        // IUnknown's three, then the interface's own.
        EXPECT_EQ(attributes->cbSizeVft, (3 + functionCount) * int(sizeof(void*)));
        const int count = attributes->cFuncs;
        info.p->ReleaseTypeAttr(attributes);
        return Positions(info.p, count);
    }
};

}  // namespace

TEST_F(DeviceContractTest, HeaderIdsAreTheContractsIds)
{
    EXPECT_TRUE(IsEqualCLSID(CLSID_DeviceManager, FromText(CLASS_ID)));
    EXPECT_TRUE(IsEqualIID(IID_IDeviceManager, FromText(MANAGER_ID)));
    EXPECT_TRUE(IsEqualIID(IID_IDeviceState, FromText(STATE_ID)));
}

TEST_F(DeviceContractTest, DeviceManagerMethodsSitAtTheirTablePositions)
{
    const std::map<std::wstring, int> expected = {
        {L"GetDeviceCount", 3}, {L"GetDeviceName", 4},  {L"FindDevice", 5}, {L"GetDeviceAt", 6},
        {L"Refresh", 7},        {L"GetDeviceNames", 8}, {L"GetDevice", 9},
    };
    EXPECT_EQ(InterfacePositions(FromText(MANAGER_ID), 7), Lowered(expected));
}

TEST_F(DeviceContractTest, DeviceStateMethodsSitAtTheirTablePositions)
{
    const std::map<std::wstring, int> expected = {
        {L"get_Name", 3}, {L"get_SignalStrength", 4}, {L"get_BatteryLevel", 5}, {L"get_Paired", 6}, {L"get_Active", 7},
    };
    EXPECT_EQ(InterfacePositions(FromText(STATE_ID), 5), Lowered(expected));
}

TEST_F(DeviceContractTest, ClassGivesOutTheDeviceManagerInterface)
{
    Released<ITypeInfo> coclass;
    ASSERT_HRESULT_SUCCEEDED(lib.p->GetTypeInfoOfGuid(FromText(CLASS_ID), &coclass.p));
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(coclass.p->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_EQ(attributes->cImplTypes, 1);
    coclass.p->ReleaseTypeAttr(attributes);

    HREFTYPE reference = 0;
    ASSERT_HRESULT_SUCCEEDED(coclass.p->GetRefTypeOfImplType(0, &reference));
    Released<ITypeInfo> implemented;
    ASSERT_HRESULT_SUCCEEDED(coclass.p->GetRefTypeInfo(reference, &implemented.p));
    ASSERT_HRESULT_SUCCEEDED(implemented.p->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualIID(attributes->guid, FromText(MANAGER_ID)));
    implemented.p->ReleaseTypeAttr(attributes);
}

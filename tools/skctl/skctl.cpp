// A small host: loads SKControl.dll from its own folder, creates the control object and prints
// what each export returns.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

namespace {

std::string OwnFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

template <class F>
F Resolve(HMODULE dll, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

int main()
{
    std::string dllPath = OwnFolder() + "SKControl.dll";
    HMODULE dll = LoadLibraryA(dllPath.c_str());
    if (dll == nullptr) {
        std::fprintf(stderr, "skctl: cannot load %s (error %lu)\n", dllPath.c_str(), GetLastError());
        return 2;
    }
    using InitFn = int(__cdecl*)(const char*);
    using NoArgFn = int(__cdecl*)();
    using IntPtrFn = int(__cdecl*)(int*);
    using GetParamFn = int(__cdecl*)(int, void*);
    using GetStatusFn = int(__cdecl*)(int);
    auto init = Resolve<InitFn>(dll, "SKControlInit");
    auto isDone = Resolve<IntPtrFn>(dll, "SKControlIsDone");
    auto isDeviceActive = Resolve<IntPtrFn>(dll, "SKControlIsDeviceActive");
    auto getParam = Resolve<GetParamFn>(dll, "SKControlGetParam");
    auto setParam = Resolve<NoArgFn>(dll, "SKControlSetParam");
    auto getStatus = Resolve<GetStatusFn>(dll, "SKControlGetStatus");
    auto stop = Resolve<NoArgFn>(dll, "SKControlStop");
    if (!init || !isDone || !isDeviceActive || !getParam || !setParam || !getStatus || !stop) {
        std::fprintf(stderr, "skctl: %s lacks an export\n", dllPath.c_str());
        return 2;
    }

    std::printf("SKControlInit(NULL)         -> %d\n", init(nullptr));
    int done = -1;
    int rc = isDone(&done);
    std::printf("SKControlIsDone             -> %d (done = %d)\n", rc, done);
    DWORD number = 0;
    rc = getParam(0, &number);
    std::printf("SKControlGetParam(0)        -> %d\n", rc);
    CoInitialize(nullptr);
    int active = -1;
    rc = isDeviceActive(&active);
    std::printf("SKControlIsDeviceActive     -> %d (active = %d)\n", rc, active);
    CoUninitialize();
    std::printf("SKControlSetParam           -> %d\n", setParam());
    std::printf("SKControlGetStatus(0)       -> %d\n", getStatus(0));
    std::printf("SKControlStop               -> %d\n", stop());
    return 0;
}

// A stand-in for the client, placed where only a look-alike of the library's folder would find it:
// when it runs it leaves a mark beside itself, so a test can tell that it was never run.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring mark(path, length);
    mark = mark.substr(0, mark.rfind(L'\\') + 1) + L"decoy-ran";
    HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 3;
}

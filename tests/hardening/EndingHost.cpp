// A host that ends its process (ExitProcess) while a worker thread is inside SKControlStop: the
// sample client blocks in the shutdown message (SKARLO_MODE=exit-hangs), so the worker holds the
// library's lock when the system ends it. EndingDetach.dll then calls the library from its detach.
// Prints the client's process id first, so that the test can end the client afterwards.
#include "SKControl.h"

#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllimport) void EndingDetachLinked();

namespace {

DWORD WINAPI StopOnWorker(void*)
{
    std::printf("worker: stopping\n");
    std::fflush(stdout);
    SKControlStop();
    return 0;
}

}  // namespace

int main()
{
    EndingDetachLinked();
    ::SetEnvironmentVariableA("SKARLO_MODE", "exit-hangs");
    if (SKControlInit(nullptr) != 0 || SKControlStart() != 0) {
        std::printf("the client did not start\n");
        return 1;
    }
    void* process = nullptr;
    if (SKControlGetClientProcess(&process) == 0) {
        std::printf("client %lu\n", ::GetProcessId(process));
        ::CloseHandle(process);
    }
    std::fflush(stdout);
    HANDLE worker = ::CreateThread(nullptr, 0, &StopOnWorker, nullptr, 0, nullptr);
    if (worker == nullptr)
        return 1;
    ::Sleep(1000);  // the worker is inside SKControlStop, blocked in the client's shutdown message
    std::printf("exiting\n");
    std::fflush(stdout);
    ::ExitProcess(3);
}

#include "exports/ThreadReport.h"

#include <new>
#include <type_traits>

namespace {

// The thread's report: its room, and whether it holds a failure now.
struct Report {
    bool failed = false;
    sk::Result failure;
};

DWORD g_slot = TLS_OUT_OF_INDEXES;

// The reports that need no room of their own: a thread without one points at these. They are
// constant, so a later failure with details takes room of its own.
const Report OUT_OF_MEMORY_REPORT{true, sk::Result(sk::Cause::OUT_OF_MEMORY).FailedCall("the thread's failure report")};
const Report PROCESS_ENDING_REPORT{true, sk::Result(sk::Cause::PROCESS_ENDING)};

bool IsShared(const Report* report) noexcept
{
    return report == &OUT_OF_MEMORY_REPORT || report == &PROCESS_ENDING_REPORT;
}

Report* Current() noexcept
{
    return g_slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<Report*>(::TlsGetValue(g_slot));
}

void Set(const Report* report) noexcept
{
    ::TlsSetValue(g_slot, const_cast<Report*>(report));
}

// Report is trivially destructible: its room goes back to the heap as it is.
static_assert(std::is_trivially_destructible_v<Report>, "a report is freed without running a destructor");

void Free(Report* report) noexcept
{
    if (report != nullptr && !IsShared(report))
        ::HeapFree(::GetProcessHeap(), 0, report);
}

}  // namespace

namespace sk {

bool OpenThreadReports() noexcept
{
    g_slot = ::TlsAlloc();
    return g_slot != TLS_OUT_OF_INDEXES;
}

void CloseThreadReports() noexcept
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    DropThreadReport();
    ::TlsFree(g_slot);
    g_slot = TLS_OUT_OF_INDEXES;
}

void DropThreadReport() noexcept
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    Free(Current());
    Set(nullptr);
}

void RecordSuccess() noexcept
{
    Report* report = Current();
    if (report == nullptr)
        return;
    if (IsShared(report))
        Set(nullptr);
    else
        report->failed = false;
}

void RecordFailure(const Result& failure) noexcept
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    Report* report = Current();
    if (report == nullptr || IsShared(report)) {
        if (failure.cause() == Cause::PROCESS_ENDING) {
            Set(&PROCESS_ENDING_REPORT);
            return;
        }
        void* room = ::HeapAlloc(::GetProcessHeap(), 0, sizeof(Report));
        if (room == nullptr) {
            Set(&OUT_OF_MEMORY_REPORT);
            return;
        }
        report = new (room) Report();
        Set(report);
    }
    report->failure = failure;
    report->failed = true;
}

const Result* ThreadFailure() noexcept
{
    const Report* report = Current();
    return report != nullptr && report->failed ? &report->failure : nullptr;
}

}  // namespace sk

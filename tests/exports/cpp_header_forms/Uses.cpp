// The forms of SKControl.hpp a host uses, both styles: compiled by CppHeaderFormsTest.sh under the
// strictest warnings, with and without exceptions (USE_THROWING adds a throwing call).
#include "SKControl.hpp"
int main()
{
    std::error_code ec;
    SKControl::Init(L"", ec);
    const std::uint32_t n = SKControl::Number(SKControl::Param::MaxNetRetries, ec);
    const std::wstring t = SKControl::Text(SKControl::Param::KoraPrimaryUrl, ec);
    SKControl::ClientProcess p = SKControl::Process(ec);
    const bool ended = p.Wait(0) == SKControl::ClientProcess::WaitResult::Ended;
    const bool newer = SKControl::LibraryVersion(ec) > SKControl::HEADER_VERSION;
#ifdef USE_THROWING
    SKControl::Start();
#endif
    return int(n) + int(t.size()) + ended + newer;
}

#include "support/ExportCall.h"

namespace sktest {

std::string LastFailureReport(const skcontrol::Exports& exports)
{
    skcontrol::LastFailure failure;
    if (!skcontrol::ReadLastFailure(exports, failure))
        return "SKControlGetLastFailure gives no cause";
    return std::string(skcontrol::CauseName(failure.cause)) + " (" + std::to_string(failure.cause) +
           "), system code " + std::to_string(failure.systemCode) + ": " + failure.text;
}

::testing::AssertionResult ExportSucceeded::operator()(const char* call, int result) const
{
    if (result == 0)
        return ::testing::AssertionSuccess();
    // Read before anything else reaches the library.
    const std::string why = LastFailureReport(m_exports);
    return ::testing::AssertionFailure() << call << " returned " << result << ": " << why;
}

}  // namespace sktest

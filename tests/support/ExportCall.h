#pragma once
// Assertions that an export of SKControl.dll succeeded. When the call returns 1 instead, the
// failure message carries the library's own account of it (SKControlGetLastFailure: the cause's
// name and number, the system code and the text), read at once, before any other call can
// replace it:
//     ASSERT_SK_OK(dll, Start()) << "cycle " << i;
// `dll` is anything whose -> reaches the exports (an SkDll); `call` is the export call after it.
#include "SKControlLoader.h"

#include <gtest/gtest.h>

#include <string>

namespace sktest {

// Why the library says its last call failed, as one line ("CLIENT_LAUNCH (21), system code 1359:
// cannot launch ..."), or that it does not say.
std::string LastFailureReport(const skcontrol::Exports& exports);

// A GoogleTest predicate formatter: success when the export returned 0.
class ExportSucceeded {
public:
    explicit ExportSucceeded(const skcontrol::Exports& exports) : m_exports(exports) {}
    ::testing::AssertionResult operator()(const char* call, int result) const;

private:
    const skcontrol::Exports& m_exports;
};

}  // namespace sktest

#define EXPECT_SK_OK(dll, call) EXPECT_PRED_FORMAT1(::sktest::ExportSucceeded(*(dll).operator->()), dll->call)
#define ASSERT_SK_OK(dll, call) ASSERT_PRED_FORMAT1(::sktest::ExportSucceeded(*(dll).operator->()), dll->call)

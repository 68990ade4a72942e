#pragma once
// The client's ten settings as a host knows them: value names and kinds by parameter id.
#include <windows.h>

namespace sktest {

struct ExpectedParam {
    const char* name;
    bool isText;
};

constexpr ExpectedParam EXPECTED_PARAMS[10] = {
    {"LocateServiceTimeout", false}, {"DefaultPollTime", false}, {"NetResponseTime", false},
    {"MaxNetRetries", false},        {"KoraPrimaryUrl", true},   {"KoraBackupUrl", true},
    {"RetryType", true},             {"RetryInterval", false},   {"LoadBalanceMode", true},
    {"Branding", true},
};

// A text's buffer: 260 bytes suffice for any text, the rest shows writes beyond them.
constexpr size_t PARAM_BUFFER_SIZE = 400;

}  // namespace sktest

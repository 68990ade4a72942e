#pragma once
// The client's settings as a host knows them: value names and kinds by parameter id. Every test
// that lists the settings takes them from here. Written out rather than expanded from
// SKControlParams.h, so a row changed there by mistake is caught; its length is the header's count.
#include "SKControlParams.h"

#include <windows.h>

#include <iterator>

namespace sktest {

struct ExpectedParam {
    const char* name;
    bool isText;
};

constexpr ExpectedParam EXPECTED_PARAMS[] = {
    {"LocateServiceTimeout", false}, {"DefaultPollTime", false}, {"NetResponseTime", false},
    {"MaxNetRetries", false},        {"KoraPrimaryUrl", true},   {"KoraBackupUrl", true},
    {"RetryType", true},             {"RetryInterval", false},   {"LoadBalanceMode", true},
    {"Branding", true},
};

// The number of settings; ids run from 0 to PARAM_COUNT - 1.
constexpr int PARAM_COUNT = SKCONTROL_PARAM_COUNT;
static_assert(std::size(EXPECTED_PARAMS) == PARAM_COUNT, "one expected row per setting of SKControlParams.h");

// The last row of the table, and the id of a setting by its name (-1 for none): tests that name a
// setting or the end of a list take them from here, so a row added changes none of them.
inline constexpr const ExpectedParam& LAST_PARAM = EXPECTED_PARAMS[PARAM_COUNT - 1];
constexpr int ParamIdOf(const char* name)
{
    for (int id = 0; id < PARAM_COUNT; ++id) {
        const char* a = EXPECTED_PARAMS[id].name;
        const char* b = name;
        while (*a != '\0' && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return id;
    }
    return -1;
}

// The first id past the table: the smallest id that names no setting.
constexpr int FIRST_UNKNOWN_ID = PARAM_COUNT;

// A text's buffer: 260 bytes suffice for any text, the rest shows writes beyond them.
constexpr size_t PARAM_BUFFER_SIZE = 400;

}  // namespace sktest

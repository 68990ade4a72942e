#include "settings/ParamTable.h"

// Constant tables: they are part of the library's image, ready before any export can run.
const char* const g_paramNames[PARAM_COUNT] = {
    "LocateServiceTimeout", "DefaultPollTime", "NetResponseTime", "MaxNetRetries", "KoraPrimaryUrl",
    "KoraBackupUrl",        "RetryType",       "RetryInterval",   "LoadBalanceMode", "Branding",
};

const ParamKind g_paramKinds[PARAM_COUNT] = {
    ParamKind::Number, ParamKind::Number, ParamKind::Number, ParamKind::Number, ParamKind::Text,
    ParamKind::Text,   ParamKind::Text,   ParamKind::Number, ParamKind::Text,   ParamKind::Text,
};

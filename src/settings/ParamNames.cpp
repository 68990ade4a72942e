#include "settings/ParamTable.h"

#include "SKControlParams.h"

static_assert(SKCONTROL_PARAM_COUNT == PARAM_COUNT, "one setting per parameter id");

// Constant tables: they are part of the library's image, ready before any export can run.
#define SK_PARAM_NAME(id, name, kind) #name,
const char* const g_paramNames[PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_NAME)};
#undef SK_PARAM_NAME

#define SK_PARAM_KIND(id, name, kind) \
    (SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT ? ParamKind::Text : ParamKind::Number),
const ParamKind g_paramKinds[PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_KIND)};
#undef SK_PARAM_KIND

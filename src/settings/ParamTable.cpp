#include "settings/ParamTable.h"

namespace {

// A row's id is its place in the table: ReadParam indexes by id.
#define SK_PARAM_ID(id, name, kind) id,
constexpr int PARAM_IDS[PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_ID)};
#undef SK_PARAM_ID

constexpr bool IdsRunFromZeroInOrder()
{
    for (std::size_t i = 0; i < PARAM_COUNT; ++i)
        if (PARAM_IDS[i] != int(i))
            return false;
    return true;
}

}  // namespace

static_assert(IdsRunFromZeroInOrder(), "SKCONTROL_PARAMS lists ids 0, 1, 2, ... in order");

// Constant tables: they are part of the library's image, ready before any export can run.
#define SK_PARAM_NAME(id, name, kind) #name,
const char* const g_paramNames[PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_NAME)};
#undef SK_PARAM_NAME

#define SK_PARAM_KIND(id, name, kind) \
    (SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT ? ParamKind::Text : ParamKind::Number),
const ParamKind g_paramKinds[PARAM_COUNT] = {SKCONTROL_PARAMS(SK_PARAM_KIND)};
#undef SK_PARAM_KIND

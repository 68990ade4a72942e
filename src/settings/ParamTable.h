#pragma once
// The client's ten settings, indexed by parameter id: their registry value names and kinds.
#include <cstddef>

constexpr std::size_t PARAM_COUNT = 10;

// The kind belongs to the id, not to the type a value happens to have in the registry.
enum class ParamKind { Number, Text };

// Value names below the client's settings key, in id order.
extern const char* const g_paramNames[PARAM_COUNT];
// The kind of each id: a number is a REG_DWORD read into a DWORD, a text a REG_SZ copied with its zero.
extern const ParamKind g_paramKinds[PARAM_COUNT];

#pragma once
// The client's settings (SKControlParams.h), indexed by parameter id: their registry value names
// and kinds.
#include "SKControlParams.h"
#include "common/Result.h"

#include <cstddef>

class CRegSettings;

constexpr std::size_t PARAM_COUNT = SKCONTROL_PARAM_COUNT;

// The kind belongs to the id, not to the type a value happens to have in the registry.
enum class ParamKind { Number, Text };

// Value names below the client's settings key, in id order.
extern const char* const g_paramNames[PARAM_COUNT];
// The kind of each id: a number is a REG_DWORD read into a DWORD, a text a REG_SZ copied with its zero.
extern const ParamKind g_paramKinds[PARAM_COUNT];

// The form a text setting is given in: ANSI code page (SKControlGetParam) or UTF-16 (SKControlGetParamW).
enum class TextForm { Ansi, Utf16 };

// Reads setting `paramId` through `reader` into `pValue`: a DWORD for a number, the text and its
// zero for a text, in `form` (SKCONTROL_TEXT_BUFFER_SIZE bytes or wchar_t always suffice). False
// for an id that names no setting (INVALID_ARGUMENT, before any registry call), and for a value
// that cannot be read; nothing is written then.
sk::Result ReadParam(CRegSettings& reader, int paramId, void* pValue, TextForm form);

// The sized reads (SKControlGetParamNumber, SKControlGetParamText, SKControlGetParamTextW): the id
// must name a setting of the read's kind (INVALID_ARGUMENT for an id that names none, SETTING_KIND
// for one of the other kind, both before any registry call); a text is written with its zero, and
// nothing after it, only when both fit the `size` units at `out` (BUFFER_TOO_SMALL, naming the
// units needed, when not). Every other failure is the one ReadParam gives. Nothing is written on
// failure.
sk::Result ReadParamNumber(CRegSettings& reader, int paramId, DWORD& value);
sk::Result ReadParamText(CRegSettings& reader, int paramId, char* out, std::size_t size);
sk::Result ReadParamText(CRegSettings& reader, int paramId, wchar_t* out, std::size_t size);

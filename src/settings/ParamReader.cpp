#include "settings/ParamTable.h"

#include "SKControl.h"
#include "settings/RegSettings.h"

#include <cstring>
#include <string>

// The host's buffer holds any text the reader yields, with its zero.
static_assert(REG_TEXT_BUFFER_SIZE == SKCONTROL_TEXT_BUFFER_SIZE, "the reader's text buffer is the host's");

sk::Result ReadParam(CRegSettings& reader, int paramId, void* pValue, TextForm form)
{
    // Taken as unsigned, so negative ids are refused with the ones past the table, before any registry call.
    const auto id = static_cast<unsigned>(paramId);
    if (id >= PARAM_COUNT)
        return sk::Result(sk::Cause::INVALID_ARGUMENT).ParamId(paramId);

    if (g_paramKinds[id] == ParamKind::Number)
        return reader.ReadDword(g_paramNames[id], *static_cast<DWORD*>(pValue));

    // The caller's buffer holds any text of the reader with its zero; nothing past the zero is written.
    if (form == TextForm::Utf16) {
        std::wstring text;
        sk::Result read = reader.ReadWideString(g_paramNames[id], text);
        if (read)
            std::memcpy(pValue, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        return read;
    }
    std::string text;
    sk::Result read = reader.ReadString(g_paramNames[id], text);
    if (read)
        std::memcpy(pValue, text.c_str(), text.size() + 1);
    return read;
}

#include "settings/ParamTable.h"

#include "exports/AppControl.h"

#include <cstring>
#include <string>

bool CAppControl::GetParam(int paramId, void* pValue)
{
    // Taken as unsigned, so negative ids are refused with the ones above 9, before any registry call.
    const auto id = static_cast<unsigned>(paramId);
    if (id >= PARAM_COUNT)
        return false;

    if (g_paramKinds[id] == ParamKind::Number)
        return m_settings.ReadDword(g_paramNames[id], *static_cast<DWORD*>(pValue));

    std::string text;
    if (!m_settings.ReadString(g_paramNames[id], text))
        return false;
    // The caller's buffer holds any text of the reader with its zero; nothing past the zero is written.
    std::memcpy(pValue, text.c_str(), text.size() + 1);
    return true;
}

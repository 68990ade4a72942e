#include "settings/ParamTable.h"

#include "SKControl.h"
#include "settings/RegSettings.h"

#include <cstring>
#include <string>

// The host's buffer holds any text the reader yields, with its zero.
static_assert(REG_TEXT_BUFFER_SIZE == SKCONTROL_TEXT_BUFFER_SIZE, "the reader's text buffer is the host's");

namespace {

// Whether paramId names a setting: taken as unsigned, so negative ids are refused with the ones
// past the table, before any registry call.
bool NamesSetting(int paramId)
{
    return static_cast<unsigned>(paramId) < PARAM_COUNT;
}

sk::Result UnknownId(int paramId)
{
    return sk::Result(sk::Cause::INVALID_ARGUMENT).ParamId(paramId);
}

// The failure of a sized read of the other kind than the setting's.
sk::Result OtherKind(int paramId)
{
    return sk::Result(sk::Cause::SETTING_KIND).ParamId(paramId).Subject(g_paramNames[paramId]);
}

// A text read through `read` into the host's `size` units at `out`, with its zero.
template <class Char, class Read>
sk::Result ReadTextInto(int paramId, Char* out, std::size_t size, const char* unit, Read&& read)
{
    if (!NamesSetting(paramId))
        return UnknownId(paramId);
    if (g_paramKinds[paramId] != ParamKind::Text)
        return OtherKind(paramId);
    std::basic_string<Char> text;
    sk::Result result = read(g_paramNames[paramId], text);
    if (!result)
        return result;
    if (text.size() + 1 > size)
        return sk::Result(sk::Cause::BUFFER_TOO_SMALL)
            .ParamId(paramId)
            .Subject(g_paramNames[paramId])
            .DataSize(static_cast<DWORD>(text.size()) + 1)
            .Unit(unit);
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(Char));
    return sk::Result();
}

}  // namespace

sk::Result ReadParamNumber(CRegSettings& reader, int paramId, DWORD& value)
{
    if (!NamesSetting(paramId))
        return UnknownId(paramId);
    if (g_paramKinds[paramId] != ParamKind::Number)
        return OtherKind(paramId);
    return reader.ReadDword(g_paramNames[paramId], value);
}

sk::Result ReadParamText(CRegSettings& reader, int paramId, char* out, std::size_t size)
{
    return ReadTextInto(paramId, out, size, "bytes", [&reader](const char* name, std::string& text) {
        return reader.ReadString(name, text);
    });
}

sk::Result ReadParamText(CRegSettings& reader, int paramId, wchar_t* out, std::size_t size)
{
    return ReadTextInto(paramId, out, size, UTF16_TEXT_UNIT, [&reader](const char* name, std::wstring& text) {
        return reader.ReadWideString(name, text);
    });
}

sk::Result ReadParam(CRegSettings& reader, int paramId, void* pValue, TextForm form)
{
    if (!NamesSetting(paramId))
        return UnknownId(paramId);
    const auto id = static_cast<unsigned>(paramId);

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

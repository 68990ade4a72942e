#include "JsonValue.h"

#include <cstdlib>

namespace sktest {

namespace {

class Reader {
public:
    explicit Reader(const std::string& json) : m_json(json) {}

    bool Document(JsonValue& value)
    {
        return Value(value) && (Blank(), m_at == m_json.size() || Fail("text after the value"));
    }
    std::string error;

private:
    bool Fail(const std::string& what)
    {
        if (error.empty())
            error = what + " at byte " + std::to_string(m_at);
        return false;
    }
    void Blank()
    {
        while (m_at < m_json.size() && (m_json[m_at] == ' ' || m_json[m_at] == '\t' || m_json[m_at] == '\n' ||
                                        m_json[m_at] == '\r'))
            ++m_at;
    }
    bool Take(char c)
    {
        Blank();
        if (m_at < m_json.size() && m_json[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(const char* word)
    {
        const std::string w = word;
        if (m_json.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }
    static void AppendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    bool Hex4(unsigned& code)
    {
        if (m_at + 4 > m_json.size())
            return Fail("a short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_json[m_at++];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return Fail("a bad \\u escape");
            code = code * 16 + unsigned(digit);
        }
        return true;
    }
    bool Text(std::string& out)
    {
        if (!Take('"'))
            return Fail("no string");
        while (m_at < m_json.size()) {
            const char c = m_json[m_at++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_json.size())
                break;
            const char e = m_json[m_at++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
                    unsigned low = 0;
                    if (!Hex4(low))
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default: return Fail("a bad escape");
            }
        }
        return Fail("an unclosed string");
    }
    bool Value(JsonValue& value)
    {
        Blank();
        if (m_at >= m_json.size())
            return Fail("no value");
        const char c = m_json[m_at];
        if (c == '{') {
            value.kind = JsonValue::Kind::Object;
            ++m_at;
            if (Take('}'))
                return true;
            do {
                std::string key;
                if (!Text(key) || !Take(':') || !Value(value.fields[key]))
                    return Fail("a bad member");
            } while (Take(','));
            return Take('}') || Fail("an unclosed object");
        }
        if (c == '[') {
            value.kind = JsonValue::Kind::Array;
            ++m_at;
            if (Take(']'))
                return true;
            do {
                value.items.emplace_back();
                if (!Value(value.items.back()))
                    return false;
            } while (Take(','));
            return Take(']') || Fail("an unclosed array");
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::Text;
            return Text(value.text);
        }
        if (Word("null"))
            return true;
        if (Word("true") || Word("false")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = m_json[m_at - 1] == 'e' && m_json[m_at - 2] == 'u';
            return true;
        }
        char* end = nullptr;
        value.number = std::strtod(m_json.c_str() + m_at, &end);
        if (end == m_json.c_str() + m_at)
            return Fail("no value");
        value.kind = JsonValue::Kind::Number;
        m_at = size_t(end - m_json.c_str());
        return true;
    }

    const std::string& m_json;
    size_t m_at = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    static const JsonValue none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
}

bool ParseJson(const std::string& json, JsonValue& value, std::string& error)
{
    Reader reader(json);
    value = JsonValue();
    const bool ok = reader.Document(value);
    error = reader.error;
    return ok;
}

}  // namespace sktest

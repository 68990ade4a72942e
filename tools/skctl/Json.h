#pragma once
// One JSON object, its fields in the order they are added. Texts given to it are UTF-8.
#include "TextRules.h"

#include <cstdio>
#include <string>
#include <vector>

namespace skctl {

class JsonObject {
public:
    JsonObject& Text(const std::string& key, const std::string& utf8)
    {
        return Raw(key, "\"" + JsonEscape(utf8) + "\"");
    }
    JsonObject& Bool(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
    JsonObject& Int(const std::string& key, long long value) { return Raw(key, std::to_string(value)); }
    // Seconds, to the millisecond.
    JsonObject& Seconds(const std::string& key, double value)
    {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%.3f", value);
        return Raw(key, buf);
    }
    JsonObject& Null(const std::string& key) { return Raw(key, "null"); }
    JsonObject& Object(const std::string& key, const JsonObject& value) { return Raw(key, value.str()); }
    // An array of texts.
    JsonObject& Texts(const std::string& key, const std::vector<std::string>& utf8)
    {
        std::string items;
        for (const std::string& text : utf8)
            items += (items.empty() ? "\"" : ",\"") + JsonEscape(text) + "\"";
        return Raw(key, "[" + items + "]");
    }
    // A value already in JSON (an array built by the caller).
    JsonObject& Raw(const std::string& key, const std::string& json)
    {
        m_body += (m_body.empty() ? "\"" : ",\"") + JsonEscape(key) + "\":" + json;
        return *this;
    }
    // The fields of `other` after this object's own.
    JsonObject& Append(const JsonObject& other)
    {
        if (!other.m_body.empty())
            m_body += (m_body.empty() ? "" : ",") + other.m_body;
        return *this;
    }

    bool empty() const { return m_body.empty(); }
    std::string str() const { return "{" + m_body + "}"; }

private:
    std::string m_body;
};

}  // namespace skctl

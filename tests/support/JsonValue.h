#pragma once
// A JSON reader for tests that judge a program's JSON output by its values, not by its spelling.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sktest {

struct JsonValue {
    enum class Kind { Null, Bool, Number, Text, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // UTF-8, escapes resolved
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    bool isNull() const { return kind == Kind::Null; }
    // The field `key` of an object; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
};

// One JSON text; false (and `error` says where) when it is not one.
bool ParseJson(const std::string& json, JsonValue& value, std::string& error);

}  // namespace sktest

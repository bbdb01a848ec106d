// JSON as the guiding protocol carries it: a value record, a strict parser of one text (RFC
// 8259: no comments, no trailing commas, no leading zeros, escapes checked, UTF-8 taken as
// bytes) with a nesting limit, and a writer of the same values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class JsonType { null, boolean, number, string, array, object };

struct JsonMember;

struct JsonValue {
    JsonType type = JsonType::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;                // string
    std::vector<JsonValue> items;    // array
    std::vector<JsonMember> members; // object, in the order given

    // The member of that name of an object, or nullptr.
    const JsonValue* member(std::string_view name) const;
    bool is_number() const { return type == JsonType::number; }
    bool is_string() const { return type == JsonType::string; }
    bool is_bool() const { return type == JsonType::boolean; }
    bool is_object() const { return type == JsonType::object; }
    bool is_array() const { return type == JsonType::array; }
};

// An object's member: its name and its value.
struct JsonMember {
    std::string name;
    JsonValue value;
};

// Deeper nesting than this is refused, so that hostile input cannot exhaust the stack.
inline constexpr int JSON_DEPTH_LIMIT = 32;

// Parses one JSON text (whitespace around it allowed, nothing else). False with error set
// (what was wrong, at which byte) when it is not one.
bool json_parse(std::string_view text, JsonValue& out, std::string& error);

// Building values.
JsonValue json_null();
JsonValue json_bool(bool value);
JsonValue json_number(double value);
JsonValue json_string(std::string value);
JsonValue json_array(std::vector<JsonValue> items = {});
JsonValue json_object(std::vector<JsonMember> members = {});
// Adds a member to an object (the caller keeps names unique).
void json_add(JsonValue& object, std::string name, JsonValue value);

// The value as compact JSON: whole numbers without a fraction, others in the shortest form
// that reads back the same; a number that is not finite is written as null.
std::string json_write(const JsonValue& value);

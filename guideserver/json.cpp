#include "guideserver/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

struct Parser {
    std::string_view s;
    std::size_t at = 0;
    std::string error;

    bool fail(const char* what) {
        if (error.empty()) {
            error = std::string(what) + " at byte " + std::to_string(at);
        }
        return false;
    }
    void skip_space() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) {
            ++at;
        }
    }
    bool literal(std::string_view word) {
        if (s.substr(at, word.size()) != word) {
            return fail("unknown literal");
        }
        at += word.size();
        return true;
    }
    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }
    bool hex4(uint32_t& code) {
        if (at + 4 > s.size()) {
            return fail("short \\u escape");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(s[at + static_cast<std::size_t>(i)]);
            if (d < 0) {
                return fail("bad \\u escape");
            }
            code = code * 16 + static_cast<uint32_t>(d);
        }
        at += 4;
        return true;
    }
    static void put_utf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool escape(std::string& out) {
        if (at >= s.size()) {
            return fail("unfinished escape");
        }
        const char c = s[at++];
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: --at; return fail("bad escape");
        }
        uint32_t code = 0;
        if (!hex4(code)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail("lone low surrogate");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (s.substr(at, 2) != "\\u") {
                return fail("lone high surrogate");
            }
            at += 2;
            if (!hex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail("bad surrogate pair");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(out, code);
        return true;
    }
    bool string(std::string& out) {
        ++at; // the opening quote
        for (;;) {
            if (at >= s.size()) {
                return fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(s[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) {
                return fail("control character in string");
            }
            ++at;
            if (c == '\\') {
                if (!escape(out)) {
                    return false;
                }
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    bool digits() {
        const std::size_t from = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            ++at;
        }
        return at > from;
    }
    bool number(double& out) {
        const std::size_t from = at;
        if (s[at] == '-') {
            ++at;
        }
        if (at < s.size() && s[at] == '0') {
            ++at;
        } else if (!digits()) {
            return fail("bad number");
        }
        if (at < s.size() && s[at] == '.') {
            ++at;
            if (!digits()) {
                return fail("bad fraction");
            }
        }
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
                ++at;
            }
            if (!digits()) {
                return fail("bad exponent");
            }
        }
        const auto [end, ec] = std::from_chars(s.data() + from, s.data() + at, out);
        if (ec != std::errc() || end != s.data() + at || !std::isfinite(out)) {
            return fail("number out of range");
        }
        return true;
    }
    bool value(JsonValue& out, int depth) {
        skip_space();
        if (at >= s.size()) {
            return fail("value expected");
        }
        switch (s[at]) {
        case 'n': out.type = JsonType::null; return literal("null");
        case 't':
            out.type = JsonType::boolean;
            out.boolean = true;
            return literal("true");
        case 'f': out.type = JsonType::boolean; return literal("false");
        case '"': out.type = JsonType::string; return string(out.text);
        case '[': return array(out, depth);
        case '{': return object(out, depth);
        default:
            if (s[at] == '-' || (s[at] >= '0' && s[at] <= '9')) {
                out.type = JsonType::number;
                return number(out.number);
            }
            return fail("unexpected character");
        }
    }
    bool array(JsonValue& out, int depth) {
        if (depth >= JSON_DEPTH_LIMIT) {
            return fail("nested too deep");
        }
        out.type = JsonType::array;
        ++at;
        skip_space();
        if (at < s.size() && s[at] == ']') {
            ++at;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) {
                return false;
            }
            skip_space();
            if (at < s.size() && s[at] == ',') {
                ++at;
            } else if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            } else {
                return fail("',' or ']' expected");
            }
        }
    }
    bool object(JsonValue& out, int depth) {
        if (depth >= JSON_DEPTH_LIMIT) {
            return fail("nested too deep");
        }
        out.type = JsonType::object;
        ++at;
        skip_space();
        if (at < s.size() && s[at] == '}') {
            ++at;
            return true;
        }
        for (;;) {
            skip_space();
            if (at >= s.size() || s[at] != '"') {
                return fail("member name expected");
            }
            std::string name;
            if (!string(name)) {
                return false;
            }
            skip_space();
            if (at >= s.size() || s[at] != ':') {
                return fail("':' expected");
            }
            ++at;
            out.members.push_back(JsonMember{std::move(name), JsonValue{}});
            if (!value(out.members.back().value, depth + 1)) {
                return false;
            }
            skip_space();
            if (at < s.size() && s[at] == ',') {
                ++at;
            } else if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            } else {
                return fail("',' or '}' expected");
            }
        }
    }
};

void write_string(std::string& out, const std::string& text) {
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void write_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

void write_value(std::string& out, const JsonValue& v) {
    switch (v.type) {
    case JsonType::null: out += "null"; break;
    case JsonType::boolean: out += v.boolean ? "true" : "false"; break;
    case JsonType::number: write_number(out, v.number); break;
    case JsonType::string: write_string(out, v.text); break;
    case JsonType::array:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write_value(out, v.items[i]);
        }
        out += ']';
        break;
    case JsonType::object:
        out += '{';
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write_string(out, v.members[i].name);
            out += ':';
            write_value(out, v.members[i].value);
        }
        out += '}';
        break;
    }
}

} // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
    if (type != JsonType::object) {
        return nullptr;
    }
    for (const auto& [key, value] : members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

bool json_parse(std::string_view text, JsonValue& out, std::string& error) {
    Parser p;
    p.s = text;
    out = {};
    if (!p.value(out, 0)) {
        error = p.error;
        return false;
    }
    p.skip_space();
    if (p.at != text.size()) {
        p.fail("text after the value");
        error = p.error;
        return false;
    }
    return true;
}

JsonValue json_null() { return {}; }
JsonValue json_bool(bool value) {
    JsonValue v;
    v.type = JsonType::boolean;
    v.boolean = value;
    return v;
}
JsonValue json_number(double value) {
    JsonValue v;
    v.type = JsonType::number;
    v.number = value;
    return v;
}
JsonValue json_string(std::string value) {
    JsonValue v;
    v.type = JsonType::string;
    v.text = std::move(value);
    return v;
}
JsonValue json_array(std::vector<JsonValue> items) {
    JsonValue v;
    v.type = JsonType::array;
    v.items = std::move(items);
    return v;
}
JsonValue json_object(std::vector<JsonMember> members) {
    JsonValue v;
    v.type = JsonType::object;
    v.members = std::move(members);
    return v;
}
void json_add(JsonValue& object, std::string name, JsonValue value) {
    object.members.push_back(JsonMember{std::move(name), std::move(value)});
}

std::string json_write(const JsonValue& value) {
    std::string out;
    write_value(out, value);
    return out;
}

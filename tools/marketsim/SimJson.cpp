/*
 * Writes and reads the simulator's JSON. Log lines come from a writer that appends members
 * straight to a string, in the order of the calls. Other JSON goes through a tree of values, which
 * the builder functions or the parser make and a recursive function turns into text. Parsing is
 * left to the kiboro reader, whose result is copied into that tree. A number is kept both as text
 * and as a double; the text is the exact form, which writing uses and reading whole numbers tries
 * first.
 */
#include "SimJson.h"

#include <charconv>
#include <system_error>

#include "text/Json.h"

namespace kiboro::marketsim {

// An empty Body_ means that there is no member yet, so the first key also opens the object:
// Int("a", 1) makes {"a":1 and Bool("b", true) adds ,"b":true. The closing brace is left to
// Finish. Repeated keys are not noticed.
void JsonObjectWriter::Key(std::string_view key) {
    Body_ += Body_.empty() ? "{" : ",";
    Body_ += JsonQuote(key);
    Body_ += ':';
}

JsonObjectWriter& JsonObjectWriter::Text(std::string_view key, std::string_view utf8) {
    Key(key);
    Body_ += JsonQuote(utf8);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Int(std::string_view key, std::int64_t value) {
    Key(key);
    Body_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Bool(std::string_view key, bool value) {
    Key(key);
    Body_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Object(std::string_view key,
                                           const std::map<std::string, std::string>& utf8Members) {
    Key(key);
    std::string object = "{";
    for (const auto& [name, value] : utf8Members) {
        // A size above 1 means that a member already follows the opening brace.
        if (object.size() > 1) object += ',';
        object += JsonQuote(name) + ":" + JsonQuote(value);
    }
    Body_ += object + "}";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Strings(std::string_view key, const std::vector<std::string>& utf8Items) {
    Key(key);
    std::string array = "[";
    for (const auto& item : utf8Items) {
        if (array.size() > 1) array += ',';
        array += JsonQuote(item);
    }
    Body_ += array + "]";
    return *this;
}

// Leaves Body_ as it is, without the closing brace, so members can still be added afterwards. With
// no member Body_ lacks even the opening brace, hence the "{}".
std::string JsonObjectWriter::Finish() const { return Body_.empty() ? "{}" : Body_ + "}"; }

// The first of repeated names wins. The pointer leads into this value's members and holds only
// while they stay unchanged; a value that is no object gives null.
const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& [name, value] : members) {
        if (name == key) return &value;
    }
    return nullptr;
}

// A missing member and one that is not a string both give an empty text, with no conversion of
// numbers.
std::string JsonValue::TextOf(std::string_view key) const {
    const JsonValue* value = Find(key);
    return value && value->kind == Kind::String ? value->text : std::string();
}

std::int64_t JsonValue::IntOf(std::string_view key) const {
    const JsonValue* value = Find(key);
    if (!value || value->kind != Kind::Number) return 0;
    // From the text as written, so that a whole number stays exact beyond a double's 53 bits.
    std::int64_t whole = 0;
    const char* end = value->text.data() + value->text.size();
    const auto [stop, error] = std::from_chars(value->text.data(), end, whole);
    // from_chars stops at the first character that is not part of a whole number: "1e3" stops
    // after the 1, so the double supplies 1000, and "12.7" is cut to 12.
    return error == std::errc() && stop == end ? whole : static_cast<std::int64_t>(value->number);
}

namespace {

// Calls itself for each item and member, so the nesting of the JSON sets the depth of the stack.
JsonValue FromReader(const kiboro::JsonValue& read) {
    JsonValue value;
    value.kind = read.kind;
    value.boolean = read.boolean;
    value.text = read.text;
    if (read.kind == JsonValue::Kind::Number) {
        // The reader took only well-formed JSON numbers, which from_chars reads whole.
        std::from_chars(read.text.data(), read.text.data() + read.text.size(), value.number);
    }
    for (const kiboro::JsonValue& item : read.items) value.items.push_back(FromReader(item));
    for (const kiboro::JsonMember& member : read.members) {
        value.members.emplace_back(member.name, FromReader(member.value));
    }
    return value;
}

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
    // The namespace has to be spelled out: a plain ParseJson would find this function and call
    // itself.
    const std::optional<kiboro::JsonValue> read = kiboro::ParseJson(text);
    if (!read) return std::nullopt;
    return FromReader(*read);
}

JsonValue JsonText(std::string_view utf8) {
    JsonValue value;
    value.kind = JsonValue::Kind::String;
    value.text = std::string(utf8);
    return value;
}

// Both forms are needed: Write and IntOf use the text, while the double is exact only up to 2^53.
// 9007199254740993 stays whole in the text but becomes 9007199254740992 in number.
JsonValue JsonNumber(std::int64_t number) {
    JsonValue value;
    value.kind = JsonValue::Kind::Number;
    value.number = static_cast<double>(number);
    value.text = std::to_string(number);
    return value;
}

JsonValue JsonBool(bool boolean) {
    JsonValue value;
    value.kind = JsonValue::Kind::Bool;
    value.boolean = boolean;
    return value;
}

JsonValue JsonNull() { return JsonValue{}; }

JsonValue JsonArray(std::vector<JsonValue> items) {
    JsonValue value;
    value.kind = JsonValue::Kind::Array;
    value.items = std::move(items);
    return value;
}

// Members keep the order given. Repeated names are all written, though Find sees only the first.
JsonValue JsonObject(std::vector<std::pair<std::string, JsonValue>> members) {
    JsonValue value;
    value.kind = JsonValue::Kind::Object;
    value.members = std::move(members);
    return value;
}

namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays UTF-8.
void WriteText(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    char previous = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '/' && previous == '<') {
            // Turns "</" into "<\/", which JSON reads as the same text, so a string holding
            // "</script>" cannot end a script element that the JSON stands in.
            out += "\\/";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
        // Keeps the character as it was read, not its escaped form, for the "</" test of the next
        // round.
        previous = c;
    }
    out += '"';
}

void Write(const JsonValue& value, std::string& out) {
    switch (value.kind) {
        case JsonValue::Kind::Null:
            out += "null";
            break;
        case JsonValue::Kind::Bool:
            out += value.boolean ? "true" : "false";
            break;
        case JsonValue::Kind::Number:
            // Goes out unquoted and unchecked, so whoever fills a Number by hand must put a valid
            // JSON number into text as well.
            out += value.text;
            break;
        case JsonValue::Kind::String:
            WriteText(value.text, out);
            break;
        case JsonValue::Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ',';
                Write(value.items[i], out);
            }
            out += ']';
            break;
        case JsonValue::Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < value.members.size(); ++i) {
                if (i > 0) out += ',';
                WriteText(value.members[i].first, out);
                out += ':';
                Write(value.members[i].second, out);
            }
            out += '}';
            break;
    }
}

}  // namespace

// Adds no spaces or line breaks between the parts, and those inside strings are escaped, so a tree
// from the builders comes out as one line.
std::string WriteJson(const JsonValue& value) {
    std::string out;
    Write(value, out);
    return out;
}

}  // namespace kiboro::marketsim

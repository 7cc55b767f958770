#include "SimJson.h"

#include <charconv>
#include <system_error>

#include "text/Json.h"

namespace kiboro::marketsim {

void JsonObjectWriter::Key(std::string_view key) {
    body_ += body_.empty() ? "{" : ",";
    body_ += JsonQuote(key);
    body_ += ':';
}

JsonObjectWriter& JsonObjectWriter::Text(std::string_view key, std::string_view utf8) {
    Key(key);
    body_ += JsonQuote(utf8);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Int(std::string_view key, std::int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Bool(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Object(std::string_view key,
                                           const std::map<std::string, std::string>& utf8Members) {
    Key(key);
    std::string object = "{";
    for (const auto& [name, value] : utf8Members) {
        if (object.size() > 1) object += ',';
        object += JsonQuote(name) + ":" + JsonQuote(value);
    }
    body_ += object + "}";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Strings(std::string_view key, const std::vector<std::string>& utf8Items) {
    Key(key);
    std::string array = "[";
    for (const auto& item : utf8Items) {
        if (array.size() > 1) array += ',';
        array += JsonQuote(item);
    }
    body_ += array + "]";
    return *this;
}

std::string JsonObjectWriter::Finish() const { return body_.empty() ? "{}" : body_ + "}"; }

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& [name, value] : members) {
        if (name == key) return &value;
    }
    return nullptr;
}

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
    return error == std::errc() && stop == end ? whole : static_cast<std::int64_t>(value->number);
}

namespace {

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
    const std::optional<kiboro::JsonValue> read = kiboro::ParseJson(text);
    if (!read) return std::nullopt;
    return FromReader(*read);
}

}  // namespace kiboro::marketsim

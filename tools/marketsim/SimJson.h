#pragma once
// The JSON of the request log: a writer for one object per line, and the lines read back with
// kiboro's own reader into a tree with shortcuts for tests, so that tests read back exactly what
// the simulator wrote.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/JsonReader.h"

namespace kiboro::marketsim {

// Builds one object, members in the order added; texts must be UTF-8.
class JsonObjectWriter {
  public:
    JsonObjectWriter& Text(std::string_view key, std::string_view utf8);
    JsonObjectWriter& Int(std::string_view key, std::int64_t value);
    JsonObjectWriter& Bool(std::string_view key, bool value);
    JsonObjectWriter& Object(std::string_view key, const std::map<std::string, std::string>& utf8Members);
    JsonObjectWriter& Strings(std::string_view key, const std::vector<std::string>& utf8Items);
    std::string Finish() const;

  private:
    void Key(std::string_view key);
    std::string Body_;
};

struct JsonValue {
    using Kind = kiboro::JsonValue::Kind;
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    // A string's text, or a number as written.
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named key of an object; nullptr when absent or not an object.
    const JsonValue* Find(std::string_view key) const;
    // Shortcuts for tests: the member's text, or its number (whole numbers exact to 64 bits, others
    // cut to whole); empty / 0 when absent or of another kind.
    std::string TextOf(std::string_view key) const;
    std::int64_t IntOf(std::string_view key) const;
};

// One JSON document; nothing when the text is not well-formed JSON (white space around it allowed).
std::optional<JsonValue> ParseJson(std::string_view text);

// Values for the JSON the marketplace's pages carry and its applications answer.
JsonValue JsonText(std::string_view utf8);
JsonValue JsonNumber(std::int64_t value);
JsonValue JsonBool(bool value);
JsonValue JsonNull();
JsonValue JsonArray(std::vector<JsonValue> items);
JsonValue JsonObject(std::vector<std::pair<std::string, JsonValue>> members);

// The value as compact JSON, members in their order. Texts stay as they are (UTF-8) but for what
// JSON must escape, and "</" is written "<\/" so that the text can stand inside a script element.
// Written here rather than with the product's writer: the marketplace's JSON must not share the
// faults of the code that reads it.
std::string WriteJson(const JsonValue& value);

}  // namespace kiboro::marketsim

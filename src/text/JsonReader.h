#pragma once
// Reading JSON back (the order receipts): one document into a tree of values. Strict: what
// RFC 8259 allows and nothing more, texts in well-formed UTF-8, and nesting no deeper than
// kMaxJsonDepth, so a damaged or hostile file is refused rather than read half-way or overflowing
// the stack.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro {

inline constexpr int kMaxJsonDepth = 64;

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    // A number as written (so that whole numbers beyond a double's precision stay exact), or a
    // string's text, unescaped (UTF-8).
    std::string text;
    std::vector<JsonValue> items;     // of an array
    std::vector<JsonMember> members;  // of an object, in document order

    // The first member named key of an object; nullptr when there is none or this is no object.
    const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// One JSON document, white space around it allowed; nothing when text is not exactly that.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace kiboro

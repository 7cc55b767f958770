/*
 * Reads JSON by recursive descent over one text, with a single position that only moves forward.
 * Document starts Value, which picks a reader by the first character, and Object and Array call
 * back into Value for what they hold. When Value or a reader it picked fails, the failure passes
 * straight up and the half-built tree is dropped, so no reader has to put the position back.
 */
#include "text/JsonReader.h"

#include "text/Ascii.h"
#include "text/Utf8.h"

namespace kiboro {
namespace {

// Good for one Document call, as At_ is not reset. It only views the text, which must outlive it;
// the values it builds hold their own copies.
class Parser {
  public:
    explicit Parser(std::string_view text) : Text_(text) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        if (!Value(value, 0)) return std::nullopt;
        SkipSpace();
        // Refuses anything left after the value, such as the 2 in "1 2".
        if (At_ != Text_.size()) return std::nullopt;
        return value;
    }

  private:
    bool Value(JsonValue& value, int depth) {
        SkipSpace();
        if (At_ >= Text_.size()) return false;
        switch (Text_[At_]) {
            case '{':
                // Only objects and arrays add depth. The 64th nested one is met at depth 63 and
                // read; the 65th is met at 64 and refused before any further recursion.
                return depth < kMaxJsonDepth && Object(value, depth + 1);
            case '[':
                return depth < kMaxJsonDepth && Array(value, depth + 1);
            case '"':
                value.kind = JsonValue::Kind::String;
                return String(value.text);
            case 't':
                value.kind = JsonValue::Kind::Bool;
                value.boolean = true;
                return Word("true");
            case 'f':
                value.kind = JsonValue::Kind::Bool;
                // boolean keeps its default, since each caller passes a fresh value.
                return Word("false");
            case 'n':
                value.kind = JsonValue::Kind::Null;
                return Word("null");
            default:
                // Any other character ends up here too; Number refuses what does not start with a
                // minus or a digit.
                value.kind = JsonValue::Kind::Number;
                return Number(value.text);
        }
    }

    bool Object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++At_;
        SkipSpace();
        if (Take('}')) return true;
        do {
            SkipSpace();
            std::string key;
            // Also refuses a trailing comma: in {"a":1,} a key must follow, but "}" is found.
            if (!String(key)) return false;
            SkipSpace();
            if (!Take(':')) return false;
            JsonValue member;
            if (!Value(member, depth)) return false;
            // A repeated name is kept as another member; Find returns the first.
            value.members.push_back(JsonMember{std::move(key), std::move(member)});
            SkipSpace();
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++At_;
        SkipSpace();
        if (Take(']')) return true;
        do {
            JsonValue item;
            // In [1,] the "]" reaches Value as the start of an item and fails as a number.
            if (!Value(item, depth)) return false;
            value.items.push_back(std::move(item));
            SkipSpace();
        } while (Take(','));
        return Take(']');
    }

    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (At_ < Text_.size()) {
            const char c = Text_[At_++];
            // Checked once on the whole decoded text, so raw bytes and escapes are both covered.
            if (c == '"') return IsValidUtf8(out);
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (At_ >= Text_.size()) return false;
            switch (Text_[At_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!Escaped(out)) return false;
                    break;
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // The code point of a \u escape (the "\u" already read), a surrogate pair taken whole.
    bool Escaped(std::string& out) {
        char32_t cp = 0;
        if (!Hex4(cp)) return false;
        // A low surrogate is accepted only right after a high one, below.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, cp);
        return true;
    }

    bool Hex4(char32_t& cp) {
        // At_ never passes the end, so the subtraction cannot wrap.
        if (Text_.size() - At_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = Text_[At_++];
            const int digit = HexDigitValue(c);
            if (digit < 0) return false;
            // Builds on the value passed in, so callers start cp at 0.
            cp = cp * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // Surrogates never get here, as Escaped has refused or joined them. U+20AC takes the
    // three-byte branch and gives E2 82 AC.
    static void AppendUtf8(std::string& out, char32_t cp) {
        const auto byte = [&](char32_t b) { out += static_cast<char>(b); };
        if (cp < 0x80) {
            byte(cp);
        } else if (cp < 0x800) {
            byte(0xC0 | (cp >> 6));
            byte(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            byte(0xE0 | (cp >> 12));
            byte(0x80 | ((cp >> 6) & 0x3F));
            byte(0x80 | (cp & 0x3F));
        } else {
            byte(0xF0 | (cp >> 18));
            byte(0x80 | ((cp >> 12) & 0x3F));
            byte(0x80 | ((cp >> 6) & 0x3F));
            byte(0x80 | (cp & 0x3F));
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number(std::string& out) {
        const std::size_t start = At_;
        Take('-');
        // After a leading 0 no more digits are taken, so "01" stops before the 1, which the caller
        // then finds out of place.
        if (!Take('0') && !Digits()) return false;
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        // Keeps the spelling and converts nothing, so neither range nor precision matters here.
        out = std::string(Text_.substr(start, At_ - start));
        return true;
    }

    bool Digits() {
        const std::size_t start = At_;
        while (At_ < Text_.size() && Text_[At_] >= '0' && Text_[At_] <= '9') ++At_;
        return At_ > start;
    }

    bool Word(std::string_view word) {
        if (Text_.substr(At_, word.size()) != word) return false;
        At_ += word.size();
        return true;
    }

    // Moves only on a match, which lets callers try one character after another.
    bool Take(char c) {
        if (At_ >= Text_.size() || Text_[At_] != c) return false;
        ++At_;
        return true;
    }

    void SkipSpace() {
        while (At_ < Text_.size() &&
               (Text_[At_] == ' ' || Text_[At_] == '\t' || Text_[At_] == '\n' || Text_[At_] == '\r'))
            ++At_;
    }

    std::string_view Text_;
    std::size_t At_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const JsonMember& member : members)
        if (member.name == key) return &member.value;
    // Values other than objects have no members and end here too. A pointer returned above points
    // into this value and lasts only while its members stay unchanged.
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace kiboro

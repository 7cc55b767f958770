#include "SimJson.h"

#include <cstdio>
#include <cstdlib>

namespace kiboro::marketsim {

std::string JsonQuote(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (b < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", b);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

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
    return value && value->kind == Kind::Number ? static_cast<std::int64_t>(value->number) : 0;
}

namespace {

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        auto value = Value(0);
        SkipSpace();
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

  private:
    // Deeper nesting than any log line has is refused instead of recursing without bound.
    static constexpr int kMaxDepth = 32;

    void SkipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<JsonValue> Value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        SkipSpace();
        if (pos_ >= text_.size()) return std::nullopt;
        JsonValue value;
        const char c = text_[pos_];
        if (c == '{') return ObjectValue(depth);
        if (c == '[') return ArrayValue(depth);
        if (c == '"') {
            auto s = String();
            if (!s) return std::nullopt;
            value.kind = JsonValue::Kind::String;
            value.text = std::move(*s);
            return value;
        }
        if (Literal("true") || Literal("false")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = text_[pos_ - 4] == 't';
            return value;
        }
        if (Literal("null")) return value;
        return Number();
    }

    std::optional<JsonValue> Number() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        const std::string digits(text_.substr(start, pos_ - start));
        char* end = nullptr;
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        value.number = std::strtod(digits.c_str(), &end);
        if (end != digits.c_str() + digits.size()) return std::nullopt;
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<unsigned> Hex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return code;
    }

    std::optional<std::string> String() {
        ++pos_;  // the opening quote
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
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
                case 'u': {
                    auto code = Hex4();
                    if (!code) return std::nullopt;
                    if (*code >= 0xD800 && *code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        auto low = Hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    AppendUtf8(out, *code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<JsonValue> ArrayValue(int depth) {
        ++pos_;
        JsonValue value;
        value.kind = JsonValue::Kind::Array;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return value;
        }
        while (true) {
            auto item = Value(depth + 1);
            if (!item) return std::nullopt;
            value.items.push_back(std::move(*item));
            SkipSpace();
            if (pos_ >= text_.size()) return std::nullopt;
            const char c = text_[pos_++];
            if (c == ']') return value;
            if (c != ',') return std::nullopt;
        }
    }

    std::optional<JsonValue> ObjectValue(int depth) {
        ++pos_;
        JsonValue value;
        value.kind = JsonValue::Kind::Object;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return value;
        }
        while (true) {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
            auto key = String();
            if (!key) return std::nullopt;
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_++] != ':') return std::nullopt;
            auto member = Value(depth + 1);
            if (!member) return std::nullopt;
            value.members.emplace_back(std::move(*key), std::move(*member));
            SkipSpace();
            if (pos_ >= text_.size()) return std::nullopt;
            const char c = text_[pos_++];
            if (c == '}') return value;
            if (c != ',') return std::nullopt;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace kiboro::marketsim

#include "core/IniFile.h"

#include <limits>

#include "text/Ascii.h"
#include "text/Cp932.h"

namespace kiboro::core {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The section name of a header line, or no value when the line is no header.
// '[' and the blanks before it can never be trail bytes of CP932, so a byte search is safe here.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const std::size_t close = t.rfind(']');
    if (close == 0 || close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// '=' is below 0x40 and so never the trail byte of a double-byte character.
std::string_view KeyName(std::string_view line, std::size_t equals) { return Trim(line.substr(0, equals)); }

std::string ValueOf(std::string_view line) {
    std::string_view v = Trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

std::size_t IniDocument::NameHash::operator()(std::string_view name) const {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the lower-case bytes
    for (char c : name) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 1099511628211ull;
    }
    return h;
}

bool IniDocument::NameEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsIgnoreAsciiCase(a, b);
}

std::int64_t ParseLeadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        magnitude = magnitude > (kMaxMagnitude - digit) / 10 ? kMaxMagnitude : magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude >= kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude >= kMaxMagnitude ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(magnitude);
}

IniDocument::IniDocument() : Source_(std::make_unique<std::string>()) { Sections_.emplace_back(); }

IniDocument IniDocument::Parse(std::string bytes) {
    IniDocument doc;
    *doc.Source_ = std::move(bytes);
    const std::string_view all = *doc.Source_;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = pos;
        while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
        const std::string_view line = all.substr(pos, end - pos);
        // CRLF, a lone CR and a lone LF each end one line.
        pos = end;
        if (pos < all.size())
            pos += (all[pos] == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') ? 2 : 1;
        if (const auto name = SectionName(line)) {
            doc.Index_.try_emplace(*name, doc.Sections_.size());
            doc.Sections_.emplace_back().header = line;
        } else {
            AddLine(doc.Sections_.back(), line);
        }
    }
    return doc;
}

void IniDocument::AddLine(Section& section, std::string_view line) {
    // Lines before the first section belong to no section and are never matched.
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && !section.header.empty()) {
        section.keys.push_back({KeyName(line, equals), section.lines.size()});
    }
    section.lines.push_back(line);
}

std::string_view IniDocument::Own(std::string text) { return Written_.emplace_back(std::move(text)); }

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    const auto it = Index_.find(name);
    return it == Index_.end() ? nullptr : &Sections_[it->second];
}

std::size_t IniDocument::FindKey(const Section& section, std::string_view key) {
    for (std::size_t i = 0; i < section.keys.size(); ++i) {
        const std::string_view name = section.keys[i].name;
        if (name.size() == key.size() && EqualsIgnoreAsciiCase(name, key)) return i;
    }
    return kNoKey;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return std::nullopt;
    const std::size_t k = FindKey(*s, key);
    if (k == kNoKey) return std::nullopt;
    return ValueOf(s->lines[s->keys[k].line]);
}

std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    auto value = Get(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t IniDocument::GetInt(std::string_view section, std::string_view key,
                                 std::int32_t fallback) const {
    const auto value = Get(section, key);
    if (!value) return fallback;
    const std::int64_t n = ParseLeadingInteger(*value);
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

IniDocument::Section& IniDocument::SectionForWriting(std::string_view name) {
    if (const auto it = Index_.find(name); it != Index_.end()) return Sections_[it->second];
    const std::string_view header = Own("[" + OneLine(name) + "]");
    Index_.emplace(header.substr(1, header.size() - 2), Sections_.size());
    Section& section = Sections_.emplace_back();
    section.header = header;
    return section;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionForWriting(section);
    if (const std::size_t found = FindKey(s, key); found != kNoKey) {
        KeyLine& k = s.keys[found];
        const std::string_view line = Own(std::string(k.name) + "=" + OneLine(value));
        s.lines[k.line] = line;
        k.name = line.substr(0, line.find('='));
        return;
    }
    const std::string_view line = Own(OneLine(key) + "=" + OneLine(value));
    const std::string_view name = line.substr(0, line.find('='));
    std::size_t at = s.lines.size();
    while (at > 0 && Trim(s.lines[at - 1]).empty()) --at;
    // Keep the blank lines that separate this section from the next one after the new key.
    for (KeyLine& k : s.keys) {
        if (k.line >= at) ++k.line;
    }
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    auto pos = s.keys.begin();
    while (pos != s.keys.end() && pos->line < at) ++pos;
    s.keys.insert(pos, {name, at});
}

void IniDocument::SetInt(std::string_view section, std::string_view key, std::int64_t value) {
    Set(section, key, std::to_string(value));
}

std::string IniDocument::Serialize() const {
    std::size_t size = 0;
    for (const Section& s : Sections_) {
        size += s.header.size() + 2;
        for (const std::string_view line : s.lines) size += line.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const Section& s : Sections_) {
        if (!s.header.empty()) {
            out += s.header;
            out += "\r\n";
        }
        for (const std::string_view line : s.lines) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace kiboro::core

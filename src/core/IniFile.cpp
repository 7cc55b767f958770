#include "core/IniFile.h"

#include <limits>

namespace kiboro {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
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

std::string_view KeyName(std::string_view line, std::size_t equals) { return Trim(line.substr(0, equals)); }

std::string ValueOf(std::string_view line, std::size_t equals) {
    std::string_view v = Trim(line.substr(equals + 1));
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
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude >= kMaxMagnitude) {
            magnitude = kMaxMagnitude;
            // Skip the remaining digits; the value is already at its limit.
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
        }
    }
    if (negative) return magnitude >= kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(magnitude);
    return magnitude >= kMaxMagnitude ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(magnitude);
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    doc.sections_.emplace_back();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        pos = end;
        // CRLF, a lone CR and a lone LF each end one line.
        if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        if (const auto name = SectionName(line)) {
            Section section;
            section.header = std::string(line);
            doc.index_.try_emplace(Lower(*name), doc.sections_.size());
            doc.sections_.push_back(std::move(section));
        } else {
            AddLine(doc.sections_.back(), std::string(line));
        }
    }
    return doc;
}

void IniDocument::AddLine(Section& section, std::string line) {
    const std::size_t equals = line.find('=');
    // Lines before the first section belong to no section and are never matched.
    const bool isKey = equals != std::string::npos && !section.header.empty();
    if (isKey) section.keys.try_emplace(Lower(KeyName(line, equals)), section.lines.size());
    section.lines.push_back(std::move(line));
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    const auto it = index_.find(Lower(name));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return std::nullopt;
    const auto it = s->keys.find(Lower(key));
    if (it == s->keys.end()) return std::nullopt;
    const std::string& line = s->lines[it->second];
    return ValueOf(line, line.find('='));
}

std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    auto value = Get(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t IniDocument::GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const {
    const auto value = Get(section, key);
    if (!value) return fallback;
    const std::int64_t n = ParseLeadingInteger(*value);
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

IniDocument::Section& IniDocument::SectionForWriting(std::string_view name) {
    const auto [it, added] = index_.try_emplace(Lower(name), sections_.size());
    if (added) {
        Section section;
        section.header = "[" + OneLine(name) + "]";
        sections_.push_back(std::move(section));
    }
    return sections_[it->second];
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionForWriting(section);
    const auto it = s.keys.find(Lower(key));
    if (it != s.keys.end()) {
        std::string& line = s.lines[it->second];
        line = std::string(KeyName(line, line.find('='))) + "=" + OneLine(value);
        return;
    }
    std::string line = OneLine(key) + "=" + OneLine(value);
    std::size_t at = s.lines.size();
    while (at > 0 && Trim(s.lines[at - 1]).empty()) --at;
    if (at == s.lines.size()) {
        AddLine(s, std::move(line));
        return;
    }
    // Keep the blank lines that separate this section from the next one after the new key.
    for (auto& [name, lineIndex] : s.keys) {
        if (lineIndex >= at) ++lineIndex;
    }
    s.keys.emplace(Lower(key), at);
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniDocument::SetInt(std::string_view section, std::string_view key, std::int64_t value) {
    Set(section, key, std::to_string(value));
}

std::string IniDocument::Serialize() const {
    std::size_t size = 0;
    for (const Section& s : sections_) {
        size += s.header.size() + 2;
        for (const std::string& line : s.lines) size += line.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (!s.header.empty()) {
            out += s.header;
            out += "\r\n";
        }
        for (const std::string& line : s.lines) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace kiboro


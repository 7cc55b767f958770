#pragma once
// An INI file in memory, read and written the way the Windows profile functions do it:
// - a line "[name]" opens a section; "key=value" lines are keys; every other line (comments, blank
//   lines, lines without "=", keys before the first section) is kept as it stands and never matched;
// - section and key names are compared without regard to ASCII letter case; of duplicate sections
//   or keys only the first is read and written, the others are kept untouched;
// - a value is read to the end of its line, with surrounding blanks and one pair of enclosing
//   quotation marks (double or single) removed;
// - writing an existing key replaces its value in place; a new key goes after the last line of its
//   section that is not blank; a new section goes to the end of the file;
// - lines may end in CRLF, LF or CR; Serialize ends every line with CRLF;
// - bytes are never converted (CP932 stays CP932); a value written with a CR or LF in it gets a
//   blank in their place, so that a value can never add lines of its own.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiboro::core {

class IniDocument {
  public:
    IniDocument();
    static IniDocument Parse(std::string bytes);

    // Lines refer into the document's own buffers, which moves keep and copies would not.
    IniDocument(IniDocument&&) noexcept = default;
    IniDocument& operator=(IniDocument&&) noexcept = default;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // The value as the profile functions give it; no value when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view fallback = {}) const;
    // Signed decimal; a value that does not begin with a number reads as 0, one out of range as the
    // nearest 32-bit integer.
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const;

    void Set(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, std::int64_t value);

    std::string Serialize() const;

  private:
    // Section names compared without regard to ASCII case, looked up without a lower-case copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    struct KeyLine {
        std::string_view name;  // trimmed key name, inside the line
        std::size_t line;       // index into Section::lines
    };
    struct Section {
        std::string_view header;  // the "[name]" line as it stands; empty for the lines before any section
        std::vector<std::string_view> lines;
        // In line order, so the first of duplicate keys is found first. Sections are short, and a
        // scan that compares lengths first beats hashing every key of the file on loading.
        std::vector<KeyLine> keys;
    };

    const Section* FindSection(std::string_view name) const;
    Section& SectionForWriting(std::string_view name);
    static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
    // Index into section.keys of the first key with that name, or kNoKey.
    static std::size_t FindKey(const Section& section, std::string_view key);
    static void AddLine(Section& section, std::string_view line);
    std::string_view Own(std::string text);

    std::unique_ptr<std::string> Source_;  // the parsed bytes; lines of a parsed file point into them
    std::deque<std::string> Written_;      // lines made by Set; a deque keeps them in place
    std::vector<Section> Sections_;        // [0] holds the lines before any section
    std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual> Index_;  // first section per name
};

// Signed decimal number at the start of text (optional sign, then digits); 0 when there is none.
// Saturates at the limits of the 64-bit range.
std::int64_t ParseLeadingInteger(std::string_view text);

}  // namespace kiboro::core

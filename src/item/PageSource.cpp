/*
 * Finds single pieces in the source of an HTML page without building a tree: a script's contents,
 * an element's id, or a run of text. The three public functions each hand WalkMarkup callbacks,
 * and it passes them start tags and text in document order until one returns true. Results are
 * views into the source, which the caller must keep alive and unchanged while using them.
 * Character references are not decoded, so text and attribute values come out as the page writes
 * them.
 */
#include "item/PageSource.h"

#include <string>
#include <utility>
#include <vector>

#include "text/Ascii.h"
#include "text/Cp932.h"

namespace kiboro {
namespace {

constexpr std::string_view kSpace = " \t\n\f\r";

bool IsSpace(char c) { return kSpace.find(c) != std::string_view::npos; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// Names are copies because they are lowered; attribute values and raw text are views into the
// source and stay valid after the tag itself is gone.
struct Tag {
    std::string name;                                                  // lower case
    std::vector<std::pair<std::string, std::string_view>> attributes;  // names in lower case
    std::string_view rawText;                                          // the contents of a raw-text element

    // The comparison is exact, so the name asked for must be in lower case. A missing attribute
    // gives nullopt, while one written without a value gives an empty view.
    std::optional<std::string_view> Attribute(std::string_view attribute) const {
        for (const auto& [name, value] : attributes)
            if (name == attribute) return value;
        return std::nullopt;
    }
};

// Inside these elements a "<" is content, not markup. Without this, a string such as "<div id=x>"
// in a script would be walked as a real tag.
bool IsRawTextElement(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title";
}

// Where the end tag of a raw-text element named name starts at or after from ("</name" followed by
// white space, "/" or ">"); npos when it never ends.
std::size_t FindEndTag(std::string_view source, std::string_view name, std::size_t from) {
    for (std::size_t at = source.find("</", from); at != std::string_view::npos;
         at = source.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        // The length is tested first, so a name cut off by the end of the source does not match.
        if (after > source.size() || !EqualsIgnoreAsciiCase(source.substr(at + 2, name.size()), name))
            continue;
        // The character after the name must end it: "</script >" closes a script, "</scripts>"
        // does not.
        if (after == source.size() || IsSpace(source[after]) || source[after] == '/' || source[after] == '>')
            return at;
    }
    return std::string_view::npos;
}

// Reads the start tag whose name begins at pos (just after "<"); returns the position after its ">"
// (the source's end when it never closes).
std::size_t ReadStartTag(std::string_view source, std::size_t pos, Tag& tag) {
    std::size_t end = pos;
    while (end < source.size() && !IsSpace(source[end]) && source[end] != '/' && source[end] != '>') ++end;
    tag.name = LowerAscii(source.substr(pos, end - pos));
    pos = end;
    while (pos < source.size()) {
        const char c = source[pos];
        if (c == '>') return pos + 1;
        if (IsSpace(c) || c == '/') {
            ++pos;
            continue;
        }
        // Starting one past pos makes each round consume at least one character, so an odd
        // character such as a lone "=" cannot stall the loop.
        std::size_t nameEnd = pos + 1;  // a name may begin with "=" or a quote, as in a browser
        while (nameEnd < source.size() && !IsSpace(source[nameEnd]) && source[nameEnd] != '/' &&
               source[nameEnd] != '>' && source[nameEnd] != '=')
            ++nameEnd;
        std::string name = LowerAscii(source.substr(pos, nameEnd - pos));
        pos = nameEnd;
        while (pos < source.size() && IsSpace(source[pos])) ++pos;
        std::string_view value;
        if (pos < source.size() && source[pos] == '=') {
            ++pos;
            while (pos < source.size() && IsSpace(source[pos])) ++pos;
            if (pos < source.size() && (source[pos] == '"' || source[pos] == '\'')) {
                // Searches for the same quote that opened the value, so the other kind, white
                // space and ">" may stand inside. A quote that never closes takes the rest of the
                // source.
                const std::size_t close = source.find(source[pos], pos + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? source.size() : close;
                value = source.substr(pos + 1, valueEnd - pos - 1);
                pos = close == std::string_view::npos ? source.size() : close + 1;
            } else {
                // An unquoted value ends at white space or ">" but not at "/", so
                // type=application/json keeps its whole value.
                const std::size_t start = pos;
                while (pos < source.size() && !IsSpace(source[pos]) && source[pos] != '>') ++pos;
                value = source.substr(start, pos - start);
            }
        }
        // The first of two attributes with one name counts, as in a browser.
        if (!tag.Attribute(name)) tag.attributes.emplace_back(std::move(name), value);
    }
    return source.size();
}

// Walks the markup: onTag for every start tag (with a raw-text element's contents), onText for every
// run of text between tags. Either returns true to stop the walk.
void WalkMarkup(std::string_view source, const std::function<bool(const Tag&)>& onTag,
                const std::function<bool(std::string_view)>& onText) {
    // pos is where the next "<" is sought and textStart where the pending text began. They part
    // after a "<" that starts no tag, so that "a < b" stays one run.
    std::size_t pos = 0;
    std::size_t textStart = 0;
    while (pos < source.size()) {
        const std::size_t lt = source.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= source.size()) break;
        const char next = source[lt + 1];
        std::size_t after = 0;
        // Tested before the general "!" case, because a comment may hold ">" and must run to its
        // "-->".
        if (source.substr(lt, 4) == "<!--") {
            const std::size_t close = source.find("-->", lt + 4);
            after = close == std::string_view::npos ? source.size() : close + 3;
        } else if (next == '!' || next == '?' || next == '/') {
            // End tags, doctypes and the like are skipped up to the next ">" and reach neither
            // callback, but they do end the run of text before them.
            const std::size_t close = source.find('>', lt + 1);
            after = close == std::string_view::npos ? source.size() : close + 1;
        } else if (IsAsciiLetter(next)) {
            Tag tag;
            after = ReadStartTag(source, lt + 1, tag);
            if (IsRawTextElement(tag.name)) {
                const std::size_t close = FindEndTag(source, tag.name, after);
                const std::size_t contentEnd = close == std::string_view::npos ? source.size() : close;
                tag.rawText = source.substr(after, contentEnd - after);
                // Moves past the end tag's own ">", so the walk goes on behind the element; its
                // contents go into rawText and are never passed to onText.
                const std::size_t closeEnd =
                    close == std::string_view::npos ? std::string_view::npos : source.find('>', close);
                after = closeEnd == std::string_view::npos ? source.size() : closeEnd + 1;
            }
            // The text comes first because it stands before the tag; when onText stops the walk,
            // the tag is not reported. Between adjacent tags the run is empty, so onText must
            // accept an empty view.
            if (onText(source.substr(textStart, lt - textStart)) || onTag(tag)) return;
            pos = textStart = after;
            continue;
        } else {
            pos = lt + 1;  // a "<" that starts no tag is text
            continue;
        }
        if (onText(source.substr(textStart, lt - textStart))) return;
        pos = textStart = after;
    }
    // What is left after the last tag, including a final lone "<". The bound keeps substr from
    // throwing.
    onText(source.substr(std::min(textStart, source.size())));
}

const auto kNoTag = [](const Tag&) { return false; };
const auto kNoText = [](std::string_view) { return false; };

}  // namespace

std::optional<std::string_view> FindScriptText(std::string_view source, std::string_view id,
                                               std::string_view type) {
    std::optional<std::string_view> found;
    WalkMarkup(
        source,
        [&](const Tag& tag) {
            // A script without an id compares unequal to any id asked for, even an empty one.
            if (tag.name != "script" || tag.Attribute("id") != id) return false;
            const std::optional<std::string_view> scriptType = tag.Attribute("type");
            // A script with the right id but another type, or none, does not end the search; a
            // later one may still fit.
            if (!scriptType || !EqualsIgnoreAsciiCase(Trimmed(*scriptType), type)) return false;
            found = tag.rawText;
            return true;
        },
        kNoText);
    return found;
}

bool HasElementWithId(std::string_view source, std::string_view id) {
    bool found = false;
    WalkMarkup(
        source, [&](const Tag& tag) { return found = tag.Attribute("id") == id; }, kNoText);
    return found;
}

std::optional<std::string_view> FindText(std::string_view source,
                                         const std::function<bool(std::string_view)>& holds) {
    std::optional<std::string_view> found;
    // holds sees the run with its white space, and trimming is done only for the result. Tags and
    // comments split runs, so a phrase with a tag in its middle is never seen whole.
    WalkMarkup(source, kNoTag, [&](std::string_view text) {
        if (!holds(text)) return false;
        found = Trimmed(text);
        return true;
    });
    return found;
}

}  // namespace kiboro

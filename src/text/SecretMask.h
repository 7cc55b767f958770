#pragma once
// Hides a secret (the account password) in page text before the text goes to disk: the order log,
// a run's saved page, the addresses in a receipt. A page may hold the secret in many forms, and
// every form that a browser or a server could read back as the secret is hidden.

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro {

class SecretMask {
  public:
    static constexpr std::string_view kMask = "********";

    // secret: CP932. Empty: nothing is hidden.
    explicit SecretMask(std::string_view secret = {});

    // text with every occurrence of the secret replaced by kMask. text may be CP932 (a converted
    // page source), UTF-8 (a serialised document) or EUC-JP: each character of the secret is found
    // written as its bytes in UTF-8, EUC-JP or Shift_JIS, each byte as itself or percent-encoded
    // ("%XX" in either letter case, "+" for a space), or as an HTML character reference (decimal,
    // hexadecimal or one of the names HTML escapes with, with or without ";"), in any mix from one
    // character to the next. Where occurrences overlap, the longest from the first is hidden.
    std::string Masked(std::string_view text) const;

    bool Empty() const { return Secret_.empty(); }

  private:
    struct Character {
        bool space = false;                  // written "+" in a form's encoding
        bool percent = false;                // "%", which BytesEnd reads as an escape first
        char32_t codePoint = 0;              // for character references; 0 when unknown
        std::vector<std::string> encodings;  // the character's bytes in UTF-8, EUC-JP and Shift_JIS
    };

    // Where an occurrence of the secret that begins at from ends (the longest); npos when none does.
    std::size_t OccurrenceEnd(std::string_view text, std::size_t from) const;

    std::vector<Character> Secret_;
    std::bitset<256> FirstBytes_;  // the bytes an occurrence can begin with
};

}  // namespace kiboro

#pragma once
// The log of the pages of the last order run: beside the settings file, same name with the
// extension "log". Each entry is appended and followed by CR LF. Failures to write are ignored:
// the log only helps to see what happened and never stops an order.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro::order {

// "kiboro.dat" -> "kiboro.log", in the same folder.
std::filesystem::path OrderLogPath(const std::filesystem::path& settingsFile);

class OrderLog {
  public:
    // Deletes the log of the run before; a missing file is no error.
    explicit OrderLog(std::filesystem::path path);

    // The text, with every occurrence of the secret replaced by "********", is appended with CR LF.
    // The file is made readable by its owner only before its first byte is written.
    void Append(std::string_view entry);

    // A CP932 text that must never reach the file (the account password). Empty: nothing is hidden.
    // Entries are page sources converted to CP932, so the secret is found in every form in which a
    // page may echo it: as it is, as HTML character references (named, decimal or hexadecimal, for
    // any of its characters), and percent-encoded in UTF-8, EUC-JP or Shift_JIS (either letter case,
    // bytes below 0x80 also left as they are, "+" for a space), and in any mix of these.
    void SetSecret(std::string_view secret);

    const std::filesystem::path& Path() const { return Path_; }

  private:
    // One character of the secret and the bytes a page may encode it from.
    struct SecretCharacter {
        std::string cp932;                      // as the converted page holds it
        char32_t codePoint = 0;                 // for character references; 0 when unknown
        std::vector<std::string> encodedBytes;  // UTF-8, EUC-JP and Shift_JIS, for percent-encoding
    };

    // Where an occurrence of the secret that begins at from ends (the longest); npos when none does.
    std::size_t SecretEndingAt(std::string_view entry, std::size_t from) const;
    std::string Masked(std::string_view entry) const;

    std::filesystem::path Path_;
    std::vector<SecretCharacter> Secret_;
};

}  // namespace kiboro::order

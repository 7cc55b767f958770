#pragma once
// The log of the pages of the last order run: beside the settings file, same name with the
// extension "log". Each entry is appended and followed by CR LF. Failures to write are ignored:
// the log only helps to see what happened and never stops an order.

#include <filesystem>
#include <string>
#include <string_view>

#include "text/SecretMask.h"

namespace kiboro::order {

// "kiboro.dat" -> "kiboro.log", in the same folder.
std::filesystem::path OrderLogPath(const std::filesystem::path& settingsFile);

class OrderLog {
  public:
    // Deletes the log of the run before; a missing file is no error.
    explicit OrderLog(std::filesystem::path path);

    // The text, with every occurrence of the secret hidden, is appended with CR LF.
    // The file is made readable by its owner only before its first byte is written.
    void Append(std::string_view entry);

    // A CP932 text that must never reach the file (the account password), in any form a page may
    // echo it in (see SecretMask). Empty: nothing is hidden.
    void SetSecret(std::string_view secret);

    const std::filesystem::path& Path() const { return Path_; }

  private:
    std::filesystem::path Path_;
    SecretMask Secret_;
};

}  // namespace kiboro::order

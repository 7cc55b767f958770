#include "order/OrderLog.h"

#include <fstream>
#include <system_error>

namespace kiboro::order {

std::filesystem::path OrderLogPath(const std::filesystem::path& settingsFile) {
    std::filesystem::path log = settingsFile;
    log.replace_extension(".log");
    return log;
}

OrderLog::OrderLog(std::filesystem::path path) : Path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::remove(Path_, ignored);
}

void OrderLog::SetSecret(std::string_view secret) { Secret_ = SecretMask(secret); }

void OrderLog::Append(std::string_view entry) {
    std::error_code error;
    if (!std::filesystem::exists(Path_, error)) {
        // Create it empty and restrict it before any page text goes in.
        std::ofstream(Path_, std::ios::binary | std::ios::app).close();
        std::filesystem::permissions(Path_,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, error);
        if (error) return;
    }
    std::ofstream out(Path_, std::ios::binary | std::ios::app);
    if (!out) return;
    // The marketplace never echoes the password, but a page that did must not put it on disk.
    out << Secret_.Masked(entry) << "\r\n";
}

}  // namespace kiboro::order

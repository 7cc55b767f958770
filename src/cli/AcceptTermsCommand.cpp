#include "cli/AcceptTermsCommand.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/CommandLine.h"
#include "cli/InstanceLock.h"
#include "core/AppSettings.h"
#include "core/OrderTable.h"
#include "text/Cp932.h"

namespace kiboro::cli {
namespace {

bool IsYes(std::string answer) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!answer.empty() && blank(answer.back())) answer.pop_back();
    std::size_t start = 0;
    while (start < answer.size() && blank(answer[start])) ++start;
    return ToLowerCp932(answer.substr(start)) == "yes";
}

}  // namespace

int RunAcceptTermsCommand(const std::vector<std::string>& args,
                          const std::vector<std::filesystem::path>& helpFolders, bool terminal,
                          std::istream& in, std::ostream& out, std::ostream& err) {
    const core::Result<Options> options = ParseOptions(args, {kSettingsOption});
    if (!options) {
        err << "kiboro: " << options.error().reason << "\n";
        return 2;
    }
    if (!terminal) {
        err << "kiboro: accept-terms asks for your acceptance on a terminal; run it in one.\n";
        return 1;
    }
    const std::filesystem::path path = SettingsFileFor(*options);
    // Every program that writes the file holds its lock: a running instance keeps its own copy of
    // the settings and would write the old value back.
    InstanceLock lock;
    if (const core::MaybeError error = lock.Acquire(path)) {
        err << "kiboro: " << error->reason << "\n";
        return 1;
    }
    // On the heap: the table holds 100 orders with their options.
    auto settings = std::make_unique<core::AppSettings>();
    auto table = std::make_unique<core::OrderTable>();
    if (const core::MaybeError error = core::LoadSettings(path, *settings, *table)) {
        err << "kiboro: " << error->reason << "\n";
        return 1;
    }
    if (settings->Agree != 0) {
        out << "The terms of use are already accepted in " << path.string() << ".\n";
        return 0;
    }

    const std::optional<std::filesystem::path> termsFile = FindHelpText(helpFolders, kTermsTextFile);
    std::ifstream terms;
    if (termsFile) terms.open(*termsFile, std::ios::binary);
    const std::string text = terms ? std::string(std::istreambuf_iterator<char>(terms), {}) : std::string();
    if (text.empty()) {
        err << "kiboro: The terms of use (" << kTermsTextFile
            << ") were not found beside the program or in ../share/kiboro, so they cannot be accepted.\n";
        return 1;
    }
    out << text << "\n"
        << "Do you accept these terms of use? Type yes to accept: " << std::flush;
    std::string answer;
    if (!std::getline(in, answer) || !IsYes(answer)) {
        err << "kiboro: The terms of use were not accepted; nothing was stored.\n";
        return 1;
    }

    settings->Agree = 1;
    const core::FixedLayout layout(*settings);
    if (const core::MaybeError error =
            core::StoreSettings(path, core::StoreMode::SettingsOnly, *settings, *table, layout)) {
        err << "kiboro: The acceptance was not stored: " << error->reason << "\n";
        return 1;
    }
    out << "The terms of use are accepted; stored in " << path.string() << ".\n";
    return 0;
}

}  // namespace kiboro::cli

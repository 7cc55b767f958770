/*
 * Runs a marketsim server inside the test process and reads back what it did from its log file.
 * The constructor only makes the temporary folder; Start builds the server from the configuration
 * and then writes the endpoints file. Before Start, the calls that pass through to the server do
 * nothing or give 0, false or a text without a host. Requests and Commits each parse the whole log
 * anew through LogLines, so they see what has reached the file by then.
 */
#include "MarketSim.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace kiboro::test {

MarketSim::MarketSim() : MarketSim(Config{}) {}

MarketSim::MarketSim(Config config) : Config_(std::move(config)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiboro-marketsim-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself. When it fails, Folder_ stays empty, which Start
    // reports and the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) Folder_ = pattern;
}

MarketSim::~MarketSim() {
    Stop();
    if (!Folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }
}

std::string MarketSim::Start() {
    if (Folder_.empty()) return "cannot create a temporary folder";
    marketsim::MarketSimOptions options;
    options.user = Config_.user;
    options.password = Config_.password;
    options.versionText = Config_.versionText;
    options.scenarios = Config_.scenarios;
    options.latency = std::chrono::milliseconds(Config_.latencyMs);
    options.connectCost = std::chrono::milliseconds(Config_.connectCostMs);
    options.clockOffset = Config_.clockOffset;
    options.logPath = LogPath();
    Server_ = std::make_unique<marketsim::MarketSimServer>(options);
    if (auto error = Server_->Start(); !error.empty()) return error;
    // Written last, because the free ports are known only once the server has started.
    return Server_->WriteEndpointsFile(EndpointsPath());
}

void MarketSim::Stop() {
    // Server_ is kept, so the port and host calls still ask the stopped server rather than fall
    // back to 0 or an empty text.
    if (Server_) Server_->Stop();
}

int MarketSim::Port() const { return Server_ ? Server_->Port() : 0; }

int MarketSim::HttpsPort() const { return Server_ ? Server_->HttpsPort() : 0; }

int MarketSim::TimePort() const { return Server_ ? Server_->TimePort() : 0; }

std::string MarketSim::Url(std::string_view site, std::string_view path) const {
    return (Server_ ? Server_->Origin(site) : std::string()) + std::string(path);
}

std::string MarketSim::Host(std::string_view site) const {
    return Server_ ? Server_->Host(site) : std::string();
}

std::string MarketSim::SetScenarios(std::string_view list) {
    return Server_ ? Server_->SetScenarios(list) : "not started";
}

void MarketSim::SetClockOffset(double seconds) {
    if (Server_) Server_->SetClockOffset(seconds);
}

void MarketSim::ReleaseHeld() {
    if (Server_) Server_->ReleaseHeld();
}

bool MarketSim::WaitForHeld(int count, std::chrono::milliseconds timeout) {
    return Server_ && Server_->WaitForHeld(count, timeout);
}

std::vector<marketsim::JsonValue> MarketSim::LogLines() const {
    std::vector<marketsim::JsonValue> lines;
    // A log that does not exist yet fails to open, the loop ends at once and the result is empty.
    std::ifstream in(LogPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        lines.push_back(marketsim::ParseJson(line).value_or(marketsim::JsonValue{}));
    }
    return lines;
}

std::vector<marketsim::JsonValue> MarketSim::Requests(std::string_view page) const {
    std::vector<marketsim::JsonValue> requests;
    for (auto& line : LogLines()) {
        // A commit line has an event and is left out here, so the two kinds never mix.
        if (line.Find("event") == nullptr && line.Find("method") != nullptr &&
            (page.empty() || line.TextOf("page") == page)) {
            requests.push_back(std::move(line));
        }
    }
    return requests;
}

std::vector<marketsim::JsonValue> MarketSim::Commits() const {
    std::vector<marketsim::JsonValue> commits;
    for (auto& line : LogLines()) {
        if (line.TextOf("event") == "commit") commits.push_back(std::move(line));
    }
    return commits;
}

std::filesystem::path MarketSim::BinaryPath() { return KIBORO_MARKETSIM_BINARY; }

}  // namespace kiboro::test

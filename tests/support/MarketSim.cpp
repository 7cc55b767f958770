#include "MarketSim.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace kiboro::test {

MarketSim::MarketSim() : MarketSim(Config{}) {}

MarketSim::MarketSim(Config config) : config_(std::move(config)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiboro-marketsim-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

MarketSim::~MarketSim() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string MarketSim::Start() {
    if (folder_.empty()) return "cannot create a temporary folder";
    marketsim::MarketSimOptions options;
    options.user = config_.user;
    options.password = config_.password;
    options.versionText = config_.versionText;
    options.scenarios = config_.scenarios;
    options.latency = std::chrono::milliseconds(config_.latencyMs);
    options.connectCost = std::chrono::milliseconds(config_.connectCostMs);
    options.clockOffset = config_.clockOffset;
    options.logPath = LogPath();
    server_ = std::make_unique<marketsim::MarketSimServer>(options);
    if (auto error = server_->Start(); !error.empty()) return error;
    return server_->WriteEndpointsFile(EndpointsPath());
}

void MarketSim::Stop() {
    if (server_) server_->Stop();
}

int MarketSim::Port() const { return server_ ? server_->Port() : 0; }

int MarketSim::HttpsPort() const { return server_ ? server_->HttpsPort() : 0; }

int MarketSim::TimePort() const { return server_ ? server_->TimePort() : 0; }

std::string MarketSim::Url(std::string_view site, std::string_view path) const {
    return (server_ ? server_->Origin(site) : std::string()) + std::string(path);
}

std::string MarketSim::Host(std::string_view site) const {
    return server_ ? server_->Host(site) : std::string();
}

std::string MarketSim::SetScenarios(std::string_view list) {
    return server_ ? server_->SetScenarios(list) : "not started";
}

void MarketSim::SetClockOffset(double seconds) {
    if (server_) server_->SetClockOffset(seconds);
}

void MarketSim::ReleaseHeld() {
    if (server_) server_->ReleaseHeld();
}

bool MarketSim::WaitForHeld(int count, std::chrono::milliseconds timeout) {
    return server_ && server_->WaitForHeld(count, timeout);
}

std::vector<marketsim::JsonValue> MarketSim::LogLines() const {
    std::vector<marketsim::JsonValue> lines;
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

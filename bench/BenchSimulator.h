#pragma once
// The marketplace simulator for a benchmark, in this process: its request log in folder (none when
// folder is empty) and the endpoints that point kiboro at it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MarketSimServer.h"
#include "SimJson.h"
#include "core/Endpoints.h"

namespace kiboro::bench {

class BenchSimulator {
  public:
    // latency and connectCost: the network the simulator models (see MarketSimOptions).
    explicit BenchSimulator(const std::filesystem::path& folder, std::chrono::milliseconds latency = {},
                            std::chrono::milliseconds connectCost = {})
        : Folder_(folder), Server_(Options(folder, latency, connectCost)) {}

    // Starts the server and loads its endpoints; an empty text on success, else why not.
    std::string Start() {
        if (std::string error = Server_.Start(); !error.empty()) return error;
        const std::filesystem::path file =
            (Folder_.empty() ? std::filesystem::temp_directory_path() : Folder_) /
            ("kiboro-bench-endpoints-" + std::to_string(Server_.Port()) + ".ini");
        if (std::string error = Server_.WriteEndpointsFile(file); !error.empty()) return error;
        Endpoints_ = core::DefaultEndpoints();
        const core::MaybeError loaded = core::LoadEndpoints(file, Endpoints_);
        std::filesystem::remove(file);
        return loaded ? loaded->reason : std::string();
    }

    marketsim::MarketSimServer& Server() { return Server_; }
    const core::Endpoints& SimEndpoints() const { return Endpoints_; }
    std::filesystem::path LogPath() const { return Folder_.empty() ? Folder_ : Folder_ / "requests.jsonl"; }

    // Every line of the request log so far, parsed; a line that is not JSON stands as a Null value,
    // so that positions in the log stay as they are.
    std::vector<marketsim::JsonValue> LogLines() const {
        std::vector<marketsim::JsonValue> lines;
        std::ifstream in(LogPath());
        std::string line;
        while (std::getline(in, line))
            lines.push_back(marketsim::ParseJson(line).value_or(marketsim::JsonValue{}));
        return lines;
    }

  private:
    static marketsim::MarketSimOptions Options(const std::filesystem::path& folder,
                                               std::chrono::milliseconds latency,
                                               std::chrono::milliseconds connectCost) {
        marketsim::MarketSimOptions options;
        if (!folder.empty()) options.logPath = folder / "requests.jsonl";
        options.latency = latency;
        options.connectCost = connectCost;
        return options;
    }

    std::filesystem::path Folder_;
    marketsim::MarketSimServer Server_;
    core::Endpoints Endpoints_;
};

// The arrival time of the last basket form in a simulator's request log, in microseconds; -1 when
// there is none.
inline std::int64_t LastBasketFormArrival(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string line;
    std::int64_t last = -1;
    while (std::getline(in, line)) {
        const auto json = marketsim::ParseJson(line);
        if (json && json->TextOf("page") == "basket-form") last = json->IntOf("t_us");
    }
    return last;
}

}  // namespace kiboro::bench

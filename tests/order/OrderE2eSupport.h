#pragma once
// Shared by the end-to-end order tests: a simulator, a settings file in a folder of its own, and
// the endpoints that point at the simulator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MarketSim.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Endpoints.h"
#include "text/Cp932.h"

namespace kiboro::test {

class OrderE2eBase : public ::testing::Test {
  protected:
    explicit OrderE2eBase(MarketSim::Config config = {}) : Sim_(std::move(config)) {}

    void SetUp() override {
        ASSERT_EQ(Sim_.Start(), "");
        Endpoints_ = core::DefaultEndpoints();
        ASSERT_FALSE(core::LoadEndpoints(Sim_.EndpointsPath(), Endpoints_).has_value());
        Dir_ = Sim_.Folder() / "profile";
        std::filesystem::create_directories(Dir_);
        SettingsPath_ = Dir_ / "kiboro.dat";
        Settings_.UserID = "test-user";
        Settings_.Password = "test-pass";
        Settings_.UseQuickOrder = 0;
    }
    void TearDown() override { Sim_.ReleaseHeld(); }

    // An order of the simulator's item at path (on site "item" or "books"), secondsAhead from now.
    core::OrderItem Order(const std::string& site, const std::string& path, const std::string& id,
                          int secondsAhead, int count = 1) const {
        core::OrderItem item;
        item.ID = id;
        item.URL = Sim_.Url(site, path);
        item.Name = "item " + id;
        item.OrderCnt = count;
        item.OrderTime = core::SystemClock().Now() + secondsAhead;
        return item;
    }

    void WriteSettings() {
        const core::FixedLayout layout(Settings_);
        ASSERT_FALSE(
            core::StoreSettings(SettingsPath_, core::StoreMode::FullRewrite, Settings_, Table_, layout)
                .has_value());
    }

    static std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

    // The basket form requests that reached the simulator.
    std::vector<marketsim::JsonValue> BasketForms() const { return Sim_.Requests("basket-form"); }

    MarketSim Sim_;
    core::Endpoints Endpoints_;
    std::filesystem::path Dir_;
    std::filesystem::path SettingsPath_;
    core::AppSettings Settings_;
    core::OrderTable Table_;
};

}  // namespace kiboro::test

#pragma once
// Today's item pages on item.localhost, drawn by script (listed at the top of AppItemRoom.cpp).

#include <ctime>
#include <map>
#include <mutex>

#include "SimAppPages.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

class AppItemRoom {
  public:
    explicit AppItemRoom(SimHouse& house) : House_(house) {}

    // GET /sim-shop/<name>/ of an app item: its page, step "app-item".
    void SendItemPage(RequestContext& ctx, httplib::Response& res, const AppItem& item);
    // The sale start of a presale item: set by the address of its page (?sale, ?sale_in, by the
    // marketplace's clock) and kept for the item until another address sets it; an hour from the
    // first time it is asked for until then.
    std::time_t SaleStartOf(const AppItem& item, const FormFields& query);

  private:
    SimHouse& House_;
    std::mutex Mutex_;
    std::map<std::int64_t, std::time_t> SaleStarts_;
};

}  // namespace kiboro::marketsim

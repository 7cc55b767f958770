#pragma once
// The classic shop front: item and book pages, the affiliate redirect and the inquiry page (listed
// at the top of ItemHostRoom.cpp). The item host's app items go to AppItemRoom.

#include "AppItemRoom.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

class ItemHostRoom {
  public:
    ItemHostRoom(SimHouse& house, AppItemRoom& appItems) : House_(house), AppItems_(appItems) {}

    void ServeItemHost(RequestContext& ctx, httplib::Response& res);
    void ServeBooksHost(RequestContext& ctx, httplib::Response& res);
    void ServeAffiliateHost(RequestContext& ctx, httplib::Response& res);
    void ServeAskHost(RequestContext& ctx, httplib::Response& res);

  private:
    SimHouse& House_;
    AppItemRoom& AppItems_;
};

}  // namespace kiboro::marketsim

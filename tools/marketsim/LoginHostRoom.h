#pragma once
// The classic login on login.localhost and the look-alike login on fake-login.localhost (listed at
// the top of LoginHostRoom.cpp).

#include "AccountLoginRoom.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

class LoginHostRoom {
  public:
    LoginHostRoom(SimHouse& house, AccountLoginRoom& accountLogin)
        : House_(house), AccountLogin_(accountLogin) {}

    void ServeLoginHost(RequestContext& ctx, httplib::Response& res);
    void ServeFakeLoginHost(RequestContext& ctx, httplib::Response& res);
    // The login form, on the login host's page or on the book store's own login page; either way it
    // posts to the login host. failed: the page tells that the last attempt was refused.
    void SendLoginPage(RequestContext& ctx, httplib::Response& res, bool failed);

  private:
    SimHouse& House_;
    AccountLoginRoom& AccountLogin_;
};

}  // namespace kiboro::marketsim

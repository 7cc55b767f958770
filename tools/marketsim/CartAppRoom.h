/*
 * Declares the room behind the cart.step host: the server's Handle passes it that host's requests
 * through Serve, and the private methods cover the page, the login callback, the add and the
 * order. One object serves many worker threads at once, so the baskets it keeps in memory are
 * shared state.
 */
#pragma once
// Today's basket application on cart.step.localhost (listed at the top of CartAppRoom.cpp).

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AccountLoginRoom.h"
#include "AppItemRoom.h"
#include "SimAppPages.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

class CartAppRoom {
  public:
    CartAppRoom(SimHouse& house, AccountLoginRoom& accountLogin, AppItemRoom& appItems)
        : House_(house), AccountLogin_(accountLogin), AppItems_(appItems) {}

    void Serve(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);

  private:
    // The basket application's session: the basket and who it belongs to.
    struct CartSession {
        std::string member;  // empty: a guest
        std::vector<CartLine> lines;
    };

    std::string AuthorizeUrl(std::string_view path = "/sso/authorize", std::string_view route = {}) const;
    bool AllowOrigin(const httplib::Request& req, httplib::Response& res) const;
    std::optional<JsonAnswer> CartAddRefusal(const JsonValue& body, const AppItem* item, const AppSku* sku,
                                             std::optional<std::int64_t> quantity);
    void SendCartApp(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    void CartCallback(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    // Handle lets OPTIONS through to this host alone and answers 405 on the others.
    void CartAddPreflight(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    void CartAdd(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    void OrderConfirm(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    // ctx is const here, so this cannot set ctx.logged; Handle still writes the request's own line
    // after Serve unless that flag is set elsewhere.
    void LogCartAdd(const RequestContext& ctx, const std::string& resultCode);

    // Borrowed, so all three must outlive this room; Impl declares them before Cart_, which makes
    // them be destroyed after it.
    SimHouse& House_;
    AccountLoginRoom& AccountLogin_;
    AppItemRoom& AppItems_;
    std::mutex Mutex_;
    // Adding a session leaves references to the others valid, but two requests with the same
    // cookie can reach one basket at once.
    std::map<std::string, CartSession> Sessions_;  // by cookie sim_cart
};

}  // namespace kiboro::marketsim

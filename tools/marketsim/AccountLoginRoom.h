#pragma once
// Today's step-by-step login on login.account.localhost (listed at the top of
// AccountLoginRoom.cpp). Its one client is the basket application (CartAppRoom).

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "SimAppPages.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

// The basket application as the login's client: its id, and the path on cart.step it returns to.
inline constexpr const char* kCartClientId = "sim-cart";
inline constexpr const char* kCartCallbackPath = "/auth/callback";

class AccountLoginRoom {
  public:
    explicit AccountLoginRoom(SimHouse& house) : House_(house) {}

    void Serve(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);

    std::string CartCallbackUrl() const;
    // The sign-in application for the authorization request in ctx's query; the look-alike sign-in
    // (LoginHostRoom) shows it too.
    SignInView SignInFor(const RequestContext& ctx);
    // The member a one-time code was issued to, for the basket application's callback; the code is
    // used up. Nothing for a code the login did not issue or has taken back already.
    std::optional<std::string> RedeemCode(const std::string& code);

  private:
    struct PendingCode {
        std::string member;
        std::string redirectUri;
    };

    bool KnownClient(const std::string& clientId, const std::string& redirectUri) const;
    bool IsCartCallback(const std::string& url) const;
    std::optional<std::string> RememberedMember(const httplib::Request& req);
    bool RefuseAuthorization(RequestContext& ctx, httplib::Response& res);
    void SendAuthorize(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    void SendUpgrade(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);
    void AccountLogin(RequestContext& ctx, const httplib::Request& req, httplib::Response& res);

    SimHouse& House_;
    // The codes not yet used, and the members remembered by their browsers' cookies.
    std::mutex Mutex_;
    std::map<std::string, PendingCode> Codes_;
    std::map<std::string, std::string> RememberedMembers_;
};

}  // namespace kiboro::marketsim

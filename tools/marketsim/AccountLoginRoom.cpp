//   login.account.localhost  (AccountLoginHost https://login.account.localhost:TLSPORT; UTF-8 pages)
//     GET  /sso/authorize?client_id=sim-cart&redirect_uri=https://cart.step.localhost:TLSPORT/auth/callback
//          &response_type=code&scope=openid[&prompt=login]#/sign_in   page "account-authorize": the
//          sign-in application in <div id="app">; another client, address (the callback with any query
//          is the same address) or response type: 400. A
//          browser the login remembers (cookie sim_account) gets a 302 to /session/upgrade with the
//          same query, unless prompt=login. The application's steps, by the address's fragment:
//            #/sign_in           <input name="username" id="user_id">, <div role="button">次へ</div>;
//                                300 ms after 次へ the fragment becomes
//            #/sign_in/password  <input type="password" name="password" id="password_current">,
//                                <div role="button">ログイン</div>
//            #/sign_in/code      (scenario login-code) <input name="code" id="verification_code">
//                                labelled "認証コード", <div role="button">認証する</div>
//          Enter in a field acts as its step's control. A refusal shows in [role="alert"] and the step
//          stays ("ユーザIDまたはパスワードが正しくありません"); success sends the browser to the
//          redirect. The fields' values count only as input events told them (a script sets one with
//          the element's native value setter and an input event); with login-trusted-only the
//          fields and controls ignore events that scripts made (event.isTrusted false).
//     GET  /session/upgrade?<the same query>  page "account-upgrade": "ようこそ <ID>", the password
//          step's field and control, a link "別のIDでログイン" (prompt=login); a browser the login does
//          not remember gets a 302 to the sign-in.
//     POST /v2/login   page "account-login", JSON {"username","password","client_id","redirect_uri"
//          [,"code"]}: 401 {"status":"error","message"} for a wrong account or code; with login-code,
//          200 {"status":"challenge"} until the code "123456" comes; else 200 {"status":"ok",
//          "redirect":"<redirect_uri>?code=<one-time code>"} and Set-Cookie sim_account (a year).

#include "AccountLoginRoom.h"

namespace kiboro::marketsim {
namespace {

// The member the login remembers for a browser, and the code its code step takes.
constexpr const char* kAccountCookie = "sim_account";
constexpr const char* kAccountCookieAttributes = "; Path=/; Max-Age=31536000; Secure; HttpOnly; SameSite=Lax";
constexpr const char* kVerificationCode = "123456";

JsonAnswer LoginRefusal(int status, std::string_view message) {
    return {status, JsonObject({{"status", JsonText("error")}, {"message", JsonText(message)}}), {}};
}

}  // namespace

void AccountLoginRoom::Serve(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    static constexpr Route<AccountLoginRoom> kRoutes[] = {
        {"GET", "/sso/authorize", &AccountLoginRoom::SendAuthorize},
        {"GET", "/session/upgrade", &AccountLoginRoom::SendUpgrade},
        {"POST", "/v2/login", &AccountLoginRoom::AccountLogin},
    };
    Dispatch(*this, kRoutes, ctx, req, res);
}

std::string AccountLoginRoom::CartCallbackUrl() const {
    return House_.Hosts().Origin("cart.step") + kCartCallbackPath;
}

// The basket application is the login's one client; it must name its own address to return to
// (with a query of its own, such as the route to go back to).
bool AccountLoginRoom::KnownClient(const std::string& clientId, const std::string& redirectUri) const {
    return clientId == kCartClientId && IsCartCallback(redirectUri);
}

bool AccountLoginRoom::IsCartCallback(const std::string& url) const {
    return url.substr(0, url.find('?')) == CartCallbackUrl();
}

std::optional<std::string> AccountLoginRoom::RedeemCode(const std::string& code) {
    const std::lock_guard lock(Mutex_);
    const auto it = Codes_.find(code);
    if (it == Codes_.end() || !IsCartCallback(it->second.redirectUri)) return std::nullopt;
    std::string member = it->second.member;
    Codes_.erase(it);
    return member;
}

std::optional<std::string> AccountLoginRoom::RememberedMember(const httplib::Request& req) {
    const std::string token = CookieValue(req.get_header_value("Cookie"), kAccountCookie);
    const std::lock_guard lock(Mutex_);
    const auto it = RememberedMembers_.find(token);
    if (token.empty() || it == RememberedMembers_.end()) return std::nullopt;
    return it->second;
}

// An authorization request the login does not take: a plain refusal, no application.
bool AccountLoginRoom::RefuseAuthorization(RequestContext& ctx, httplib::Response& res) {
    if (KnownClient(Field(ctx.query, "client_id"), Field(ctx.query, "redirect_uri")) &&
        Field(ctx.query, "response_type") == "code") {
        return false;
    }
    res.status = 400;
    SetPage(res, RenderPlainPage("ログイン", "リクエストが正しくありません。"), Charset::Utf8);
    return true;
}

SignInView AccountLoginRoom::SignInFor(const RequestContext& ctx) {
    SignInView view;
    view.clientId = Field(ctx.query, "client_id");
    view.redirectUri = Field(ctx.query, "redirect_uri");
    view.loginUrl = House_.Hosts().Origin("login.account") + "/v2/login";
    view.trustedOnly = House_.ScenarioSwitches().TakeFlag(Fault::LoginTrustedOnly);
    return view;
}

void AccountLoginRoom::SendAuthorize(RequestContext& ctx, const httplib::Request& req,
                                     httplib::Response& res) {
    ctx.page = "account-authorize";
    if (RefuseAuthorization(ctx, res)) return;
    std::string upgrade;
    if (RememberedMember(req) && Field(ctx.query, "prompt") != "login") {
        upgrade = House_.Hosts().Origin("login.account") + "/session/upgrade?" + QueryText(ctx.query);
    }
    const SignInView view = SignInFor(ctx);
    House_.SendPage(
        ctx, res, "account-authorize",
        [&view](PageOptions options) { return RenderSignInPage(view, options); }, upgrade, Charset::Utf8);
}

void AccountLoginRoom::SendUpgrade(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    ctx.page = "account-upgrade";
    if (RefuseAuthorization(ctx, res)) return;
    const std::optional<std::string> member = RememberedMember(req);
    if (!member) {
        res.set_redirect(
            House_.Hosts().Origin("login.account") + "/sso/authorize?" + QueryText(ctx.query) + "#/sign_in",
            302);
        return;
    }
    SignInView view = SignInFor(ctx);
    view.mode = SignInView::Mode::Upgrade;
    view.member = *member;
    view.otherIdUrl = "/sso/authorize?" + QueryText(ctx.query) + "&prompt=login#/sign_in";
    House_.SendPage(
        ctx, res, "account-upgrade", [&view](PageOptions options) { return RenderSignInPage(view, options); },
        {}, Charset::Utf8);
}

// POST /v2/login: the account (and, where a code step stands between, the code) as JSON; on
// success a one-time code for the client's address, and the browser is remembered.
void AccountLoginRoom::AccountLogin(RequestContext& ctx, const httplib::Request&, httplib::Response& res) {
    House_.AnswerJson(ctx, res, "account-login", [this, &ctx]() -> JsonAnswer {
        const std::string redirectUri = Field(ctx.form, "redirect_uri");
        if (!KnownClient(Field(ctx.form, "client_id"), redirectUri)) {
            return LoginRefusal(400, "リクエストが正しくありません。");
        }
        const std::string user = Field(ctx.form, "username");
        const MarketSimOptions& options = House_.Options();
        if (user != options.user || Field(ctx.form, "password") != options.password) {
            return LoginRefusal(401, "ユーザIDまたはパスワードが正しくありません");
        }
        const auto code = ctx.form.find("code");
        if (code == ctx.form.end() && House_.ScenarioSwitches().TakeFlag(Fault::LoginCode)) {
            return {200, JsonObject({{"status", JsonText("challenge")}}), {}};
        }
        if (code != ctx.form.end() && code->second != kVerificationCode) {
            return LoginRefusal(401, "認証コードが正しくありません");
        }
        const std::string issued = NewSessionId();
        const std::string token = NewSessionId();
        {
            const std::lock_guard lock(Mutex_);
            Codes_[issued] = {user, redirectUri};
            RememberedMembers_[token] = user;
        }
        const char separator = redirectUri.find('?') == std::string::npos ? '?' : '&';
        return {200,
                JsonObject({{"status", JsonText("ok")},
                            {"redirect", JsonText(redirectUri + separator + "code=" + issued)}}),
                std::string(kAccountCookie) + "=" + token + kAccountCookieAttributes};
    });
}

}  // namespace kiboro::marketsim

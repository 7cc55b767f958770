// The classic login, where every classic order step's basket goes to log in, and a look-alike of
// it on another host. Pages are EUC-JP but the look-alike sign-in application's (UTF-8).
//
//   login.localhost         (LoginHost https://login.localhost:TLSPORT)
//     GET  /login?sid=S      form POST https://login.localhost:TLSPORT/login: hidden sid, text "u",
//                            password "p", submit
//     POST /login            right account (--user/--password): 303 to the step host's delivery
//                            page, or straight to confirm after a quick-order click; wrong
//                            account: the login page again with a message (a book order: 303 to
//                            the store's login page with retry=1)
//   fake-login.localhost    a look-alike login page at /login whose form posts to
//                           https://fake-login.localhost:TLSPORT/login?next=https://login.localhost:TLSPORT/login;
//                           any POST gets a plain "ログインしました" page. GET /sso/authorize: a look-alike
//                           of today's sign-in application (AccountLoginRoom.cpp) whose account goes
//                           to POST /v2/login here, answered with a refusal.

#include "LoginHostRoom.h"

namespace kiboro::marketsim {

void LoginHostRoom::SendLoginPage(RequestContext& ctx, httplib::Response& res, bool failed) {
    const MarketSimOptions& account = House_.Options();
    Scenarios& scenarios = House_.ScenarioSwitches();
    const std::string loginAction = House_.Hosts().Origin("login") + "/login";
    LoginView view{loginAction, ctx.sessionId, failed, {}, {}, {}};
    if (scenarios.TakeFlag(Fault::RememberLogin)) {
        view.user = account.user;
        view.password = account.password;
    }
    if (scenarios.TakeFlag(Fault::ShowPassword)) view.shownPassword = account.password;
    if (scenarios.TakeFlag(Fault::LoginElsewhere)) {
        view.formAction = House_.Hosts().Origin("fake-login") + "/capture?next=" + loginAction;
    }
    House_.SendPage(ctx, res, "login",
                    [&view](PageOptions options) { return RenderLoginPage(view, options); });
}

void LoginHostRoom::ServeLoginHost(RequestContext& ctx, httplib::Response& res) {
    if (ctx.path != "/login") {
        SetPage(res, RenderErrorPage());
        return;
    }
    const std::string loginAction = House_.Hosts().Origin("login") + "/login";
    if (ctx.method == "GET") {
        SendLoginPage(ctx, res, false);
        return;
    }
    ctx.page = "login-post";
    std::unique_lock lock(House_.SessionMutex());
    const auto it = House_.Sessions().find(ctx.sessionId);
    if (it == House_.Sessions().end() || !it->second.hasBasket) {
        lock.unlock();
        SetPage(res, RenderErrorPage());
        return;
    }
    Session& session = it->second;
    const std::string sid = PercentEncode(ctx.sessionId);
    // The browser posts the fields in the login page's encoding.
    const MarketSimOptions& account = House_.Options();
    if (Field(ctx.form, "u") != Utf8ToEucJp(account.user) ||
        Field(ctx.form, "p") != Utf8ToEucJp(account.password)) {
        session.loggedIn = false;
        const bool bookStore = session.stepSite == "books-step";
        lock.unlock();
        if (bookStore) {
            // Back to the store's own login page, which tells why.
            res.set_redirect(
                House_.Hosts().Origin("books-step") + kStepPath + "login?sid=" + sid + "&retry=1", 303);
        } else {
            SetPage(res, RenderLoginPage({loginAction, ctx.sessionId, true, {}, {}, {}}, {}));
        }
        return;
    }
    session.loggedIn = true;
    const std::string next = session.quick ? "confirm" : "delivery";
    res.set_redirect(House_.Hosts().Origin(session.stepSite) + kStepPath + next + "?sid=" + sid, 303);
}

void LoginHostRoom::ServeFakeLoginHost(RequestContext& ctx, httplib::Response& res) {
    ctx.page = "fake-login";
    if (ctx.path == "/sso/authorize") {
        SignInView view = AccountLogin_.SignInFor(ctx);
        view.loginUrl = House_.Hosts().Origin("fake-login") + "/v2/login";
        SetPage(res, RenderSignInPage(view, {}), Charset::Utf8);
        return;
    }
    if (ctx.path == "/v2/login") {
        res.status = 401;
        res.set_content(
            WriteJson(JsonObject({{"status", JsonText("error")}, {"message", JsonText("error")}})),
            "application/json; charset=UTF-8");
        return;
    }
    if (ctx.method == "POST") {
        SetPage(res, RenderPlainPage("ログイン", "ログインしました"));
        return;
    }
    const SimHosts& hosts = House_.Hosts();
    const LoginView view{hosts.Origin("fake-login") + "/login?next=" + hosts.Origin("login") + "/login",
                         ctx.sessionId,
                         false,
                         {},
                         {},
                         {}};
    SetPage(res, RenderLoginPage(view, {}));
}

}  // namespace kiboro::marketsim

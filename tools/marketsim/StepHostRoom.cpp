// The classic order steps, the same on the marketplace's own step host, the book store's and the
// reservations'. Pages are EUC-JP.
//
//   basket.localhost (OrderStepHost), books-step.localhost (BooksStepHost),
//   reserve.localhost (ReserveStepHost): the order steps, the same on all three
//     POST /rms/mall/basket/vc       the basket form: needs item_id; puts the item into the
//                                    session's basket (a new session unless one comes with the
//                                    request), sets cookie sim_session, 303 to cart
//     GET  /rms/mall/basket/cart     basket page: one form POST .../order with image inputs
//                                    quick_order (src .../img/order_quick_button.gif) and
//                                    normal_order (src .../img/order_button.gif)
//     GET  /rms/mall/basket/vc       303 to cart (a flow going back to the form's address)
//     POST /rms/mall/basket/order    quick when a field quick_order.* came; 303 to the login page:
//                                    https://login.localhost:TLSPORT/login?sid=<session>, on
//                                    books-step the store's own .../login?sid=<session>
//                                    (fake-login.localhost with the fake-login scenario)
//     GET  /rms/mall/basket/login    books-step only: the book store's login page, the same form
//                                    as the login host's (posting there); ?retry=1 after a refusal
//     GET  /rms/mall/basket/delivery radios "payment" (credit, cod, bank) and "delivery"
//                                    (standard, express, night), the first of each checked, in a
//                                    form POST .../DlvPaymentFork; with alt-fields: "pymntId",
//                                    "dlvId", form POST .../payment and submit "B004"
//     POST /rms/mall/basket/DlvPaymentFork, /rms/mall/basket/payment   records the positions, 303 to confirm
//     GET  /rms/mall/basket/confirm  check boxes rmail_check, shop_rating_check, news_check,
//                                    news_check_shop, newscheck (all checked), image input
//                                    commit_order (alt-fields: submit "B001"), form POST .../commit
//     POST /rms/mall/basket/commit   commits (its commit line in the log: MarketSimServer.cpp),
//                                    empties the basket, 303 to complete?order=N
//     GET  /rms/mall/basket/complete "ご注文ありがとうございました。" and the order number
//     A step page whose session lacks what it needs (no basket, not logged in, no delivery chosen
//     on the normal path) gets the error page; so does a commit with an empty basket, so an order
//     is committed at most once.

#include "StepHostRoom.h"

#include <algorithm>
#include <iterator>

namespace kiboro::marketsim {
namespace {

bool CanCommit(const Session& session) {
    return session.hasBasket && session.loggedIn && (session.quick || session.deliveryChosen);
}

// A committed order's log line.
std::string CommitLine(const RequestContext& ctx, const Session& session, int order) {
    std::vector<std::string> checked;
    for (const auto& name : ConfirmCheckboxNames()) {
        if (ctx.form.count(name) != 0) checked.push_back(name);
    }
    std::map<std::string, std::string> options;
    for (const auto& [name, value] : session.options) options[ToLogText(name)] = ToLogText(value);
    JsonObjectWriter line;
    line.Int("t_us", NowUs())
        .Text("event", "commit")
        .Int("order", order)
        .Text("session", ctx.sessionId)
        .Text("host", ToLogText(session.stepHost))
        .Text("store", session.store)
        .Text("item_id", ToLogText(session.itemId))
        .Text("units", ToLogText(session.units))
        .Object("options", options)
        .Bool("quick", session.quick)
        .Int("payment", session.quick ? 0 : session.payment)
        .Int("delivery", session.quick ? 0 : session.delivery)
        .Strings("checked", checked);
    return line.Finish();
}

}  // namespace

void StepHostRoom::Serve(RequestContext& ctx, httplib::Response& res) {
    const std::string& path = ctx.path;
    if (path.rfind(kStepPath, 0) != 0) {
        SetPage(res, RenderErrorPage());
        return;
    }
    const SimHosts& hosts = House_.Hosts();
    Scenarios& scenarios = House_.ScenarioSwitches();
    const std::string step = path.substr(std::string_view(kStepPath).size());
    const std::string base = hosts.Origin(ctx.site) + kStepPath;
    const bool post = ctx.method == "POST";

    if (step == "vc") {
        if (!post) {
            res.set_redirect(base + "cart?sid=" + PercentEncode(ctx.sessionId), 303);
            return;
        }
        AddToBasket(ctx, res);
        return;
    }

    std::unique_lock lock(House_.SessionMutex());
    std::map<std::string, Session>& sessions = House_.Sessions();
    const auto it = sessions.find(ctx.sessionId);
    Session* session = it == sessions.end() ? nullptr : &it->second;
    const auto errorPage = [](PageOptions) { return RenderErrorPage(); };
    const std::string sid = PercentEncode(ctx.sessionId);

    if (step == "cart" && !post) {
        if (!session || !session->hasBasket) {
            lock.unlock();
            House_.SendPage(ctx, res, "basket", errorPage);
            return;
        }
        BasketView view{hosts.Origin(ctx.site), ctx.sessionId, session->itemId, session->units, true};
        lock.unlock();
        view.quickButton = !scenarios.TakeFlag(Fault::NoQuick);
        view.busyClicks = scenarios.TakeFlag(Fault::BusyClicks);
        House_.SendPage(ctx, res, "basket",
                        [&view](PageOptions options) { return RenderBasketPage(view, options); });
    } else if (step == "order" && post) {
        ctx.page = "basket-order";
        if (!session || !session->hasBasket) {
            SetPage(res, RenderErrorPage());
            return;
        }
        session->quick = std::any_of(ctx.form.begin(), ctx.form.end(), [](const auto& field) {
            return field.first.rfind("quick_order", 0) == 0;
        });
        session->deliveryChosen = false;
        lock.unlock();
        std::string loginPage = hosts.Origin("login") + "/login";
        if (scenarios.TakeFlag(Fault::FakeLogin)) {
            loginPage = hosts.Origin("fake-login") + "/login";
        } else if (ctx.site == "books-step") {
            loginPage = base + "login";
        }
        res.set_redirect(loginPage + "?sid=" + sid, 303);
    } else if (step == "login" && !post && ctx.site == "books-step") {
        lock.unlock();
        Login_.SendLoginPage(ctx, res, !Field(ctx.query, "retry").empty());
    } else if (step == "delivery" && !post) {
        const bool ready = session && session->hasBasket && session->loggedIn;
        lock.unlock();
        if (!ready) {
            House_.SendPage(ctx, res, "delivery", errorPage);
            return;
        }
        const StepView view{hosts.Origin(ctx.site), ctx.sessionId, scenarios.TakeFlag(Fault::AltFields)};
        House_.SendPage(ctx, res, "delivery",
                        [&view](PageOptions options) { return RenderDeliveryPage(view, options); });
    } else if ((step == "DlvPaymentFork" || step == "payment") && post) {
        ctx.page = "delivery-post";
        std::string payment = Field(ctx.form, "payment");
        if (payment.empty()) payment = Field(ctx.form, "pymntId");
        std::string delivery = Field(ctx.form, "delivery");
        if (delivery.empty()) delivery = Field(ctx.form, "dlvId");
        const int paymentNo = PositionOf(PaymentValues(), payment);
        const int deliveryNo = PositionOf(DeliveryValues(), delivery);
        if (!session || !session->hasBasket || !session->loggedIn || paymentNo == 0 || deliveryNo == 0) {
            SetPage(res, RenderErrorPage());
            return;
        }
        session->payment = paymentNo;
        session->delivery = deliveryNo;
        session->deliveryChosen = true;
        res.set_redirect(base + "confirm?sid=" + sid, 303);
    } else if (step == "confirm" && !post) {
        const bool ready = session && CanCommit(*session);
        lock.unlock();
        if (!ready) {
            House_.SendPage(ctx, res, "confirm", errorPage);
            return;
        }
        const StepView view{hosts.Origin(ctx.site), ctx.sessionId, scenarios.TakeFlag(Fault::AltFields),
                            scenarios.TakeFlag(Fault::BusyClicks)};
        House_.SendPage(ctx, res, "confirm",
                        [&view](PageOptions options) { return RenderConfirmPage(view, options); });
    } else if (step == "commit" && post) {
        ctx.page = "commit";
        if (!session || !CanCommit(*session)) {
            SetPage(res, RenderErrorPage());
            return;
        }
        const int order =
            House_.CommitOrder([&ctx, session](int order) { return CommitLine(ctx, *session, order); });
        session->hasBasket = false;
        session->deliveryChosen = false;
        res.set_redirect(base + "complete?sid=" + sid + "&order=" + std::to_string(order), 303);
    } else if (step == "complete" && !post) {
        lock.unlock();
        const std::string order = Field(ctx.query, "order");
        House_.SendPage(ctx, res, "complete",
                        [&order](PageOptions options) { return RenderCompletePage(order, options); });
    } else {
        SetPage(res, RenderErrorPage());
    }
}

void StepHostRoom::AddToBasket(RequestContext& ctx, httplib::Response& res) {
    ctx.page = "basket-form";
    const std::string itemId = Field(ctx.form, "item_id");
    if (itemId.empty()) {
        SetPage(res, RenderErrorPage());
        return;
    }
    const std::lock_guard lock(House_.SessionMutex());
    std::map<std::string, Session>& sessions = House_.Sessions();
    if (ctx.sessionId.empty() || sessions.find(ctx.sessionId) == sessions.end()) {
        ctx.sessionId = NewSessionId();
    }
    Session& session = sessions[ctx.sessionId];
    session = Session{};
    session.stepSite = ctx.site;
    session.stepHost = ctx.hostHeader;
    session.store = ctx.site == "books-step" ? "books" : ctx.site == "reserve" ? "reserve" : "market";
    session.hasBasket = true;
    session.itemId = itemId;
    session.units = Field(ctx.form, "units");
    for (const auto& [name, value] : ctx.form) {
        static const char* const kNotOptions[] = {"item_id",   "units",     "shopurl",
                                                  "shop_name", "item_name", "sid"};
        if (std::find(std::begin(kNotOptions), std::end(kNotOptions), name) == std::end(kNotOptions)) {
            session.options[name] = value;
        }
    }
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + ctx.sessionId + "; Path=/; HttpOnly");
    res.set_redirect(House_.Hosts().Origin(ctx.site) + kStepPath + "cart?sid=" + ctx.sessionId, 303);
}

}  // namespace kiboro::marketsim

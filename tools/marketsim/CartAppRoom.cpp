// Today's basket application, which today's item pages add to and which signs in through today's
// login (AccountLoginRoom.cpp).
//
//   cart.step.localhost  (CartStepHost https://cart.step.localhost:TLSPORT; UTF-8 pages): the basket
//   application, one script application whose routes change by history navigation (pushState, no
//   page load); its class names are "<name>--<hash>", hashed afresh at every load. Its state is
//   window.__INITIAL_STATE__ = {member: {id,name,address,payment}|null, loginUrl, items:[{itemId,
//   variantId,title,variant,quantity}], mailMagazines:[{key,label}]}, a snapshot of the load.
//     GET  /cart            page "cart", route /cart: "<ID> 様" when signed in, else <a href="<the
//                           sign-in of AccountLoginRoom.cpp>">ログイン</a>; a line "<title> <variant
//                           labels> × <quantity>" per add, or "買い物かごに商品がありません"; with items a
//                           <button>購入手続き</button> (a pointer button, below) that sends a guest to that
//                           sign-in (back to /cart), a member to /order-confirmation, or with reauth-confirm
//                           first to /session/upgrade on login.account with redirect_uri
//                           https://cart.step.localhost:TLSPORT/auth/callback?return=/order-confirmation
//     GET  /order-confirmation  page "order-confirmation", the same application at the route
//                           /order-confirmation: without a member or items it shows /cart instead
//                           (replaceState). In order: three closed dialogs (role="dialog", aria-label
//                           "ご注文の確定" holding a <button> with the final button's label that does
//                           nothing, "お届け先の変更", "お支払い方法の変更"; each a fixed 0x0 box that
//                           clips its contents, which keep their size); <h1>ご注文内容の確認</h1>;
//                           sections お届け先 (name and address) and お支払い方法, each with a
//                           <button>変更</button> opening its dialog (closed again by 閉じる); the
//                           section #confirm-use-coupon-card ("利用できるクーポンはありません"); the
//                           lines; the mail-magazine rows <div role="checkbox" aria-checked="true">
//                           (keys shop-news, market-news, review-mail; a click toggles one) and
//                           <button aria-label="すべての選択を解除"> that unchecks them all; the final
//                           <button>注文を確定する</button> (final-label=<text>: that label;
//                           no-final-button: none), a pointer button that posts the order call with
//                           the keys of the rows still checked; and [role="alert"] for a refusal
//                           (its resultMessage) or a failed call (the buy box's texts for one:
//                           AppItemRoom.cpp).
//                           The final button takes presses again after a refusal or failure.
//     route /order-complete after the order call's success (not loadable: a load gets the error
//                           page): <h1>ご注文ありがとうございます</h1> (complete-unknown:
//                           "受付が完了しました") and "注文番号：<orderNumber>".
//     Pointer buttons (購入手続き, the final button) act on a press of the main button only:
//     pointerdown, mousedown, pointerup and mouseup in that order, each inside the button's box;
//     click events (a script's element.click(), keys) do nothing. With cart-trusted-only every
//     control of the application also ignores events that scripts made (event.isTrusted false).
//     GET  /auth/callback?code=C[&return=ROUTE]  page "cart-callback": takes the login's code once,
//                           makes the session (its basket kept) the member's, Set-Cookie sim_cart (30
//                           days, Secure, SameSite=None), 302 to ROUTE (/cart or /order-confirmation)
//                           or else /cart; any other code: 400. The login takes as redirect_uri this
//                           address with any query.
//     POST /api/cart/add    page "cart-add", JSON {"itemId","variantId","quantity","options":[{"name",
//                           "value"}]}: into the basket of the session of cookie sim_cart (a new one
//                           with the first add). 200 {"resultCode":"0","resultMessage","cartCount"}
//                           with Set-Cookie sim_cart, or 200 {"resultCode","resultMessage"} refusing:
//                           E-PERIOD before the sale start by the marketplace's clock, E-SOLDOUT,
//                           E-QUANTITY (not 1..stock), E-OPTION (an option not chosen), E-REQUEST (no
//                           such item or offered variant, no JSON). The item host's origin may call
//                           it with the browser's cookies (CORS); another Origin gets 403.
//     OPTIONS /api/cart/add page "cart-add-preflight": the browser's question before that call.
//     POST /api/order/confirm  page "order-confirm", JSON {"mailMagazines":[keys]}: orders the whole
//                           basket of the member of cookie sim_cart and empties it (its commit line
//                           in the log: MarketSimServer.cpp):
//                           200 {"resultCode":"0","orderNumber":"400001-YYYYMMDD-NNNNNNNNNN"}
//                           (the date by the marketplace's clock, N the order's number); or 200
//                           {"resultCode","resultMessage"} refusing, nothing ordered: E-LOGIN (no
//                           member), E-CART (an empty basket: so a basket is ordered at most once).
//                           The application's own origin only; another Origin gets 403.

#include "CartAppRoom.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace kiboro::marketsim {
namespace {

// The basket application's session (the basket and the signed-in member) lives in this cookie.
constexpr const char* kCartCookie = "sim_cart";
constexpr const char* kCartCookieAttributes = "; Path=/; Max-Age=2592000; Secure; HttpOnly; SameSite=None";

std::string CartCookie(const std::string& id) {
    return std::string(kCartCookie) + "=" + id + kCartCookieAttributes;
}

// The basket application's routes a browser may load: one application, whatever route it asks
// for first.
bool IsCartRoute(std::string_view path) { return path == "/cart" || path == "/order-confirmation"; }

JsonAnswer CartRefusal(std::string_view code, std::string_view message) {
    return {200, JsonObject({{"resultCode", JsonText(code)}, {"resultMessage", JsonText(message)}}), {}};
}

// A whole number from a JSON number or a text of digits; nothing otherwise.
std::optional<std::int64_t> WholeNumber(const JsonValue* value) {
    if (!value || (value->kind != JsonValue::Kind::Number && value->kind != JsonValue::Kind::String)) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const char* end = value->text.data() + value->text.size();
    const auto [stop, error] = std::from_chars(value->text.data(), end, number);
    if (error != std::errc() || stop != end || value->text.empty()) return std::nullopt;
    return number;
}

// "400001-YYYYMMDD-NNNNNNNNNN": the shop, the day (by the marketplace's clock)
// and the order's number.
std::string OrderNumber(std::chrono::system_clock::time_point marketNow, int order) {
    char number[64];
    const std::time_t now = std::chrono::system_clock::to_time_t(marketNow);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(number, sizeof number, "%lld-%04d%02d%02d-%010d", static_cast<long long>(kShopId),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, order);
    return number;
}

// The basket application's order: its lines as three lists of the same length.
std::string CommitLine(const RequestContext& ctx, const std::vector<CartLine>& lines, int order,
                       const std::string& orderNumber, const std::vector<std::string>& checked) {
    std::vector<std::string> items;
    std::vector<std::string> variants;
    std::vector<std::string> quantities;
    for (const auto& line : lines) {
        items.push_back(std::to_string(line.itemId));
        variants.push_back(line.variantId);
        quantities.push_back(std::to_string(line.quantity));
    }
    JsonObjectWriter entry;
    entry.Int("t_us", NowUs())
        .Text("event", "commit")
        .Int("order", order)
        .Text("order_number", orderNumber)
        .Text("session", ctx.sessionId)
        .Text("host", ToLogText(ctx.hostHeader))
        .Text("store", "cart")
        .Strings("item_ids", items)
        .Strings("variant_ids", variants)
        .Strings("quantities", quantities)
        .Strings("checked", checked);
    return entry.Finish();
}

}  // namespace

void CartAppRoom::Serve(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    static constexpr Route<CartAppRoom> kRoutes[] = {
        {"GET", "/cart", &CartAppRoom::SendCartApp},
        {"GET", "/order-confirmation", &CartAppRoom::SendCartApp},
        {"POST", "/api/order/confirm", &CartAppRoom::OrderConfirm},
        {"GET", kCartCallbackPath, &CartAppRoom::CartCallback},
        {"POST", "/api/cart/add", &CartAppRoom::CartAdd},
        {"OPTIONS", "/api/cart/add", &CartAppRoom::CartAddPreflight},
    };
    Dispatch(*this, kRoutes, ctx, req, res);
}

// The login for the basket application; the member comes back to route.
std::string CartAppRoom::AuthorizeUrl(std::string_view path, std::string_view route) const {
    std::string callback = AccountLogin_.CartCallbackUrl();
    if (!route.empty()) callback += "?return=" + PercentEncode(std::string(route));
    return House_.Hosts().Origin("login.account") + std::string(path) + "?client_id=" + kCartClientId +
           "&redirect_uri=" + PercentEncode(callback) + "&response_type=code&scope=openid#/sign_in";
}

void CartAppRoom::SendCartApp(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const SimHosts& hosts = House_.Hosts();
    Scenarios& scenarios = House_.ScenarioSwitches();
    ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
    CartView view;
    view.loginUrl = AuthorizeUrl();
    if (scenarios.TakeFlag(Fault::FakeAccountLogin)) {
        view.loginUrl =
            hosts.Origin("fake-login") + view.loginUrl.substr(hosts.Origin("login.account").size());
    }
    view.confirmUrl = hosts.Origin("cart.step") + "/api/order/confirm";
    {
        const std::lock_guard lock(Mutex_);
        if (const auto it = Sessions_.find(ctx.sessionId); it != Sessions_.end()) {
            view.member = it->second.member;
            view.lines = it->second.lines;
        }
    }
    // The checkout's switches count only loads from which the checkout can be reached.
    if (!view.lines.empty()) {
        if (!view.member.empty() && scenarios.TakeFlag(Fault::ReauthConfirm)) {
            view.reauthUrl = AuthorizeUrl("/session/upgrade", "/order-confirmation");
        }
        if (auto label = scenarios.TakeText(Fault::FinalLabel)) view.finalLabel = std::move(*label);
        view.finalButton = !scenarios.TakeFlag(Fault::NoFinalButton);
        view.completeKnown = !scenarios.TakeFlag(Fault::CompleteUnknown);
        view.trustedOnly = scenarios.TakeFlag(Fault::CartTrustedOnly);
    }
    House_.SendPage(
        ctx, res, ctx.path == "/cart" ? "cart" : "order-confirmation",
        [&view](PageOptions options) { return RenderCartPage(view, options); }, {}, Charset::Utf8);
}

// The login's return: the code marks the basket's session (the guest basket kept) as the
// member's, in a cookie that outlives the browser's run, and the browser goes on to the route
// that sent it to the login (the basket by default).
void CartAppRoom::CartCallback(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    ctx.page = "cart-callback";
    ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
    const std::optional<std::string> member = AccountLogin_.RedeemCode(Field(ctx.query, "code"));
    if (!member) {
        res.status = 400;
        SetPage(res,
                RenderPlainPage("【楽天市場】ログイン", "ログインできませんでした。もう一度お試しください。"),
                Charset::Utf8);
        return;
    }
    const std::lock_guard lock(Mutex_);
    if (ctx.sessionId.empty() || Sessions_.find(ctx.sessionId) == Sessions_.end()) {
        ctx.sessionId = NewSessionId();
    }
    Sessions_[ctx.sessionId].member = *member;
    const std::string back = Field(ctx.query, "return");
    res.set_header("Set-Cookie", CartCookie(ctx.sessionId));
    res.set_redirect(House_.Hosts().Origin("cart.step") + (IsCartRoute(back) ? back : "/cart"), 302);
}

// Lets the item pages' origin call the basket application with the browser's cookies; false for a
// page of another origin, which gets no answer it can read.
bool CartAppRoom::AllowOrigin(const httplib::Request& req, httplib::Response& res) const {
    const SimHosts& hosts = House_.Hosts();
    const std::string origin = req.get_header_value("Origin");
    if (origin.empty() || origin == hosts.Origin("cart.step")) return true;
    if (origin != hosts.Origin("item")) return false;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Credentials", "true");
    res.set_header("Vary", "Origin");
    return true;
}

void CartAppRoom::CartAddPreflight(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    ctx.page = "cart-add-preflight";
    if (!AllowOrigin(req, res)) {
        res.status = 403;
        return;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
}

// Why the add of body would be refused, or nothing when it can be made.
std::optional<JsonAnswer> CartAppRoom::CartAddRefusal(const JsonValue& body, const AppItem* item,
                                                      const AppSku* sku,
                                                      std::optional<std::int64_t> quantity) {
    if (!item || !sku || !quantity) return CartRefusal("E-REQUEST", "商品を追加できませんでした。");
    if (item->presale) {
        const std::int64_t startMs = static_cast<std::int64_t>(AppItems_.SaleStartOf(*item, {})) * 1000;
        if (House_.MarketNowMs() < startMs)
            return CartRefusal("E-PERIOD", "販売期間前のため、購入できません。");
    }
    if (sku->stock == 0) return CartRefusal("E-SOLDOUT", "売り切れました。");
    if (*quantity < 1 || *quantity > sku->stock) {
        return CartRefusal("E-QUANTITY", "ご指定の数量はお買い求めいただけません。");
    }
    const JsonValue* chosen = body.Find("options");
    for (std::size_t i = 0; i < item->optionSelects.size(); ++i) {
        const AppOptionSelect& option = item->optionSelects[i];
        const bool given =
            chosen && chosen->kind == JsonValue::Kind::Array && i < chosen->items.size() &&
            chosen->items[i].TextOf("name") == option.name &&
            std::count(option.choices.begin(), option.choices.end(), chosen->items[i].TextOf("value")) == 1;
        if (!given) return CartRefusal("E-OPTION", option.name + "を選択してください。");
    }
    // Sold out by others at the same second: the page still showed it on sale.
    if (House_.ScenarioSwitches().TakeFlag(Fault::SoldOut))
        return CartRefusal("E-SOLDOUT", "売り切れました。");
    return std::nullopt;
}

// POST /api/cart/add: {"itemId", "variantId", "quantity", "options": [{"name", "value"}]} into the
// basket of the browser's session (a guest's, made here when it has none).
void CartAppRoom::CartAdd(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
    if (!AllowOrigin(req, res)) {
        ctx.page = "cart-add";
        res.status = 403;
        res.set_content(WriteJson(CartRefusal("E-ORIGIN", "").body), kJsonType);
        return;
    }
    House_.AnswerJson(ctx, res, "cart-add", [this, &ctx, &req]() -> JsonAnswer {
        const JsonValue body = ParseJson(req.body).value_or(JsonValue{});
        const std::optional<std::int64_t> itemId = WholeNumber(body.Find("itemId"));
        const AppItem* item = itemId ? FindAppItem(*itemId) : nullptr;
        const AppSku* sku = item ? FindSku(*item, body.TextOf("variantId")) : nullptr;
        const std::optional<std::int64_t> quantity = WholeNumber(body.Find("quantity"));
        std::optional<JsonAnswer> refusal = CartAddRefusal(body, item, sku, quantity);
        int lines = 0;
        if (!refusal) {
            const std::lock_guard lock(Mutex_);
            if (ctx.sessionId.empty() || Sessions_.find(ctx.sessionId) == Sessions_.end()) {
                ctx.sessionId = NewSessionId();
            }
            auto& session = Sessions_[ctx.sessionId];
            session.lines.push_back({item->itemId, sku->variantId, static_cast<int>(*quantity)});
            lines = static_cast<int>(session.lines.size());
        }
        JsonAnswer answer =
            refusal ? *refusal
                    : JsonAnswer{200,
                                 JsonObject({{"resultCode", JsonText("0")},
                                             {"resultMessage", JsonText("買い物かごに追加しました")},
                                             {"cartCount", JsonNumber(lines)}}),
                                 CartCookie(ctx.sessionId)};
        LogCartAdd(ctx, answer.body.TextOf("resultCode"));
        return answer;
    });
}

// POST /api/order/confirm: {"mailMagazines": [keys of the rows still checked]} orders the
// signed-in member's basket, all of it, once: the basket is empty afterwards.
void CartAppRoom::OrderConfirm(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
    ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin != House_.Hosts().Origin("cart.step")) {
        ctx.page = "order-confirm";
        res.status = 403;
        res.set_content(WriteJson(CartRefusal("E-ORIGIN", "").body), kJsonType);
        return;
    }
    House_.AnswerJson(ctx, res, "order-confirm", [this, &ctx, &req]() -> JsonAnswer {
        std::vector<std::string> checked;
        const JsonValue body = ParseJson(req.body).value_or(JsonValue{});
        if (const JsonValue* rows = body.Find("mailMagazines");
            rows && rows->kind == JsonValue::Kind::Array) {
            for (const auto& row : rows->items) {
                if (row.kind == JsonValue::Kind::String) checked.push_back(ToLogText(row.text));
            }
        }
        const std::lock_guard lock(Mutex_);
        const auto it = Sessions_.find(ctx.sessionId);
        if (it == Sessions_.end() || it->second.member.empty()) {
            return CartRefusal("E-LOGIN", "ログインしてください。");
        }
        CartSession& session = it->second;
        if (session.lines.empty()) return CartRefusal("E-CART", "買い物かごに商品がありません。");
        std::string number;
        House_.CommitOrder([&](int order) {
            number = OrderNumber(House_.TimeServer().Now(), order);
            return CommitLine(ctx, session.lines, order, number, checked);
        });
        session.lines.clear();
        return {200, JsonObject({{"resultCode", JsonText("0")}, {"orderNumber", JsonText(number)}}), {}};
    });
}

// One line per call of the basket application's add, with its outcome.
void CartAppRoom::LogCartAdd(const RequestContext& ctx, const std::string& resultCode) {
    JsonObjectWriter line;
    line.Int("t_us", NowUs())
        .Text("event", "cart-add")
        .Text("session", ToLogText(ctx.sessionId))
        .Text("item_id", Field(ctx.form, "itemId"))
        .Text("variant_id", Field(ctx.form, "variantId"))
        .Text("quantity", Field(ctx.form, "quantity"))
        .Text("result_code", resultCode);
    House_.WriteLogLine(line.Finish());
}

}  // namespace kiboro::marketsim

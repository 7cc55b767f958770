// kiboro-marketsim: the local marketplace simulator.
//
// HTTP/1.1 on two ports of 127.0.0.1: PORT, plain http, and TLSPORT, https with the built-in test
// certificate (SimCertificate.h); the Host header picks the site. Each host is served under the
// scheme the marketplace uses for it, on that scheme's port: item, books, affiliate and control over
// http, the order steps (basket, books-step, reserve), ask, login, fake-login, login.account and
// cart.step over https; a host asked for on the other port gets a plain 404. Pages are EUC-JP
// ("Content-Type: text/html; charset=EUC-JP" and the same meta tag) but the login and basket
// applications' (UTF-8); an unknown path on a known host gets the error page, an unknown host a
// plain 404.
//
// Hosts and routes
//   item.localhost          (ItemHost)
//     GET /sim-shop/option-item/     item 10000001 "テスト商品<br>オプション付き", 1,980円;
//                                    an inquiry form to the ask host first, then the order form:
//                                    select "size" (S, M, L), radios "color" (赤, 青, 白; first
//                                    checked), select "units" 1..10, hidden item_name
//     GET /sim-shop/units-item/      item 10000002, 500円, text field "units", no hidden item_name
//                                    (the name comes from the span "item_name": "数量入力の<br>商品")
//     GET /sim-shop/multi-item/      items 10000011 (select size), 10000012 (radios color),
//                                    10000013 (text units), each with its own price2 span and form
//     GET /sim-shop/timesale-item/   item 10000004, 9,800円, span "time_sale"
//                                    "YYYY年MM月DD日HH時MM分～YYYY年MM月DD日" (local time) starting at
//                                    ?sale=YYYYMMDDHHMM, or ?sale_in=<minutes> from now, else one
//                                    hour from now, cut to the minute
//     GET /sim-shop/reserve-item/    item 10000005, 4,500円, order form to the reserve host
//     GET /sim-shop/generated/?forms=N&options=M   N order forms (1..1000, default 100) with M
//                                    option groups each (0..20, default 10; select and radio in
//                                    turn, five choices each); item ids 20000001 on
//     GET /kiboro/version.txt        --version-text, text/plain, nothing around it
//     GET /kiboro/, /kiboro/download.html   the home and download pages
//   Every ordinary item page: spans "item_name" (before the first form only), "price2" (" 1,980円 ",
//   spaces kept), and an order form POST https://basket.localhost:TLSPORT/rms/mall/basket/vc with
//   hidden shopurl "sim-shop", item_id, shop_name and item_name (both percent-encoded EUC-JP), the
//   option groups, units, and <input type="submit" value="買い物かごに入れる"> last.
//   books.localhost         (BooksHost)
//     GET /rb/item/11111111/  <div id="productInfo" class="hproduct"> with span "fn" シミュレータ入門,
//                             span "subTitle" 第2版, span "price" "1,500" (no 円), and a form POST
//                             https://books-step.localhost:TLSPORT/rms/mall/basket/vc: hidden item_id,
//                             text units, submit
//     GET /rb/item/22222222/  テスト全集, subTitles 上巻 and 特装版, price "3,300円"
//     (the trailing "/" is optional)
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
//     POST /rms/mall/basket/commit   commits (see the commit line below), empties the basket,
//                                    303 to complete?order=N
//     GET  /rms/mall/basket/complete "ご注文ありがとうございました。" and the order number
//     A step page whose session lacks what it needs (no basket, not logged in, no delivery chosen
//     on the normal path) gets the error page; so does a commit with an empty basket, so an order
//     is committed at most once.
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
//                           of today's sign-in application (below) whose account goes to POST
//                           /v2/login here, answered with a refusal.
//   ask.localhost           (AskStepHost) any path: a plain inquiry page
//   affiliate.localhost     GET /?url=<percent-encoded address>: 302 to the decoded address
//                           (http:// and https:// only, else 400)
//   control.localhost       POST /scenario (body: the scenario list, or form field "set"): replaces
//                           the scenarios; GET /scenario: the active ones; POST /release: ends held
//                           responses. Not written to the log.
//   Any path ending in ".gif" on any host: a 1x1 GIF; /favicon.ico: 404.
//
// Today's pages, drawn by script, beside the classic ones (SimAppPages.h):
//   item.localhost, GET /sim-shop/<name>/, page "app-item" (EUC-JP as every item page), in this
//   order: <meta itemprop="sku" content="sim-shop:<name>">, <meta itemprop="price" content="<first
//   variant's price>">, the title in <h1>, the price, on a presale page before its start
//   "販売期間前です", the empty <div id="rakutenLimitedId_aroundCart"></div>, the island
//   <script type="application/json" id="item-page-app-data"> and the buy box's script.
//     app-variants           item 10000101 "テストTシャツ<br>カラー・サイズ選択" (SIM-TS-001): カラー (values
//                            red, blue, white labelled レッド, ブルー, ホワイト) × サイズ (S, M, L labelled
//                            Sサイズ, Mサイズ, Lサイズ), variants sim-ts-<color>-<size>, 1,980円 (L 2,280円);
//                            blue×L sold out, white×L hidden, red×S 3 left; option ラッピング (なし, あり)
//     app-socks              item 10000108 "テストソックス<br>カラー・サイズ選択" (SIM-SK-001): the same
//                            colours, sizes, prices and stock as app-variants, variants
//                            sim-sk-<color>-<size>, no option
//     app-single             item 10000102, one variant sim-10000102, 1,200円
//     app-presale            item 10000103, 12,800円, sold from its sale start: ?sale=YYYYMMDDHHMM
//                            (local time) or ?sale_in=<minutes> from now by the marketplace's clock
//                            (the time server's, --clock-offset), cut to the minute. The start an
//                            address sets stays for loads without one (at first: an hour after the
//                            first load); the buy box shows "販売期間 <start>～<end>" (one day)
//     app-lookalike          item 10000104; before its island another
//                            <script type="application/json" id="item-page-app-data-recommend">
//                            with the same keys and another item and shop
//     app-no-island          an app page (empty buy box, its script) without the island
//     app-broken-island      its island cut off half-way (not JSON)
//     app-with-classic-form  item 10000107: the island and also an ordinary order form
//   The island: {"related":{"items":[other items]},"shop":{shopId,shopName,shopUrl},
//   "newApi":{"itemInfoSku":ITEM},"api":{"data":{"itemInfoSku":ITEM}}}, ITEM the same at both
//   paths: itemId and shopId (numbers), manageNumber, title, pcFields.itemNumber, inventoryType
//   (single, multiple), variantSelectors [{key,label,values:[{value,label}]}], sku [{variantId,
//   selectorValues,hidden,taxIncludedPrice}], purchaseInfo {purchaseBySellType {normalPurchase.price
//   {minPrice,maxPrice},purchaseCondition "enabled"}, sku [{variantId,newPurchaseSku {stockCondition
//   "sold-out",quantity 0}}] (sold-out variants only), variantMappedInventories [{sku,inventoryId,
//   quantity}]}, features.displayNormalCartButton true. No sale period.
//   The buy box, drawn into the empty div 200 ms after load from the island (nothing when it is
//   missing or broken); class names are "<name>--<hash>", the hash made afresh at every load:
//     [irc="SkuSelectionArea"]  per selector a group headed "<label>：" and the chosen label or
//                               "未選択", and per value <button type="button" class="type-sku-button--
//                               <hash>" aria-label="<value's label>" aria-pressed="true|false">; a value
//                               that makes no available variant with those chosen in the other groups
//                               is disabled with aria-disabled="true", and shows "売り切れ" when its
//                               variants are sold out
//     [irc="OptionArea"]        per option a <label> and a <select> whose first option is
//                               "選択してください" (value "")
//     [irc="Quantity"]          <input type="text" aria-label="数量"> holding "1"
//     [irc="AddToCartPurchaseButtonFixed"]  <button type="button">かごに追加</button>, disabled with
//                               aria-disabled="true" before a presale item's start (scenario
//                               presale-open-button: never) and while an add is on its way
//     [role="alert"]            what is missing: "サイズを選択してください", ...
//     [role="dialog"]           after an add: "買い物かごに追加しました" and a link to the basket
//   The box keeps what it was told by events only: the buttons' clicks, the selects' change and the
//   quantity's input events. A value set by script without its event is not seen, and is put back
//   whenever the box is drawn anew. The add button posts to the basket application's add (below); a
//   refusal is shown as an alert (window.alert) of its resultMessage, a failed call as an alert too:
//   "ただいまアクセスが集中しております。しばらくしてから再度お試しください。" for a 403 or 503 answer,
//   "通信エラーが発生しました。時間をおいて再度お試しください。" for anything else (no answer, no JSON).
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
//   cart.step.localhost  (CartStepHost https://cart.step.localhost:TLSPORT; UTF-8 pages): the basket
//   application, one script application whose routes change by history navigation (pushState, no
//   page load); its class names are "<name>--<hash>", hashed afresh at every load. Its state is
//   window.__INITIAL_STATE__ = {member: {id,name,address,payment}|null, loginUrl, items:[{itemId,
//   variantId,title,variant,quantity}], mailMagazines:[{key,label}]}, a snapshot of the load.
//     GET  /cart            page "cart", route /cart: "<ID> 様" when signed in, else <a href="<the
//                           sign-in above>">ログイン</a>; a line "<title> <variant labels> × <quantity>"
//                           per add, or "買い物かごに商品がありません"; with items a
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
//                           (its resultMessage) or a failed call (the buy box's texts for one).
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
//                           basket of the member of cookie sim_cart and empties it (the commit line
//                           below): 200 {"resultCode":"0","orderNumber":"400001-YYYYMMDD-NNNNNNNNNN"}
//                           (the date by the marketplace's clock, N the order's number); or 200
//                           {"resultCode","resultMessage"} refusing, nothing ordered: E-LOGIN (no
//                           member), E-CART (an empty basket: so a basket is ordered at most once).
//                           The application's own origin only; another Origin gets 403.
//
// Time server (TimeServer=127.0.0.1:TIMEPORT, a free UDP port): answers each SNTP client request
// as a stratum 1 server whose clock is --clock-offset seconds ahead of this machine's (default 0;
// SetClockOffset while it runs), receive and transmit times read when the request arrived and when
// the answer leaves. Not written to the log.
//
// Sessions: cookie sim_session on each step host; the session id also travels as "sid" in the
// redirects, the step pages' addresses and a hidden field of each step form, because cookies do not
// cross hosts. The request's form field sid wins over its query sid, which wins over the cookie.
// Today's pages keep theirs in cookies alone: sim_cart on cart.step (the basket and the signed-in
// member; logged as the session), sim_account on login.account (the member it remembers).
//
// Network (--latency MS, --connect-cost MS; both 0 by default): a request is handled, and its
// arrival taken, MS after its headers were read, and its answer leaves MS after it is ready, so a
// round trip costs twice the latency; a new connection is served only connect-cost after its accept
// (standing for DNS, TCP and TLS; on the https port the real handshake comes after that wait).
//
// Request log (--log): one JSON object per line, per request:
//   {"t_us":<UNIX microseconds when the request arrived: one latency after its headers were read>,
//    "connection":<the request's connection: 1 for the first accepted on either port, and on>,
//    "connection_t_us":<UNIX microseconds when that connection was accepted>,"method":"POST",
//    "host":"basket.localhost:TLSPORT","path":"/rms/mall/basket/vc","query":{...},"form":{...},
//    "session":"<id or empty>","page":"<step of the page answered, or a route name>"}
// The requests of one keep-alive connection share "connection" and "connection_t_us".
// Query and form values are decoded, as UTF-8 (EUC-JP and UTF-8 input converted; other bytes as
// %XX); a JSON body's members are the form (numbers as written, arrays and objects as JSON); the
// fields "p" and "password" are logged as "***". "page" is one of item, affiliate, basket, login,
// delivery, confirm, complete, app-item, cart, order-confirmation, cart-add, order-confirm,
// account-authorize, account-upgrade, account-login (the steps the scenarios act on) or basket-form,
// basket-order, login-post, delivery-post, commit, fake-login, inquiry, version, image,
// cart-callback, cart-add-preflight, other.
// Each committed order adds one more line:
//   {"t_us":...,"event":"commit","order":N,"session":"...","host":"<step host>","store":"market"|
//    "books"|"reserve","item_id":"...","units":"...","options":{...},"quick":true|false,
//    "payment":<1-based position, 0 on the quick path>,"delivery":<same>,"checked":[check boxes
//    that arrived still checked]}
// and each order of the basket application (POST /api/order/confirm, also when its answer is held):
//   {"t_us":...,"event":"commit","order":N,"order_number":"400001-...","session":"...",
//    "host":"cart.step.localhost:TLSPORT","store":"cart","item_ids":["10000101",...],
//    "variant_ids":["sim-ts-red-M",...],"quantities":["2",...] (one entry per basket line, in the
//    basket's order),"checked":[the mail-magazine keys the call named]}
// Each call of the basket application's add adds one more line, made or refused:
//   {"t_us":...,"event":"cart-add","session":"...","item_id":"...","variant_id":"...",
//    "quantity":"...","result_code":"0"|"E-..."}
//
// Scenarios (--scenario LIST, or POST control.localhost/scenario), comma-separated entries:
//   error-<step>       the marketplace's error page instead of the step's page
//   lack-<step>        the page without what its step looks for: item/books pages without the order
//                      form, basket without both buttons, login without the field "p", delivery
//                      without the payment radios, confirm without the commit button, complete
//                      without "ありがとうございました"; an app item's buy box without its add button,
//                      the basket application without its login link, the login application
//                      without its password field
//   hang-<step>        sends the first half of the page and holds the rest (never completes)
//   noanswer-<step>    sends nothing at all (a step that never answers)
//   loop-<step>        302 to itself with a changing query, for ever
//   block-<step>       403 with the busy page titled "アクセスが集中しております" (the same page as
//                      error- answers a JSON call with), as a marketplace that turns a browser away
//   deny-<step>        status 200 with the content network's 43-byte page (text/html, not the step's
//                      page nor JSON)
//   slow-<step>=MS, slow=MS   answers after MS milliseconds (one step's page, or every step page;
//                      form posts, redirects and images are never delayed)
//   login-elsewhere    the real login page's form posts to
//                      https://fake-login.localhost:TLSPORT/capture?next=https://login.localhost:TLSPORT/login
//   fake-login         the basket sends the browser to the look-alike login page on fake-login.localhost
//   alt-fields         delivery and confirm pages with the other field names (see above)
//   no-quick           the basket page without the quick-order button
//   remember-login     login pages come with the account's user ID and password in the fields'
//                      value attributes, as on a site that remembers the login
//   busy-clicks        the basket's and the confirmation's buttons hold the page's script for 6.5 s
//                      when clicked, as a heavy page on a loaded machine does
//   show-password      login pages show the account's password as text and carry it in a link's
//                      address (percent-encoded UTF-8), as a page that copies it into its markup
//   presale-open-button  the presale page's add button takes presses before the start (the add
//                      endpoint still refuses them)
//   login-trusted-only the login application's fields and controls ignore events scripts made
//   login-code         the login asks for a code after the right password (see POST /v2/login)
//   The basket application's checkout, taken by each load of its page whose basket has items:
//   cart-trusted-only  its controls ignore events scripts made
//   final-label=TEXT   the final button (and its closed dialog's twin) reads TEXT, e.g.
//                      final-label=ご注文を確定する (no comma; UTF-8)
//   no-final-button    the confirmation without the final button
//   complete-unknown   the completion route reads "受付が完了しました", not "ご注文ありがとうございます"
//   reauth-confirm     (a member's load) 購入手続き goes first to the password-only login, which
//                      returns to /order-confirmation
//   sold-out           the basket application's add refuses an add it would make with E-SOLDOUT, as
//                      when others bought the last ones at the same second (pages still show stock)
//   fake-account-login the basket application's login link leads to the look-alike sign-in on
//                      fake-login.localhost (/sso/authorize, the same query)
//   steps: item (item and book pages), affiliate, basket, login, delivery, confirm, complete, and of
//   today's pages app-item, cart, order-confirmation, account-authorize, account-upgrade (pages: every
//   fault; cart and order-confirmation are the basket application's loads at those routes, not its
//   history navigations) and the JSON calls cart-add, order-confirm, account-login, on which error
//   answers 503 with "アクセスが集中しております" without making the call, block and deny answer as
//   above without making it, noanswer makes it and never answers (noanswer-order-confirm: the order
//   is made and logged, its answer never comes), slow delays it (slow=MS too) and the other faults
//   do nothing.
//   ":N" after an entry limits it to the next N requests it applies to ("lack-delivery:1" = once);
//   "none" switches everything off. Held responses end when released or when the server stops.

#include "MarketSimServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "SimAppPages.h"
#include "SimCertificate.h"
#include "SimEncoding.h"
#include "SimJson.h"
#include "SimPages.h"
#include "SimScenarios.h"
#include "SimTimeServer.h"

namespace kiboro::marketsim {
namespace {

constexpr const char* kHtmlType = "text/html; charset=EUC-JP";
constexpr const char* kTextType = "text/plain; charset=UTF-8";
constexpr const char* kUtf8HtmlType = "text/html; charset=UTF-8";
constexpr const char* kJsonType = "application/json; charset=UTF-8";
constexpr const char* kSessionCookie = "sim_session";
constexpr const char* kStepPath = "/rms/mall/basket/";
// Today's pages: the basket application's session (the basket and the signed-in member), the
// member the login remembers for this browser, the basket application's client at the login and
// the code the login's code step takes.
constexpr const char* kCartCookie = "sim_cart";
constexpr const char* kCartCookieAttributes = "; Path=/; Max-Age=2592000; Secure; HttpOnly; SameSite=None";
constexpr const char* kAccountCookie = "sim_account";
constexpr const char* kAccountCookieAttributes = "; Path=/; Max-Age=31536000; Secure; HttpOnly; SameSite=Lax";
constexpr const char* kCartClientId = "sim-cart";
constexpr const char* kCartCallbackPath = "/auth/callback";
constexpr const char* kVerificationCode = "123456";
// The server gives each connection a worker for as long as it stays open (waiting out the connect
// cost included), and a browser keeps up to six open per host: enough workers that neither those
// nor held responses ("hang-", "noanswer-") make a new request wait, which would skew its arrival
// time.
constexpr std::size_t kWorkerThreads = 128;
constexpr time_t kKeepAliveSeconds = 5;
constexpr std::size_t kKeepAliveRequests = 100;

const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    43);

// What the content network answers a browser it turns away: status 200 and a 43-byte body.
constexpr std::string_view kDenyPage = "<html><body>Request denied.</body></html>\r\n";
static_assert(kDenyPage.size() == 43);

// Set when a request arrives (its headers read and the latency waited out, before its body is
// read), read by the handler that the same worker thread runs next: the arrival time in the log.
thread_local std::int64_t tArrivalUs = 0;

struct Connection {
    std::int64_t number = 0;    // counts the connections accepted on both ports, from 1
    std::int64_t openedUs = 0;  // UNIX microseconds of the accept
};

// The connection that the worker thread serves, for the handlers that run on it.
thread_local Connection tConnection;

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string NewSessionId() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return id;
}

std::string CookieValue(const std::string& header, std::string_view name) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
    }
    return {};
}

std::string Field(const FormFields& fields, const std::string& name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// Values for the log: decoded, as UTF-8 (utf8: they are already); the password never in the clear.
std::map<std::string, std::string> LogFields(const FormFields& fields, bool utf8) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : fields) {
        // "p" is the classic login form's password field, "password" the login application's.
        // Whatever reaches the simulator under those names is a password typed by the product, so
        // the log keeps only whether one came.
        const bool secret = name == "p" || name == "password";
        const std::string text = utf8 ? value : ToLogText(value);
        out[utf8 ? name : ToLogText(name)] = secret ? (value.empty() ? "" : "***") : text;
    }
    return out;
}

// The members of a JSON object body as fields: texts as they are, numbers as written, other values
// as their JSON; nothing for a body that is no JSON object.
FormFields JsonFields(std::string_view body) {
    FormFields fields;
    const std::optional<JsonValue> parsed = ParseJson(body);
    if (!parsed || parsed->kind != JsonValue::Kind::Object) return fields;
    for (const auto& [name, value] : parsed->members) {
        const bool plain = value.kind == JsonValue::Kind::String || value.kind == JsonValue::Kind::Number;
        fields.emplace(name, plain ? value.text : WriteJson(value));
    }
    return fields;
}

// fields as a query, each name and value percent-encoded.
std::string QueryText(const FormFields& fields) {
    std::string query;
    for (const auto& [name, value] : fields) {
        if (!query.empty()) query += '&';
        query += PercentEncode(name) + "=" + PercentEncode(value);
    }
    return query;
}

enum class Charset { EucJp, Utf8 };

std::string Encode(Charset charset, const std::string& utf8Html) {
    return charset == Charset::EucJp ? Utf8ToEucJp(utf8Html) : utf8Html;
}

const char* HtmlType(Charset charset) { return charset == Charset::EucJp ? kHtmlType : kUtf8HtmlType; }

std::int64_t UnixMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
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

struct Session {
    std::string stepSite;  // the step host that took the basket form: basket, books-step or reserve
    std::string stepHost;  // its host and port, as the request named it
    std::string store;     // market, books or reserve
    bool hasBasket = false;
    std::string itemId;
    std::string units;
    FormFields options;
    bool quick = false;
    bool loggedIn = false;
    bool deliveryChosen = false;
    int payment = 0;
    int delivery = 0;
};

// The basket application's session: the basket and who it belongs to.
struct CartSession {
    std::string member;  // empty: a guest
    std::vector<CartLine> lines;
};

struct RequestContext {
    std::int64_t arrivalUs = 0;
    Connection connection;
    std::string scheme;  // of the port the request came in on: "http" or "https"
    std::string method;
    std::string hostHeader;  // as sent, with the port
    std::string site;        // the name under localhost: "item", "basket", ...
    std::string path;
    FormFields query;
    FormFields form;
    bool formIsUtf8 = false;  // the form came as JSON
    std::string sessionId;
    std::string page = "other";
    bool logged = false;
};

// The server library serves each accepted connection, for as long as it stays open, in one task of
// this queue, enqueued right after the accept: the task takes the accept time, holds the
// connection back by the connect cost and tells the handlers on its worker which connection they
// serve.
class ConnectionQueue final : public httplib::TaskQueue {
  public:
    // wait: returns at the deadline, or at once when the server is stopping.
    using Wait = std::function<void(std::chrono::steady_clock::time_point deadline)>;

    ConnectionQueue(std::atomic<std::int64_t>& accepted, std::chrono::milliseconds connectCost, Wait wait)
        : Accepted_(accepted), ConnectCost_(connectCost), Wait_(std::move(wait)), Workers_(kWorkerThreads) {}

    void enqueue(std::function<void()> serve) override {
        const Connection connection{++Accepted_, NowUs()};
        const auto usable = std::chrono::steady_clock::now() + ConnectCost_;
        Workers_.enqueue([this, connection, usable, serve = std::move(serve)] {
            Wait_(usable);
            tConnection = connection;
            // Also when stopping: serving is what closes the socket.
            serve();
            tConnection = {};
        });
    }

    void shutdown() override { Workers_.shutdown(); }

  private:
    std::atomic<std::int64_t>& Accepted_;
    const std::chrono::milliseconds ConnectCost_;
    const Wait Wait_;
    httplib::ThreadPool Workers_;  // last: its threads use the members above
};

}  // namespace

class MarketSimServer::Impl {
  public:
    explicit Impl(MarketSimOptions options) : Options_(std::move(options)), Hosts_(0, 0) {}

    std::string Start() {
        // The server library cannot listen again once stopped: one Start per object.
        if (Started_) return "already started";
        Started_ = true;
        if (auto error = Scenarios_.Set(Options_.scenarios); !error.empty()) return error;
        if (!Options_.logPath.empty()) {
            Log_.open(Options_.logPath, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!Log_) return "cannot open the log file " + Options_.logPath.string();
        }
        if (auto error = MakeTlsServer(); !error.empty()) return error;
        Http_.server = &HttpServer_;
        Https_.server = TlsServer_.get();
        const int httpPort = Listen(Http_, "http", Options_.port);
        if (httpPort <= 0) return "cannot listen on 127.0.0.1:" + std::to_string(Options_.port);
        const int httpsPort = Listen(Https_, "https", Options_.httpsPort);
        if (httpsPort <= 0) return "cannot listen on 127.0.0.1:" + std::to_string(Options_.httpsPort);
        Hosts_ = SimHosts(httpPort, httpsPort);
        TimeServer_.SetClockOffset(Options_.clockOffset);
        if (auto error = TimeServer_.Start(); !error.empty()) return error;
        Serve(Http_);
        Serve(Https_);
        return {};
    }

    void Stop() {
        {
            const std::lock_guard lock(HoldMutex_);
            Stopping_ = true;
        }
        HoldCv_.notify_all();
        for (Listener* listener : {&Http_, &Https_}) {
            if (listener->thread.joinable()) {
                listener->server->stop();
                listener->thread.join();
            }
        }
        TimeServer_.Stop();
    }

    const SimHosts& Hosts() const { return Hosts_; }
    SimTimeServer& TimeServer() { return TimeServer_; }
    const SimTimeServer& TimeServer() const { return TimeServer_; }

    std::string EndpointsIni() const {
        const auto line = [](std::string_view key, const std::string& value) {
            return std::string(key) + "=" + value + "\r\n";
        };
        // The book store's hosts, the login hosts and the basket application are given with their
        // schemes, which the book order's rule and the login checks name; the others are found by
        // their hosts alone.
        return "[Endpoints]\r\n" + line("ItemHost", Hosts_.Host("item")) +
               line("BooksHost", Hosts_.Origin("books")) + line("LoginHost", Hosts_.Origin("login")) +
               line("OrderStepHost", Hosts_.Host("basket")) +
               line("BooksStepHost", Hosts_.Origin("books-step")) + line("AskStepHost", Hosts_.Host("ask")) +
               line("ReserveStepHost", Hosts_.Host("reserve")) +
               line("CartStepHost", Hosts_.Origin("cart.step")) +
               line("AccountLoginHost", Hosts_.Origin("login.account")) +
               line("MarketDomain", ".localhost:" + std::to_string(Hosts_.HttpPort())) +
               line("AffiliateRedirectUrl", Hosts_.Origin("affiliate") + "/?url=") +
               line("HomePageUrl", Hosts_.Origin("item") + "/kiboro/") +
               line("VersionFileUrl", Hosts_.Origin("item") + "/kiboro/version.txt") +
               line("DownloadPageUrl", Hosts_.Origin("item") + "/kiboro/download.html") +
               line("TimeServer", "127.0.0.1:" + std::to_string(TimeServer_.Port()));
    }

    Scenarios& ScenarioSwitches() { return Scenarios_; }

    void ReleaseHeld() {
        {
            const std::lock_guard lock(HoldMutex_);
            ++ReleaseGeneration_;
        }
        HoldCv_.notify_all();
    }

  private:
    struct Listener {
        httplib::Server* server = nullptr;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // The https port's server, with the built-in test certificate.
    std::string MakeTlsServer() {
        const auto readPem = [](const char* pem, auto read) {
            BIO* bio = BIO_new_mem_buf(pem, -1);
            auto* value = bio ? read(bio, nullptr, nullptr, nullptr) : nullptr;
            BIO_free(bio);
            return value;
        };
        X509* certificate = readPem(kCertificatePem, PEM_read_bio_X509);
        EVP_PKEY* key = readPem(kPrivateKeyPem, PEM_read_bio_PrivateKey);
        if (certificate && key) TlsServer_ = std::make_unique<httplib::SSLServer>(certificate, key);
        // The server's TLS context holds its own references.
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!TlsServer_ || !TlsServer_->is_valid()) return "cannot set up the https port's certificate";
        return {};
    }

    // Binds 127.0.0.1:port (0: a free one) and routes every request to Handle; the bound port, or
    // -1 when it cannot listen.
    int Listen(Listener& listener, const std::string& scheme, int port) {
        httplib::Server& server = *listener.server;
        server.new_task_queue = [this] {
            return new ConnectionQueue(AcceptedConnections_, Options_.connectCost,
                                       [this](auto deadline) { WaitStopping(deadline); });
        };
        // Idle connections stay open as long as on common web servers (5 s, 100 requests), so a
        // connection a browser opened ahead of time is still there a few seconds later.
        server.set_keep_alive_timeout(kKeepAliveSeconds);
        server.set_keep_alive_max_count(kKeepAliveRequests);
        // The server library writes an answer in pieces (over https, one TLS record each); without
        // this the last piece waits for the browser's delayed acknowledgement, some 40 ms a page.
        server.set_tcp_nodelay(true);
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            WaitStopping(Options_.latency);
            tArrivalUs = NowUs();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Called once the answer is ready, before any of it is written.
        server.set_post_routing_handler(
            [this](const httplib::Request&, httplib::Response&) { WaitStopping(Options_.latency); });
        const auto handler = [this, scheme](const httplib::Request& req, httplib::Response& res) {
            Handle(scheme, req, res);
        };
        server.Get(".*", handler);
        server.Post(".*", handler);
        // A browser asks before it sends a page's JSON to another origin.
        server.Options(".*", handler);
        if (port == 0) return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", port) ? port : -1;
    }

    void Serve(Listener& listener) {
        listener.thread = std::thread([&listener] {
            listener.server->listen_after_bind();
            listener.done = true;
        });
        // stop() only acts on a running server: wait until the accept loop has begun (or failed).
        while (!listener.server->is_running() && !listener.done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void Handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res) {
        RequestContext ctx;
        ctx.arrivalUs = tArrivalUs != 0 ? tArrivalUs : NowUs();
        tArrivalUs = 0;
        ctx.connection = tConnection;
        ctx.scheme = scheme;
        ctx.method = req.method;
        ctx.hostHeader = Lower(req.get_header_value("Host"));
        ctx.path = req.path;
        const std::size_t question = req.target.find('?');
        if (question != std::string::npos)
            ctx.query = ParseUrlEncoded(std::string_view(req.target).substr(question + 1));
        const std::string contentType = req.get_header_value("Content-Type");
        if (req.method == "POST" &&
            contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            ctx.form = ParseUrlEncoded(req.body);
        } else if (req.method == "POST" && contentType.find("application/json") != std::string::npos) {
            ctx.form = JsonFields(req.body);
            ctx.formIsUtf8 = true;
        }
        std::string host = ctx.hostHeader.substr(0, ctx.hostHeader.find(':'));
        if (EndsWith(host, ".localhost"))
            ctx.site = host.substr(0, host.size() - std::string_view(".localhost").size());

        ctx.sessionId = Field(ctx.form, "sid");
        if (ctx.sessionId.empty()) ctx.sessionId = Field(ctx.query, "sid");
        if (ctx.sessionId.empty())
            ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kSessionCookie);

        if (SimHosts::Scheme(ctx.site) != ctx.scheme) {
            // As on the marketplace, a host answers under its own scheme only.
            res.status = 404;
            res.set_content(ctx.hostHeader + " is not served over " + ctx.scheme + "\n", kTextType);
        } else if (ctx.method == "OPTIONS" && ctx.site != "cart.step") {
            // Only the basket application is called across origins.
            res.status = 405;
        } else if (ctx.site == "control") {
            HandleControl(req, res);
            return;
        } else if (EndsWith(ctx.path, ".gif")) {
            ctx.page = "image";
            res.set_content(kGif, "image/gif");
        } else if (ctx.path == "/favicon.ico") {
            // Browsers ask every host for it; it must not use up a scenario meant for a page.
            res.status = 404;
        } else if (ctx.site == "item") {
            HandleItemHost(ctx, res);
        } else if (ctx.site == "books") {
            HandleBooksHost(ctx, res);
        } else if (ctx.site == "basket" || ctx.site == "books-step" || ctx.site == "reserve") {
            HandleStepHost(ctx, res);
        } else if (ctx.site == "login") {
            HandleLoginHost(ctx, res);
        } else if (ctx.site == "fake-login") {
            HandleFakeLoginHost(ctx, res);
        } else if (ctx.site == "login.account") {
            HandleAccountHost(ctx, req, res);
        } else if (ctx.site == "cart.step") {
            HandleCartHost(ctx, req, res);
        } else if (ctx.site == "ask") {
            ctx.page = "inquiry";
            SetPage(res, RenderInquiryPage());
        } else if (ctx.site == "affiliate") {
            HandleAffiliate(ctx, res);
        } else {
            res.status = 404;
            res.set_content("unknown host\n", kTextType);
        }
        if (!ctx.logged) Log(ctx);
    }

    // ---- pages and faults ----

    static void SetPage(httplib::Response& res, const std::string& utf8Html,
                        Charset charset = Charset::EucJp) {
        res.set_content(Encode(charset, utf8Html), HtmlType(charset));
    }

    // Answers with the page of a step, as the active scenarios shape it, in charset.
    // With redirect set, the page's ordinary answer is a 302 there instead of a rendered page.
    void SendPage(RequestContext& ctx, httplib::Response& res, const std::string& step,
                  const std::function<std::string(PageOptions)>& render, const std::string& redirect = {},
                  Charset charset = Charset::EucJp) {
        ctx.page = step;
        const Scenarios::PageFaults faults = Scenarios_.TakeForPage(step);
        // Logged before any delay or hold, so that a test sees the request while it is held.
        Log(ctx);
        if (faults.delayMs > 0 && !WaitStopping(std::chrono::milliseconds(faults.delayMs))) {
            res.status = 503;
            return;
        }
        if (Refuse(faults, res)) return;
        switch (faults.fault.value_or(Fault::Slow)) {
            case Fault::Error:
                SetPage(res, RenderErrorPage());
                return;
            case Fault::Lack:
                SetPage(res, render(PageOptions{true}), charset);
                return;
            case Fault::NoAnswer:
                HoldUntilReleased();
                res.status = 503;
                res.set_content("released\n", kTextType);
                return;
            case Fault::Hang: {
                const std::string page = Encode(charset, render(PageOptions{}));
                auto head = std::make_shared<std::string>(page.substr(0, page.size() / 2));
                res.set_chunked_content_provider(
                    HtmlType(charset), [this, head](std::size_t, httplib::DataSink& sink) {
                        if (!head->empty()) {
                            const bool ok = sink.write(head->data(), head->size());
                            head->clear();
                            return ok;
                        }
                        HoldUntilReleased();
                        return false;  // ends the connection without ever completing the page
                    });
                return;
            }
            case Fault::Loop: {
                FormFields query = ctx.query;
                query["loop"] = std::to_string(std::atoi(Field(query, "loop").c_str()) + 1);
                res.set_redirect(ctx.scheme + "://" + ctx.hostHeader + ctx.path + "?" + QueryText(query),
                                 302);
                return;
            }
            default:
                if (redirect.empty()) {
                    SetPage(res, render(PageOptions{}), charset);
                } else {
                    res.set_redirect(redirect, 302);
                }
                return;
        }
    }

    // The refusals of a marketplace that sheds load, the same for pages and JSON calls: block answers
    // 403 with the busy page, deny the content network's 43-byte page with status 200. False when
    // faults hold neither.
    static bool Refuse(const Scenarios::PageFaults& faults, httplib::Response& res) {
        if (faults.fault == Fault::Block) {
            res.status = 403;
            SetPage(res, RenderBusyPage());
            return true;
        }
        if (faults.fault == Fault::Deny) {
            res.status = 200;
            res.set_content(std::string(kDenyPage), "text/html");
            return true;
        }
        return false;
    }

    // False when the server began stopping during the wait.
    bool WaitStopping(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(HoldMutex_);
        return !HoldCv_.wait_until(lock, deadline, [this] { return Stopping_; });
    }

    bool WaitStopping(std::chrono::milliseconds duration) {
        return WaitStopping(std::chrono::steady_clock::now() + duration);
    }

    void HoldUntilReleased() {
        std::unique_lock lock(HoldMutex_);
        const std::uint64_t generation = ReleaseGeneration_;
        ++HeldCount_;
        HoldCv_.notify_all();
        HoldCv_.wait(lock, [&] { return Stopping_ || ReleaseGeneration_ != generation; });
        --HeldCount_;
    }

  public:
    bool WaitForHeld(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(HoldMutex_);
        return HoldCv_.wait_for(lock, timeout, [&] { return HeldCount_ >= count; });
    }

  private:
    // ---- hosts ----

    void HandleItemHost(RequestContext& ctx, httplib::Response& res) {
        const std::string& path = ctx.path;
        if (path == "/kiboro/version.txt") {
            ctx.page = "version";
            res.set_content(Options_.versionText, "text/plain");
            return;
        }
        if (path == "/kiboro/" || path == "/kiboro/download.html") {
            SetPage(res, RenderPlainPage("kiboro", path == "/kiboro/" ? "kiboro" : "kiboro のダウンロード"));
            return;
        }
        const std::string prefix = std::string("/") + kShopUrl + "/";
        std::optional<ItemPage> page;
        if (path.rfind(prefix, 0) == 0) {
            std::string name = path.substr(prefix.size());
            if (EndsWith(name, "/")) name.pop_back();
            if (const AppItem* app = FindAppItem(name)) {
                SendAppItemPage(ctx, res, *app);
                return;
            }
            if (name == "generated") {
                const std::string forms = Field(ctx.query, "forms");
                const std::string options = Field(ctx.query, "options");
                const int formCount = forms.empty() ? 100 : std::atoi(forms.c_str());
                const int optionCount = options.empty() ? 10 : std::atoi(options.c_str());
                if (formCount < 1 || formCount > 1000 || optionCount < 0 || optionCount > 20) {
                    res.status = 400;
                    res.set_content("forms must be 1..1000 and options 0..20\n", kTextType);
                    return;
                }
                page = GeneratedItemPage(formCount, optionCount);
            } else {
                page = CatalogueItemPage(name);
            }
        }
        if (!page) {
            // Only item addresses act as the item step; any other path is just the error page.
            if (path.rfind(prefix, 0) == 0) {
                SendPage(ctx, res, "item", [](PageOptions) { return RenderErrorPage(); });
            } else {
                SetPage(res, RenderErrorPage());
            }
            return;
        }
        const std::time_t saleStart = SaleStart(ctx.query);
        SendPage(ctx, res, "item", [this, &page, saleStart](PageOptions options) {
            return RenderItemPage(Hosts_, *page, saleStart, options);
        });
    }

    // The sale start an address asks for: ?sale=YYYYMMDDHHMM (local time), or ?sale_in=<minutes>
    // after now, cut to the minute; nothing when it asks for none.
    static std::optional<std::time_t> RequestedSaleStart(const FormFields& query, std::time_t now) {
        const std::string sale = Field(query, "sale");
        if (sale.size() == 12) {
            std::tm tm{};
            tm.tm_year = std::atoi(sale.substr(0, 4).c_str()) - 1900;
            tm.tm_mon = std::atoi(sale.substr(4, 2).c_str()) - 1;
            tm.tm_mday = std::atoi(sale.substr(6, 2).c_str());
            tm.tm_hour = std::atoi(sale.substr(8, 2).c_str());
            tm.tm_min = std::atoi(sale.substr(10, 2).c_str());
            tm.tm_isdst = -1;
            const std::time_t t = std::mktime(&tm);
            if (t != -1) return t;
        }
        const std::string in = Field(query, "sale_in");
        if (in.empty()) return std::nullopt;
        return MinutesAfter(now, std::atoi(in.c_str()));
    }

    static std::time_t MinutesAfter(std::time_t now, std::time_t minutes) {
        const std::time_t start = now + minutes * 60;
        return start - start % 60;
    }

    // A classic time-sale page's start: the one its address asks for, else an hour from now.
    static std::time_t SaleStart(const FormFields& query) {
        const std::time_t now = std::time(nullptr);
        return RequestedSaleStart(query, now).value_or(MinutesAfter(now, 60));
    }

    void HandleBooksHost(RequestContext& ctx, httplib::Response& res) {
        const std::string prefix = "/rb/item/";
        std::optional<BookPage> page;
        if (ctx.path.rfind(prefix, 0) == 0) {
            std::string number = ctx.path.substr(prefix.size());
            if (EndsWith(number, "/")) number.pop_back();
            page = CatalogueBookPage(number);
        }
        if (!page) {
            if (ctx.path.rfind(prefix, 0) == 0) {
                SendPage(ctx, res, "item", [](PageOptions) { return RenderErrorPage(); });
            } else {
                SetPage(res, RenderErrorPage());
            }
            return;
        }
        SendPage(ctx, res, "item",
                 [this, &page](PageOptions options) { return RenderBookPage(Hosts_, *page, options); });
    }

    void HandleAffiliate(RequestContext& ctx, httplib::Response& res) {
        const std::string url = Field(ctx.query, "url");
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            ctx.page = "affiliate";
            res.status = 400;
            res.set_content("url must be an http or https address\n", kTextType);
            return;
        }
        // Its "page" is the redirect; lack-affiliate answers a page that forwards nowhere.
        SendPage(
            ctx, res, "affiliate",
            [](PageOptions) { return RenderPlainPage("【楽天市場】", "ページが移動しました。"); }, url);
    }

    void HandleStepHost(RequestContext& ctx, httplib::Response& res) {
        const std::string& path = ctx.path;
        if (path.rfind(kStepPath, 0) != 0) {
            SetPage(res, RenderErrorPage());
            return;
        }
        const std::string step = path.substr(std::string_view(kStepPath).size());
        const std::string base = Hosts_.Origin(ctx.site) + kStepPath;
        const bool post = ctx.method == "POST";

        if (step == "vc") {
            if (!post) {
                res.set_redirect(base + "cart?sid=" + PercentEncode(ctx.sessionId), 303);
                return;
            }
            AddToBasket(ctx, res);
            return;
        }

        std::unique_lock lock(SessionMutex_);
        const auto it = Sessions_.find(ctx.sessionId);
        Session* session = it == Sessions_.end() ? nullptr : &it->second;
        const auto errorPage = [](PageOptions) { return RenderErrorPage(); };
        const std::string sid = PercentEncode(ctx.sessionId);

        if (step == "cart" && !post) {
            if (!session || !session->hasBasket) {
                lock.unlock();
                SendPage(ctx, res, "basket", errorPage);
                return;
            }
            BasketView view{Hosts_.Origin(ctx.site), ctx.sessionId, session->itemId, session->units, true};
            lock.unlock();
            view.quickButton = !Scenarios_.TakeFlag(Fault::NoQuick);
            view.busyClicks = Scenarios_.TakeFlag(Fault::BusyClicks);
            SendPage(ctx, res, "basket",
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
            std::string loginPage = Hosts_.Origin("login") + "/login";
            if (Scenarios_.TakeFlag(Fault::FakeLogin)) {
                loginPage = Hosts_.Origin("fake-login") + "/login";
            } else if (ctx.site == "books-step") {
                loginPage = base + "login";
            }
            res.set_redirect(loginPage + "?sid=" + sid, 303);
        } else if (step == "login" && !post && ctx.site == "books-step") {
            lock.unlock();
            SendLoginPage(ctx, res, !Field(ctx.query, "retry").empty());
        } else if (step == "delivery" && !post) {
            const bool ready = session && session->hasBasket && session->loggedIn;
            lock.unlock();
            if (!ready) {
                SendPage(ctx, res, "delivery", errorPage);
                return;
            }
            const StepView view{Hosts_.Origin(ctx.site), ctx.sessionId,
                                Scenarios_.TakeFlag(Fault::AltFields)};
            SendPage(ctx, res, "delivery",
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
                SendPage(ctx, res, "confirm", errorPage);
                return;
            }
            const StepView view{Hosts_.Origin(ctx.site), ctx.sessionId, Scenarios_.TakeFlag(Fault::AltFields),
                                Scenarios_.TakeFlag(Fault::BusyClicks)};
            SendPage(ctx, res, "confirm",
                     [&view](PageOptions options) { return RenderConfirmPage(view, options); });
        } else if (step == "commit" && post) {
            ctx.page = "commit";
            if (!session || !CanCommit(*session)) {
                SetPage(res, RenderErrorPage());
                return;
            }
            const int order = ++OrderCount_;
            LogCommit(ctx, *session, order);
            session->hasBasket = false;
            session->deliveryChosen = false;
            res.set_redirect(base + "complete?sid=" + sid + "&order=" + std::to_string(order), 303);
        } else if (step == "complete" && !post) {
            lock.unlock();
            const std::string order = Field(ctx.query, "order");
            SendPage(ctx, res, "complete",
                     [&order](PageOptions options) { return RenderCompletePage(order, options); });
        } else {
            SetPage(res, RenderErrorPage());
        }
    }

    static bool CanCommit(const Session& session) {
        return session.hasBasket && session.loggedIn && (session.quick || session.deliveryChosen);
    }

    void AddToBasket(RequestContext& ctx, httplib::Response& res) {
        ctx.page = "basket-form";
        const std::string itemId = Field(ctx.form, "item_id");
        if (itemId.empty()) {
            SetPage(res, RenderErrorPage());
            return;
        }
        const std::lock_guard lock(SessionMutex_);
        if (ctx.sessionId.empty() || Sessions_.find(ctx.sessionId) == Sessions_.end()) {
            ctx.sessionId = NewSessionId();
        }
        Session& session = Sessions_[ctx.sessionId];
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
        res.set_header("Set-Cookie",
                       std::string(kSessionCookie) + "=" + ctx.sessionId + "; Path=/; HttpOnly");
        res.set_redirect(Hosts_.Origin(ctx.site) + kStepPath + "cart?sid=" + ctx.sessionId, 303);
    }

    // The login form, on the login host's page or on the book store's own login page; either way it
    // posts to the login host.
    void SendLoginPage(RequestContext& ctx, httplib::Response& res, bool failed) {
        const std::string loginAction = Hosts_.Origin("login") + "/login";
        LoginView view{loginAction, ctx.sessionId, failed, {}, {}, {}};
        if (Scenarios_.TakeFlag(Fault::RememberLogin)) {
            view.user = Options_.user;
            view.password = Options_.password;
        }
        if (Scenarios_.TakeFlag(Fault::ShowPassword)) view.shownPassword = Options_.password;
        if (Scenarios_.TakeFlag(Fault::LoginElsewhere)) {
            view.formAction = Hosts_.Origin("fake-login") + "/capture?next=" + loginAction;
        }
        SendPage(ctx, res, "login", [&view](PageOptions options) { return RenderLoginPage(view, options); });
    }

    void HandleLoginHost(RequestContext& ctx, httplib::Response& res) {
        if (ctx.path != "/login") {
            SetPage(res, RenderErrorPage());
            return;
        }
        const std::string loginAction = Hosts_.Origin("login") + "/login";
        if (ctx.method == "GET") {
            SendLoginPage(ctx, res, false);
            return;
        }
        ctx.page = "login-post";
        std::unique_lock lock(SessionMutex_);
        const auto it = Sessions_.find(ctx.sessionId);
        if (it == Sessions_.end() || !it->second.hasBasket) {
            lock.unlock();
            SetPage(res, RenderErrorPage());
            return;
        }
        Session& session = it->second;
        const std::string sid = PercentEncode(ctx.sessionId);
        // The browser posts the fields in the login page's encoding.
        if (Field(ctx.form, "u") != Utf8ToEucJp(Options_.user) ||
            Field(ctx.form, "p") != Utf8ToEucJp(Options_.password)) {
            session.loggedIn = false;
            const bool bookStore = session.stepSite == "books-step";
            lock.unlock();
            if (bookStore) {
                // Back to the store's own login page, which tells why.
                res.set_redirect(Hosts_.Origin("books-step") + kStepPath + "login?sid=" + sid + "&retry=1",
                                 303);
            } else {
                SetPage(res, RenderLoginPage({loginAction, ctx.sessionId, true, {}, {}, {}}, {}));
            }
            return;
        }
        session.loggedIn = true;
        const std::string next = session.quick ? "confirm" : "delivery";
        res.set_redirect(Hosts_.Origin(session.stepSite) + kStepPath + next + "?sid=" + sid, 303);
    }

    void HandleFakeLoginHost(RequestContext& ctx, httplib::Response& res) {
        ctx.page = "fake-login";
        if (ctx.path == "/sso/authorize") {
            SignInView view = SignInFor(ctx);
            view.loginUrl = Hosts_.Origin("fake-login") + "/v2/login";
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
        const LoginView view{Hosts_.Origin("fake-login") + "/login?next=" + Hosts_.Origin("login") + "/login",
                             ctx.sessionId,
                             false,
                             {},
                             {},
                             {}};
        SetPage(res, RenderLoginPage(view, {}));
    }

    // ---- today's pages ----

    std::int64_t MarketNowMs() const { return UnixMs(TimeServer_.Now()); }

    // The sale start of a presale item: set by the address of its page (?sale, ?sale_in, by the
    // marketplace's clock) and kept for the item until another address sets it; an hour from the
    // first time it is asked for until then.
    std::time_t SaleStartOf(const AppItem& item, const FormFields& query) {
        const std::time_t now = std::chrono::system_clock::to_time_t(TimeServer_.Now());
        const std::lock_guard lock(SessionMutex_);
        if (const auto requested = RequestedSaleStart(query, now)) {
            SaleStarts_[item.itemId] = *requested;
        }
        return SaleStarts_.try_emplace(item.itemId, MinutesAfter(now, 60)).first->second;
    }

    void SendAppItemPage(RequestContext& ctx, httplib::Response& res, const AppItem& item) {
        AppItemView view{Hosts_.Origin("cart.step") + "/api/cart/add", Hosts_.Origin("cart.step") + "/cart",
                         MarketNowMs()};
        if (item.presale) {
            view.saleStartMs = static_cast<std::int64_t>(SaleStartOf(item, ctx.query)) * 1000;
            view.openBeforeSale = Scenarios_.TakeFlag(Fault::PresaleOpenButton);
        }
        SendPage(ctx, res, "app-item", [this, &item, &view](PageOptions options) {
            return RenderAppItemPage(Hosts_, item, view, options);
        });
    }

    struct Route {
        std::string_view method;
        std::string_view path;
        void (Impl::*handle)(RequestContext&, const httplib::Request&, httplib::Response&);
    };

    // Hands the request to the route of its method and path; the error page when there is none.
    template <std::size_t N>
    void Dispatch(const Route (&routes)[N], RequestContext& ctx, const httplib::Request& req,
                  httplib::Response& res) {
        for (const Route& route : routes) {
            if (route.method == ctx.method && route.path == ctx.path) {
                (this->*route.handle)(ctx, req, res);
                return;
            }
        }
        SetPage(res, RenderErrorPage());
    }

    struct JsonAnswer {
        int status = 200;
        JsonValue body;
        std::string cookie;  // a Set-Cookie value, or empty
    };

    // Answers a call of an application's JSON interface as the active scenarios shape it: error
    // refuses it unperformed with the busy page (503), block and deny as Refuse does, noanswer
    // performs it and never answers, slow delays it; the other faults leave it alone.
    void AnswerJson(RequestContext& ctx, httplib::Response& res, const std::string& step,
                    const std::function<JsonAnswer()>& perform) {
        ctx.page = step;
        const Scenarios::PageFaults faults = Scenarios_.TakeForPage(step);
        Log(ctx);
        if (faults.delayMs > 0 && !WaitStopping(std::chrono::milliseconds(faults.delayMs))) {
            res.status = 503;
            return;
        }
        if (faults.fault == Fault::Error) {
            res.status = 503;
            SetPage(res, RenderBusyPage());
            return;
        }
        if (Refuse(faults, res)) return;
        const JsonAnswer answer = perform();
        if (faults.fault == Fault::NoAnswer) {
            HoldUntilReleased();
            res.status = 503;
            res.set_content("released\n", kTextType);
            return;
        }
        res.status = answer.status;
        if (!answer.cookie.empty()) res.set_header("Set-Cookie", answer.cookie);
        res.set_content(WriteJson(answer.body), kJsonType);
    }

    // -- the login application (login.account.localhost)

    std::string CartCallbackUrl() const { return Hosts_.Origin("cart.step") + kCartCallbackPath; }

    // The basket application is the login's one client; it must name its own address to return to
    // (with a query of its own, such as the route to go back to).
    bool KnownClient(const std::string& clientId, const std::string& redirectUri) const {
        return clientId == kCartClientId && IsCartCallback(redirectUri);
    }

    bool IsCartCallback(const std::string& url) const {
        return url.substr(0, url.find('?')) == CartCallbackUrl();
    }

    std::optional<std::string> RememberedMember(const httplib::Request& req) {
        const std::string token = CookieValue(req.get_header_value("Cookie"), kAccountCookie);
        const std::lock_guard lock(SessionMutex_);
        const auto it = RememberedMembers_.find(token);
        if (token.empty() || it == RememberedMembers_.end()) return std::nullopt;
        return it->second;
    }

    // An authorization request the login does not take: a plain refusal, no application.
    bool RefuseAuthorization(RequestContext& ctx, httplib::Response& res) {
        if (KnownClient(Field(ctx.query, "client_id"), Field(ctx.query, "redirect_uri")) &&
            Field(ctx.query, "response_type") == "code") {
            return false;
        }
        res.status = 400;
        SetPage(res, RenderPlainPage("ログイン", "リクエストが正しくありません。"), Charset::Utf8);
        return true;
    }

    SignInView SignInFor(RequestContext& ctx) {
        SignInView view;
        view.clientId = Field(ctx.query, "client_id");
        view.redirectUri = Field(ctx.query, "redirect_uri");
        view.loginUrl = Hosts_.Origin("login.account") + "/v2/login";
        view.trustedOnly = Scenarios_.TakeFlag(Fault::LoginTrustedOnly);
        return view;
    }

    void SendAuthorize(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.page = "account-authorize";
        if (RefuseAuthorization(ctx, res)) return;
        std::string upgrade;
        if (RememberedMember(req) && Field(ctx.query, "prompt") != "login") {
            upgrade = Hosts_.Origin("login.account") + "/session/upgrade?" + QueryText(ctx.query);
        }
        const SignInView view = SignInFor(ctx);
        SendPage(
            ctx, res, "account-authorize",
            [&view](PageOptions options) { return RenderSignInPage(view, options); }, upgrade, Charset::Utf8);
    }

    void SendUpgrade(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.page = "account-upgrade";
        if (RefuseAuthorization(ctx, res)) return;
        const std::optional<std::string> member = RememberedMember(req);
        if (!member) {
            res.set_redirect(
                Hosts_.Origin("login.account") + "/sso/authorize?" + QueryText(ctx.query) + "#/sign_in", 302);
            return;
        }
        SignInView view = SignInFor(ctx);
        view.mode = SignInView::Mode::Upgrade;
        view.member = *member;
        view.otherIdUrl = "/sso/authorize?" + QueryText(ctx.query) + "&prompt=login#/sign_in";
        SendPage(
            ctx, res, "account-upgrade",
            [&view](PageOptions options) { return RenderSignInPage(view, options); }, {}, Charset::Utf8);
    }

    static JsonAnswer LoginRefusal(int status, std::string_view message) {
        return {status, JsonObject({{"status", JsonText("error")}, {"message", JsonText(message)}}), {}};
    }

    // POST /v2/login: the account (and, where a code step stands between, the code) as JSON; on
    // success a one-time code for the client's address, and the browser is remembered.
    void AccountLogin(RequestContext& ctx, const httplib::Request&, httplib::Response& res) {
        AnswerJson(ctx, res, "account-login", [this, &ctx]() -> JsonAnswer {
            const std::string redirectUri = Field(ctx.form, "redirect_uri");
            if (!KnownClient(Field(ctx.form, "client_id"), redirectUri)) {
                return LoginRefusal(400, "リクエストが正しくありません。");
            }
            const std::string user = Field(ctx.form, "username");
            if (user != Options_.user || Field(ctx.form, "password") != Options_.password) {
                return LoginRefusal(401, "ユーザIDまたはパスワードが正しくありません");
            }
            const auto code = ctx.form.find("code");
            if (code == ctx.form.end() && Scenarios_.TakeFlag(Fault::LoginCode)) {
                return {200, JsonObject({{"status", JsonText("challenge")}}), {}};
            }
            if (code != ctx.form.end() && code->second != kVerificationCode) {
                return LoginRefusal(401, "認証コードが正しくありません");
            }
            const std::string issued = NewSessionId();
            const std::string token = NewSessionId();
            {
                const std::lock_guard lock(SessionMutex_);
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

    void HandleAccountHost(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        static constexpr Route kRoutes[] = {
            {"GET", "/sso/authorize", &Impl::SendAuthorize},
            {"GET", "/session/upgrade", &Impl::SendUpgrade},
            {"POST", "/v2/login", &Impl::AccountLogin},
        };
        Dispatch(kRoutes, ctx, req, res);
    }

    // -- the basket application (cart.step.localhost)

    // The login for the basket application; the member comes back to route.
    std::string AuthorizeUrl(std::string_view path = "/sso/authorize", std::string_view route = {}) const {
        std::string callback = CartCallbackUrl();
        if (!route.empty()) callback += "?return=" + PercentEncode(std::string(route));
        return Hosts_.Origin("login.account") + std::string(path) + "?client_id=" + kCartClientId +
               "&redirect_uri=" + PercentEncode(callback) + "&response_type=code&scope=openid#/sign_in";
    }

    static std::string CartCookie(const std::string& id) {
        return std::string(kCartCookie) + "=" + id + kCartCookieAttributes;
    }

    // The basket application's routes a browser may load: one application, whatever route it asks
    // for first.
    static bool IsCartRoute(std::string_view path) {
        return path == "/cart" || path == "/order-confirmation";
    }

    void SendCartApp(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
        CartView view;
        view.loginUrl = AuthorizeUrl();
        if (Scenarios_.TakeFlag(Fault::FakeAccountLogin)) {
            view.loginUrl =
                Hosts_.Origin("fake-login") + view.loginUrl.substr(Hosts_.Origin("login.account").size());
        }
        view.confirmUrl = Hosts_.Origin("cart.step") + "/api/order/confirm";
        {
            const std::lock_guard lock(SessionMutex_);
            if (const auto it = CartSessions_.find(ctx.sessionId); it != CartSessions_.end()) {
                view.member = it->second.member;
                view.lines = it->second.lines;
            }
        }
        // The checkout's switches count only loads from which the checkout can be reached.
        if (!view.lines.empty()) {
            if (!view.member.empty() && Scenarios_.TakeFlag(Fault::ReauthConfirm)) {
                view.reauthUrl = AuthorizeUrl("/session/upgrade", "/order-confirmation");
            }
            if (auto label = Scenarios_.TakeText(Fault::FinalLabel)) view.finalLabel = std::move(*label);
            view.finalButton = !Scenarios_.TakeFlag(Fault::NoFinalButton);
            view.completeKnown = !Scenarios_.TakeFlag(Fault::CompleteUnknown);
            view.trustedOnly = Scenarios_.TakeFlag(Fault::CartTrustedOnly);
        }
        SendPage(
            ctx, res, ctx.path == "/cart" ? "cart" : "order-confirmation",
            [&view](PageOptions options) { return RenderCartPage(view, options); }, {}, Charset::Utf8);
    }

    // The login's return: the code marks the basket's session (the guest basket kept) as the
    // member's, in a cookie that outlives the browser's run, and the browser goes on to the route
    // that sent it to the login (the basket by default).
    void CartCallback(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.page = "cart-callback";
        ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
        std::unique_lock lock(SessionMutex_);
        const auto code = Codes_.find(Field(ctx.query, "code"));
        if (code == Codes_.end() || !IsCartCallback(code->second.redirectUri)) {
            lock.unlock();
            res.status = 400;
            SetPage(
                res,
                RenderPlainPage("【楽天市場】ログイン", "ログインできませんでした。もう一度お試しください。"),
                Charset::Utf8);
            return;
        }
        const std::string member = code->second.member;
        Codes_.erase(code);
        if (ctx.sessionId.empty() || CartSessions_.find(ctx.sessionId) == CartSessions_.end()) {
            ctx.sessionId = NewSessionId();
        }
        CartSessions_[ctx.sessionId].member = member;
        const std::string back = Field(ctx.query, "return");
        res.set_header("Set-Cookie", CartCookie(ctx.sessionId));
        res.set_redirect(Hosts_.Origin("cart.step") + (IsCartRoute(back) ? back : "/cart"), 302);
    }

    // Lets the item pages' origin call the basket application with the browser's cookies; false for a
    // page of another origin, which gets no answer it can read.
    bool AllowOrigin(const httplib::Request& req, httplib::Response& res) const {
        const std::string origin = req.get_header_value("Origin");
        if (origin.empty() || origin == Hosts_.Origin("cart.step")) return true;
        if (origin != Hosts_.Origin("item")) return false;
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Access-Control-Allow-Credentials", "true");
        res.set_header("Vary", "Origin");
        return true;
    }

    void CartAddPreflight(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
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

    static JsonAnswer CartRefusal(std::string_view code, std::string_view message) {
        return {200, JsonObject({{"resultCode", JsonText(code)}, {"resultMessage", JsonText(message)}}), {}};
    }

    // Why the add of body would be refused, or nothing when it can be made.
    std::optional<JsonAnswer> CartAddRefusal(const JsonValue& body, const AppItem* item, const AppSku* sku,
                                             std::optional<std::int64_t> quantity) {
        if (!item || !sku || !quantity) return CartRefusal("E-REQUEST", "商品を追加できませんでした。");
        if (item->presale) {
            const std::int64_t startMs = static_cast<std::int64_t>(SaleStartOf(*item, {})) * 1000;
            if (MarketNowMs() < startMs) return CartRefusal("E-PERIOD", "販売期間前のため、購入できません。");
        }
        if (sku->stock == 0) return CartRefusal("E-SOLDOUT", "売り切れました。");
        if (*quantity < 1 || *quantity > sku->stock) {
            return CartRefusal("E-QUANTITY", "ご指定の数量はお買い求めいただけません。");
        }
        const JsonValue* chosen = body.Find("options");
        for (std::size_t i = 0; i < item->optionSelects.size(); ++i) {
            const AppOptionSelect& option = item->optionSelects[i];
            const bool given = chosen && chosen->kind == JsonValue::Kind::Array && i < chosen->items.size() &&
                               chosen->items[i].TextOf("name") == option.name &&
                               std::count(option.choices.begin(), option.choices.end(),
                                          chosen->items[i].TextOf("value")) == 1;
            if (!given) return CartRefusal("E-OPTION", option.name + "を選択してください。");
        }
        // Sold out by others at the same second: the page still showed it on sale.
        if (Scenarios_.TakeFlag(Fault::SoldOut)) return CartRefusal("E-SOLDOUT", "売り切れました。");
        return std::nullopt;
    }

    // POST /api/cart/add: {"itemId", "variantId", "quantity", "options": [{"name", "value"}]} into the
    // basket of the browser's session (a guest's, made here when it has none).
    void CartAdd(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
        if (!AllowOrigin(req, res)) {
            ctx.page = "cart-add";
            res.status = 403;
            res.set_content(WriteJson(CartRefusal("E-ORIGIN", "").body), kJsonType);
            return;
        }
        AnswerJson(ctx, res, "cart-add", [this, &ctx, &req]() -> JsonAnswer {
            const JsonValue body = ParseJson(req.body).value_or(JsonValue{});
            const std::optional<std::int64_t> itemId = WholeNumber(body.Find("itemId"));
            const AppItem* item = itemId ? FindAppItem(*itemId) : nullptr;
            const AppSku* sku = item ? FindSku(*item, body.TextOf("variantId")) : nullptr;
            const std::optional<std::int64_t> quantity = WholeNumber(body.Find("quantity"));
            std::optional<JsonAnswer> refusal = CartAddRefusal(body, item, sku, quantity);
            int lines = 0;
            if (!refusal) {
                const std::lock_guard lock(SessionMutex_);
                if (ctx.sessionId.empty() || CartSessions_.find(ctx.sessionId) == CartSessions_.end()) {
                    ctx.sessionId = NewSessionId();
                }
                auto& session = CartSessions_[ctx.sessionId];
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
    void OrderConfirm(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        ctx.sessionId = CookieValue(req.get_header_value("Cookie"), kCartCookie);
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && origin != Hosts_.Origin("cart.step")) {
            ctx.page = "order-confirm";
            res.status = 403;
            res.set_content(WriteJson(CartRefusal("E-ORIGIN", "").body), kJsonType);
            return;
        }
        AnswerJson(ctx, res, "order-confirm", [this, &ctx, &req]() -> JsonAnswer {
            std::vector<std::string> checked;
            const JsonValue body = ParseJson(req.body).value_or(JsonValue{});
            if (const JsonValue* rows = body.Find("mailMagazines");
                rows && rows->kind == JsonValue::Kind::Array) {
                for (const auto& row : rows->items) {
                    if (row.kind == JsonValue::Kind::String) checked.push_back(ToLogText(row.text));
                }
            }
            const std::lock_guard lock(SessionMutex_);
            const auto it = CartSessions_.find(ctx.sessionId);
            if (it == CartSessions_.end() || it->second.member.empty()) {
                return CartRefusal("E-LOGIN", "ログインしてください。");
            }
            CartSession& session = it->second;
            if (session.lines.empty()) return CartRefusal("E-CART", "買い物かごに商品がありません。");
            const int order = ++OrderCount_;
            char number[64];
            const std::time_t now = std::chrono::system_clock::to_time_t(TimeServer_.Now());
            std::tm local{};
            localtime_r(&now, &local);
            std::snprintf(number, sizeof number, "%lld-%04d%02d%02d-%010d", static_cast<long long>(kShopId),
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, order);
            LogCartCommit(ctx, session, order, number, checked);
            session.lines.clear();
            return {200, JsonObject({{"resultCode", JsonText("0")}, {"orderNumber", JsonText(number)}}), {}};
        });
    }

    void HandleCartHost(RequestContext& ctx, const httplib::Request& req, httplib::Response& res) {
        static constexpr Route kRoutes[] = {
            {"GET", "/cart", &Impl::SendCartApp},
            {"GET", "/order-confirmation", &Impl::SendCartApp},
            {"POST", "/api/order/confirm", &Impl::OrderConfirm},
            {"GET", kCartCallbackPath, &Impl::CartCallback},
            {"POST", "/api/cart/add", &Impl::CartAdd},
            {"OPTIONS", "/api/cart/add", &Impl::CartAddPreflight},
        };
        Dispatch(kRoutes, ctx, req, res);
    }

    void HandleControl(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/scenario" && req.method == "POST") {
            const bool isForm =
                req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") !=
                std::string::npos;
            const std::string list = isForm ? Field(ParseUrlEncoded(req.body), "set") : req.body;
            if (auto error = Scenarios_.Set(list); !error.empty()) {
                res.status = 400;
                res.set_content(error + "\n", kTextType);
                return;
            }
            res.set_content(Scenarios_.Describe() + "\n", kTextType);
        } else if (req.path == "/scenario") {
            res.set_content(Scenarios_.Describe() + "\n", kTextType);
        } else if (req.path == "/release" && req.method == "POST") {
            ReleaseHeld();
            res.set_content("released\n", kTextType);
        } else {
            res.status = 404;
            res.set_content("control: POST /scenario, GET /scenario, POST /release\n", kTextType);
        }
    }

    // ---- log ----

    void WriteLogLine(const std::string& line) {
        const std::lock_guard lock(LogMutex_);
        if (!Log_.is_open()) return;
        Log_ << line << '\n';
        Log_.flush();
    }

    void Log(RequestContext& ctx) {
        ctx.logged = true;
        JsonObjectWriter line;
        line.Int("t_us", ctx.arrivalUs)
            .Int("connection", ctx.connection.number)
            .Int("connection_t_us", ctx.connection.openedUs)
            .Text("method", ctx.method)
            .Text("host", ToLogText(ctx.hostHeader))
            .Text("path", ToLogText(ctx.path))
            .Object("query", LogFields(ctx.query, false))
            .Object("form", LogFields(ctx.form, ctx.formIsUtf8))
            .Text("session", ToLogText(ctx.sessionId))
            .Text("page", ctx.page);
        WriteLogLine(line.Finish());
    }

    // One line per call of the basket application's add, with its outcome.
    void LogCartAdd(const RequestContext& ctx, const std::string& resultCode) {
        JsonObjectWriter line;
        line.Int("t_us", NowUs())
            .Text("event", "cart-add")
            .Text("session", ToLogText(ctx.sessionId))
            .Text("item_id", Field(ctx.form, "itemId"))
            .Text("variant_id", Field(ctx.form, "variantId"))
            .Text("quantity", Field(ctx.form, "quantity"))
            .Text("result_code", resultCode);
        WriteLogLine(line.Finish());
    }

    // The basket application's order: its lines as three lists of the same length.
    void LogCartCommit(const RequestContext& ctx, const CartSession& session, int order,
                       const std::string& orderNumber, const std::vector<std::string>& checked) {
        std::vector<std::string> items;
        std::vector<std::string> variants;
        std::vector<std::string> quantities;
        for (const auto& line : session.lines) {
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
        WriteLogLine(entry.Finish());
    }

    void LogCommit(const RequestContext& ctx, const Session& session, int order) {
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
        WriteLogLine(line.Finish());
    }

    MarketSimOptions Options_;
    SimHosts Hosts_;
    Scenarios Scenarios_;
    httplib::Server HttpServer_;
    std::unique_ptr<httplib::SSLServer> TlsServer_;
    Listener Http_;
    Listener Https_;
    SimTimeServer TimeServer_;
    bool Started_ = false;
    std::atomic<std::int64_t> AcceptedConnections_{0};

    std::mutex HoldMutex_;
    std::condition_variable HoldCv_;
    std::uint64_t ReleaseGeneration_ = 0;
    int HeldCount_ = 0;
    bool Stopping_ = false;

    std::mutex SessionMutex_;
    std::map<std::string, Session> Sessions_;
    int OrderCount_ = 0;
    // Today's pages, under the same mutex: the basket application's sessions, the login's codes
    // not yet used and remembered members (by their cookies), and the presale items' sale starts.
    struct PendingCode {
        std::string member;
        std::string redirectUri;
    };
    std::map<std::string, CartSession> CartSessions_;
    std::map<std::string, PendingCode> Codes_;
    std::map<std::string, std::string> RememberedMembers_;
    std::map<std::int64_t, std::time_t> SaleStarts_;

    std::mutex LogMutex_;
    std::ofstream Log_;
};

MarketSimServer::MarketSimServer(MarketSimOptions options)
    : Impl_(std::make_unique<Impl>(std::move(options))) {}

MarketSimServer::~MarketSimServer() { Stop(); }

std::string MarketSimServer::Start() { return Impl_->Start(); }

void MarketSimServer::Stop() { Impl_->Stop(); }

int MarketSimServer::Port() const { return Impl_->Hosts().HttpPort(); }

int MarketSimServer::HttpsPort() const { return Impl_->Hosts().HttpsPort(); }

int MarketSimServer::TimePort() const { return Impl_->TimeServer().Port(); }

std::string MarketSimServer::Host(std::string_view site) const { return Impl_->Hosts().Host(site); }

std::string MarketSimServer::Origin(std::string_view site) const { return Impl_->Hosts().Origin(site); }

std::string MarketSimServer::EndpointsIni() const { return Impl_->EndpointsIni(); }

std::string MarketSimServer::WriteEndpointsFile(const std::filesystem::path& path) const {
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        out << Impl_->EndpointsIni();
        out.close();
        if (!out) return "cannot write " + temporary.string();
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return "cannot replace " + path.string();
    }
    return {};
}

std::string MarketSimServer::SetScenarios(std::string_view list) {
    return Impl_->ScenarioSwitches().Set(list);
}

std::string MarketSimServer::ActiveScenarios() const { return Impl_->ScenarioSwitches().Describe(); }

void MarketSimServer::SetClockOffset(double seconds) { Impl_->TimeServer().SetClockOffset(seconds); }

void MarketSimServer::ReleaseHeld() { Impl_->ReleaseHeld(); }

bool MarketSimServer::WaitForHeld(int count, std::chrono::milliseconds timeout) {
    return Impl_->WaitForHeld(count, timeout);
}

}  // namespace kiboro::marketsim

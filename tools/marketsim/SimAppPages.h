#pragma once
// Today's pages of the marketplace, drawn by script: item pages whose data lies in a JSON island
// and whose buy box a script draws after load, the step-by-step login application and the basket
// application. Every page is built as UTF-8 HTML here; the server sends the item pages as EUC-JP,
// the applications' pages as UTF-8. The anchors (ids, irc attributes, roles, labels, texts) are
// listed at the top of the rooms that serve the pages: AppItemRoom.cpp, AccountLoginRoom.cpp and
// CartAppRoom.cpp.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "SimPages.h"

namespace kiboro::marketsim {

struct VariantValue {
    std::string value;
    std::string label;  // what the variant's button shows and its aria-label
};

struct VariantSelector {
    std::string key;
    std::string label;  // "カラー"
    std::vector<VariantValue> values;
};

struct AppSku {
    std::string variantId;
    std::vector<std::string> selectorValues;  // one value per selector, in the selectors' order
    int price = 0;                            // tax included, yen
    int stock = 0;                            // 0: sold out
    bool hidden = false;                      // no such combination is offered
};

// A 項目選択肢 of the buy box's option area: a select whose first entry asks for a choice. The island
// lists it too, at customizationOptions, as required.
struct AppOptionSelect {
    std::string name;
    std::vector<std::string> choices;
};

struct AppItem {
    enum class Island { Present, Missing, Broken };
    std::string manageNumber;  // the address's last part: /sim-shop/<manageNumber>/
    std::int64_t itemId = 0;
    std::string title;  // may hold "<br>"
    std::string itemNumber;
    std::vector<VariantSelector> selectors;
    std::vector<AppSku> skus;
    std::vector<AppOptionSelect> optionSelects;
    bool presale = false;  // sold only from its sale start on
    Island island = Island::Present;
    bool lookAlike = false;    // a recommendations island with the same keys stands before the real one
    bool classicForm = false;  // the page carries an ordinary order form as well
};

inline constexpr std::int64_t kShopId = 400001;

// The app item at "/sim-shop/<manageNumber>/", or the one with itemId; nullptr when there is none.
const AppItem* FindAppItem(std::string_view manageNumber);
const AppItem* FindAppItem(std::int64_t itemId);
// The name an order of the app item itemId carries, as a read of its page gives it (UTF-8): its
// title, "<br>" shown as a space; empty when there is no such item.
std::string AppItemName(std::int64_t itemId);
// The offered (not hidden) variant variantId of item; nullptr when there is none.
const AppSku* FindSku(const AppItem& item, std::string_view variantId);

// "2030年01月05日09:30～2030年01月06日09:29": a sale of one day from start (local time).
std::string SalePeriodText(std::time_t start);

struct AppItemView {
    std::string addUrl;   // the basket application's add endpoint
    std::string cartUrl;  // its basket page
    // Milliseconds since 1970 by the marketplace's clock: when the page was made and, for a presale
    // item, its sale start.
    std::int64_t nowMs = 0;
    std::int64_t saleStartMs = 0;
    bool openBeforeSale = false;  // the add button takes presses before the sale start too
};
// lack: the buy box is drawn without its add button.
std::string RenderAppItemPage(const SimHosts& hosts, const AppItem& item, const AppItemView& view,
                              PageOptions options);

struct SignInView {
    enum class Mode { SignIn, Upgrade };
    Mode mode = Mode::SignIn;
    std::string member;  // Upgrade: the member the login remembers
    std::string clientId;
    std::string redirectUri;
    std::string loginUrl;      // where the application posts the account
    std::string otherIdUrl;    // Upgrade: the sign-in for another ID
    bool trustedOnly = false;  // the controls ignore events that scripts made
};
// lack: the password step has no password field.
std::string RenderSignInPage(const SignInView& view, PageOptions options);

struct CartLine {
    std::int64_t itemId = 0;
    std::string variantId;
    int quantity = 0;
};

struct CartView {
    std::string member;      // empty: not signed in
    std::string loginUrl;    // the login the basket offers when not signed in
    std::string confirmUrl;  // the confirmation's JSON call
    std::string removeUrl;   // a line's 削除 JSON call
    // Where 購入手続き sends the browser first: the password-only login of a remembered member, who
    // returns to the confirmation; empty: straight to the confirmation.
    std::string reauthUrl;
    std::vector<CartLine> lines;
    std::string finalLabel = "注文を確定する";
    bool finalButton = true;
    bool completeKnown = true;  // the completion route thanks with the text the marketplace uses
    bool trustedOnly = false;   // the controls ignore events that scripts made
};
// The keys of the confirmation's mail-magazine rows, in the page's order; all checked at first.
const std::vector<std::string>& MailMagazineKeys();
// lack: no login link for a guest.
std::string RenderCartPage(const CartView& view, PageOptions options);

}  // namespace kiboro::marketsim

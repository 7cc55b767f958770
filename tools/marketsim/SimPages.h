#pragma once
// The simulator's pages and its item catalogue. Every page is built as UTF-8 HTML here; the server
// converts it to EUC-JP on the way out.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiboro::marketsim {

// Builds the addresses of the simulator's hosts, which are names under localhost. The hosts the
// marketplace serves over https (its order steps, the inquiry form, the logins and the basket
// application) are on the https port, the others (item and book pages, the affiliate redirect, the
// control host) on the http port. A name may have more than one label ("cart.step").
class SimHosts {
  public:
    SimHosts(int httpPort, int httpsPort) : HttpPort_(httpPort), HttpsPort_(httpsPort) {}
    int HttpPort() const { return HttpPort_; }
    int HttpsPort() const { return HttpsPort_; }
    // "basket" -> "https", "item" -> "http"; any name that is not an https host gets "http".
    static std::string_view Scheme(std::string_view name);
    // "item" -> "item.localhost:8123", "basket" -> "basket.localhost:8124"
    std::string Host(std::string_view name) const;
    // "item" -> "http://item.localhost:8123", "basket" -> "https://basket.localhost:8124"
    std::string Origin(std::string_view name) const;

  private:
    int HttpPort_;
    int HttpsPort_;
};

struct OptionChoice {
    std::string value;
    std::string text;
};

struct OptionGroup {
    enum class Kind { Select, Radio };
    Kind kind = Kind::Select;
    std::string name;
    std::vector<OptionChoice> choices;
};

struct CatalogueItem {
    enum class Units { Select, Text };
    std::string id;
    std::string name;   // may hold "<br>", as the marketplace's names do
    std::string price;  // as the price2 span shows it, "1,980円"
    std::vector<OptionGroup> options;
    Units units = Units::Select;
    bool hiddenItemName = true;  // without it the reader takes the name from the item_name span
    bool timeSale = false;
    std::string stepHost = "basket";  // "basket" or "reserve": the host the order form posts to
};

struct ItemPage {
    std::string title;
    std::vector<CatalogueItem> items;
    bool inquiryForm = false;  // an inquiry form (to the ask host) before the first order form
};

inline constexpr const char* kShopUrl = "sim-shop";
inline constexpr const char* kShopName = "シミュレータ商店";

// The item page at "/sim-shop/<name>/" of the fixed catalogue; nothing for an unknown name.
std::optional<ItemPage> CatalogueItemPage(std::string_view name);

// The benchmark page: forms order forms with options option groups each (select and radio in turn,
// five choices each); item ids 20000001 on.
ItemPage GeneratedItemPage(int forms, int options);

struct BookPage {
    std::string number;
    std::string title;
    std::vector<std::string> subTitles;
    std::string price;  // as the price span shows it; may lack "円"
};
std::optional<BookPage> CatalogueBookPage(std::string_view number);

// "2030年01月05日09時30分～2030年01月06日" for a sale starting at start (local time), ending a day later.
std::string TimeSaleText(std::time_t start);

struct PageOptions {
    bool lack = false;  // leave out what the page's step looks for
};

// & < > " as character references, for text and attribute values.
std::string EscapeHtml(std::string_view text);

std::string RenderItemPage(const SimHosts& hosts, const ItemPage& page, std::time_t saleStart,
                           PageOptions options);
// The order form of one item, as every ordinary item page has it.
std::string RenderOrderForm(const SimHosts& hosts, const CatalogueItem& item);
std::string RenderBookPage(const SimHosts& hosts, const BookPage& page, PageOptions options);
std::string RenderErrorPage();
// The marketplace's answer when it sheds load: 「アクセスが集中しております」.
std::string RenderBusyPage();
std::string RenderInquiryPage();

struct BasketView {
    std::string stepOrigin;  // origin the order pages live on: "https://basket.localhost:8124"
    std::string sessionId;
    std::string itemId;
    std::string units;
    bool quickButton = true;
    bool busyClicks = false;  // the buttons' click handlers keep the page's script busy for seconds
};
std::string RenderBasketPage(const BasketView& view, PageOptions options);

struct LoginView {
    std::string formAction;  // a full address
    std::string sessionId;
    bool failed = false;  // the last attempt was refused
    // What the fields' value attributes hold: a site that remembers the login fills them in.
    std::string user;
    std::string password;
    // Shown as text and in a link's address, as by a page that copies the password into its markup.
    std::string shownPassword;
};
// lack leaves out the password field "p".
std::string RenderLoginPage(const LoginView& view, PageOptions options);

struct StepView {
    std::string stepOrigin;
    std::string sessionId;
    bool altFields = false;   // the other field names: pymntId/dlvId with submit B004, submit B001
    bool busyClicks = false;  // as BasketView's, on the commit button
};
// Radios "payment" and "delivery" (altFields: "pymntId", "dlvId"), first of each checked.
std::string RenderDeliveryPage(const StepView& view, PageOptions options);
// Check boxes rmail_check, shop_rating_check, news_check, news_check_shop, newscheck, all checked.
std::string RenderConfirmPage(const StepView& view, PageOptions options);
std::string RenderCompletePage(std::string_view orderNumber, PageOptions options);
std::string RenderPlainPage(std::string_view title, std::string_view text);

// The payment and delivery choices in page order; a value's 1-based position, 0 when unknown.
const std::vector<std::string>& PaymentValues();
const std::vector<std::string>& DeliveryValues();
int PositionOf(const std::vector<std::string>& values, std::string_view value);

// The names of the confirmation page's check boxes.
const std::vector<std::string>& ConfirmCheckboxNames();

}  // namespace kiboro::marketsim

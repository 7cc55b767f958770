// The classic shop front: the item and book pages an order starts from, the affiliate redirect to
// them and the inquiry page of their inquiry form. Pages are EUC-JP.
//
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
//   ask.localhost           (AskStepHost) any path: a plain inquiry page
//   affiliate.localhost     GET /?url=<percent-encoded address>: 302 to the decoded address
//                           (http:// and https:// only, else 400)
//   Today's items on item.localhost (/sim-shop/app-…/) are served by AppItemRoom.cpp.

#include "ItemHostRoom.h"

#include <cstdlib>

namespace kiboro::marketsim {
namespace {

// A classic time-sale page's start: the one its address asks for, else an hour from now.
std::time_t SaleStart(const FormFields& query) {
    const std::time_t now = std::time(nullptr);
    return RequestedSaleStart(query, now).value_or(MinutesAfter(now, 60));
}

}  // namespace

void ItemHostRoom::ServeItemHost(RequestContext& ctx, httplib::Response& res) {
    const std::string& path = ctx.path;
    if (path == "/kiboro/version.txt") {
        ctx.page = "version";
        res.set_content(House_.Options().versionText, "text/plain");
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
            AppItems_.SendItemPage(ctx, res, *app);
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
            House_.SendPage(ctx, res, "item", [](PageOptions) { return RenderErrorPage(); });
        } else {
            SetPage(res, RenderErrorPage());
        }
        return;
    }
    const std::time_t saleStart = SaleStart(ctx.query);
    House_.SendPage(ctx, res, "item", [this, &page, saleStart](PageOptions options) {
        return RenderItemPage(House_.Hosts(), *page, saleStart, options);
    });
}

void ItemHostRoom::ServeBooksHost(RequestContext& ctx, httplib::Response& res) {
    const std::string prefix = "/rb/item/";
    std::optional<BookPage> page;
    if (ctx.path.rfind(prefix, 0) == 0) {
        std::string number = ctx.path.substr(prefix.size());
        if (EndsWith(number, "/")) number.pop_back();
        page = CatalogueBookPage(number);
    }
    if (!page) {
        if (ctx.path.rfind(prefix, 0) == 0) {
            House_.SendPage(ctx, res, "item", [](PageOptions) { return RenderErrorPage(); });
        } else {
            SetPage(res, RenderErrorPage());
        }
        return;
    }
    House_.SendPage(ctx, res, "item", [this, &page](PageOptions options) {
        return RenderBookPage(House_.Hosts(), *page, options);
    });
}

void ItemHostRoom::ServeAffiliateHost(RequestContext& ctx, httplib::Response& res) {
    const std::string url = Field(ctx.query, "url");
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        ctx.page = "affiliate";
        res.status = 400;
        res.set_content("url must be an http or https address\n", kTextType);
        return;
    }
    // Its "page" is the redirect; lack-affiliate answers a page that forwards nowhere.
    House_.SendPage(
        ctx, res, "affiliate",
        [](PageOptions) { return RenderPlainPage("【楽天市場】", "ページが移動しました。"); }, url);
}

void ItemHostRoom::ServeAskHost(RequestContext& ctx, httplib::Response& res) {
    ctx.page = "inquiry";
    SetPage(res, RenderInquiryPage());
}

}  // namespace kiboro::marketsim

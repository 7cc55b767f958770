#include "core/Endpoints.h"

#include <string_view>

#include "core/AtomicFile.h"
#include "core/IniFile.h"

namespace kiboro {
namespace {

struct EndpointKey {
    std::string_view key;
    std::string Endpoints::*field;
};

constexpr EndpointKey kEndpointKeys[] = {
    {"ItemHost", &Endpoints::ItemHost},
    {"BooksHost", &Endpoints::BooksHost},
    {"LoginHost", &Endpoints::LoginHost},
    {"OrderStepHost", &Endpoints::OrderStepHost},
    {"BooksStepHost", &Endpoints::BooksStepHost},
    {"AskStepHost", &Endpoints::AskStepHost},
    {"ReserveStepHost", &Endpoints::ReserveStepHost},
    {"MarketDomain", &Endpoints::MarketDomain},
    {"AffiliateRedirectUrl", &Endpoints::AffiliateRedirectUrl},
    {"HomePageUrl", &Endpoints::HomePageUrl},
    {"VersionFileUrl", &Endpoints::VersionFileUrl},
    {"DownloadPageUrl", &Endpoints::DownloadPageUrl},
};

constexpr std::string_view kSection = "Endpoints";

}  // namespace

Endpoints DefaultEndpoints() {
    Endpoints e;
    // Each host is kept specific: the step hosts are found by substring, and a shorter value would
    // let the inquiry form pass for the basket form.
    e.ItemHost = "item.rakuten.co.jp";
    e.BooksHost = "books.rakuten.co.jp";
    e.LoginHost = "https://grp01.id.rakuten.co.jp";
    e.OrderStepHost = "basket.step.rakuten.co.jp";
    e.BooksStepHost = "books.step.rakuten.co.jp";
    e.AskStepHost = "ask.step.rakuten.co.jp";
    e.ReserveStepHost = "reserve.step.rakuten.co.jp";
    e.MarketDomain = ".rakuten.co.jp";
    // Empty: an order starts at the item address itself.
    e.AffiliateRedirectUrl = "";
    // The project's own addresses, set here and nowhere else.
    e.HomePageUrl = "https://kiboro.example/";
    e.VersionFileUrl = "http://kiboro.example/kiboro/version.txt";
    e.DownloadPageUrl = "https://kiboro.example/kiboro/download.html";
    return e;
}

MaybeError LoadEndpoints(const std::filesystem::path& file, Endpoints& endpoints) {
    FileContents contents = ReadFileIfExists(file);
    if (contents.error) return contents.error;
    if (!contents.exists) return Error{"Cannot read \"" + file.string() + "\": no such file."};
    const IniDocument doc = IniDocument::Parse(std::move(contents.bytes));
    for (const EndpointKey& k : kEndpointKeys) {
        if (auto value = doc.Get(kSection, k.key)) endpoints.*k.field = std::move(*value);
    }
    return std::nullopt;
}

}  // namespace kiboro

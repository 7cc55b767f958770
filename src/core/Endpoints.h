#pragma once
// Marketplace and maker addresses. The build defaults are the real marketplace hosts; an endpoints
// file (INI, section [Endpoints], keys named as the fields) replaces any of them at run time.

#include <filesystem>
#include <string>

namespace kiboro {

struct Endpoints {
    std::string ItemHost;
    std::string BooksHost;
    std::string LoginHost;  // a full origin: scheme, host and port when not the default
    std::string OrderStepHost;
    std::string BooksStepHost;
    std::string AskStepHost;
    std::string ReserveStepHost;
    std::string MarketDomain;          // with its leading dot
    std::string AffiliateRedirectUrl;  // ends in "?url="; empty: orders start at the item address
    std::string HomePageUrl;
    std::string VersionFileUrl;
    std::string DownloadPageUrl;
};

Endpoints DefaultEndpoints();

}  // namespace kiboro

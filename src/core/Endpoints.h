#pragma once
// Marketplace and maker addresses. The build defaults are the real marketplace hosts; an endpoints
// file (INI, section [Endpoints], keys named as the fields) replaces any of them at run time.

#include <filesystem>
#include <string>

#include "core/Error.h"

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

// Replaces the fields whose keys stand in section [Endpoints] of file (names compared without
// regard to case); the others keep their values. A file that cannot be read is an error, and then
// endpoints is left unchanged.
MaybeError LoadEndpoints(const std::filesystem::path& file, Endpoints& endpoints);

}  // namespace kiboro

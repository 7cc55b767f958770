#pragma once
// The check of a scheduled order against its item page as it reads now, well before the order
// second: is the item still there, are its chosen options still offered and not sold out, is it on
// sale, and for today's pages whether the browser profile is signed in. Qt-free: the page is read
// elsewhere (`kiboro check`, the automatic check) and handed over as its items.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OrderItem.h"

namespace kiboro {

enum class SaleState { OnSale, BeforeSale, SoldOut, Unknown };

// The words `kiboro check` uses: "classic", "app"; "on sale", "before sale", "sold out", "unknown".
std::string_view DesignWord(core::PageDesign design);
std::string_view SaleWord(SaleState sale);

// What the item page gave: its items, or that it could not be read.
struct PageSeen {
    bool Read = false;                   // the page loaded completely (whether or not it offers the item)
    std::vector<core::OrderItem> Items;  // the items found on it
};

// One chosen option of the order as the page offers it now.
struct ChoiceFinding {
    std::string Label;  // the option group's name (a variant's selector label)
    std::string Value;  // the chosen choice, as the page shows it
    bool Offered = false;
    bool SoldOut = false;
};

struct OrderFindings {
    core::PageDesign Design = core::PageDesign::Classic;
    bool Found = false;  // the order's item is on the page
    std::vector<ChoiceFinding> Choices;
    SaleState Sale = SaleState::Unknown;
    std::string SaleWords;              // before sale: the page's own words about the period (CP932)
    std::optional<bool> SignedIn;       // app pages: whether the browser profile is signed in
    std::vector<std::string> Problems;  // one sentence each (CP932); none when the order looks fine
};

// Whether the browser profile that today's pages are ordered in is signed in.
using SignedInQuery = std::function<bool()>;

// Compares order with page at now. signedIn is asked only for an app page. A sale that has not
// started yet is no problem; an app page without a signed-in profile is.
OrderFindings CheckOrderAgainstPage(const core::OrderItem& order, const PageSeen& page,
                                    const SignedInQuery& signedIn, std::int64_t now);

// The problems joined into one line (CP932), as the order's status line shows them.
std::string ProblemLine(const OrderFindings& findings);

}  // namespace kiboro

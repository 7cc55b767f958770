#pragma once
// The basket application as the page shows it, read over the browser seam: whether it drew a
// member's basket or offers the login, the group of one shop (the part of the page that names the
// shop and holds its own 購入手続き), and the lines in that group or on the confirmation. The
// basket belongs to the member, on the server: it holds what the person added elsewhere and what
// an earlier run left, so what a run adds, retries and commits is decided by what it holds, never
// by a message. item/AppPageAnchors.h names every anchor; a line is told by the quantity it shows
// (a field, or 「数量」 in its text) and is the order's when it names the item.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/Page.h"
#include "core/Endpoints.h"

namespace kiboro::order {

// The one line an order puts into the basket, as its page writes it (CP932).
struct ScheduledLine {
    std::string shopName;
    std::string itemName;
    std::vector<std::string> variantLabels;  // the chosen values' labels, each shown in the line
    int quantity = 1;
};

// A line that names the order's item, and the quantity it shows (0 when it shows none).
struct LineSeen {
    browser::LiveElement element;
    int quantity = 0;
};

// The lines of a part of a page: how many there are, and the order's among them.
struct LinesSeen {
    int count = 0;
    std::optional<LineSeen> item;

    // Exactly the scheduled line: one line, naming the item, with every variant and the quantity.
    bool AreExactly(const ScheduledLine& line) const;
};

struct BasketSeen {
    enum class State {
        Unknown,    // neither a basket nor the login was drawn in time, or not on CartStepHost's origin
        SignedOut,  // the login is offered
        Drawn,      // a member's basket, whose lines may still be on their way
        Read,       // a member's basket with its lines (or its empty-basket words) drawn
    };
    State state = State::Unknown;
    std::optional<browser::LiveElement> group;    // the shop's group, when it has one
    std::optional<browser::LiveElement> proceed;  // the group's own 購入手続き
    LinesSeen lines;                              // in the shop's group

    bool SignedIn() const { return state == State::Drawn || state == State::Read; }
};

// The queries of a, then those of b: one wait for whichever comes first.
std::vector<browser::ElementQuery> Concat(std::vector<browser::ElementQuery> a,
                                          const std::vector<browser::ElementQuery>& b);

// Whether the item's name is in text: the name's first characters (a basket may cut a long name
// short), white space aside. CP932.
bool NamesItem(const std::string& text, const std::string& itemName);

// Waits up to limitMs for the basket application standing or loading in page to draw a member's
// basket with its lines, or to offer the login, and reads the group of line's shop. A basket that
// drew its heading only by then is Drawn.
BasketSeen ReadBasket(browser::Page& page, const core::Endpoints& endpoints, const ScheduledLine& line,
                      int limitMs);

// The lines within the element of handle (0: the whole page) as they stand now.
LinesSeen ReadLines(browser::Page& page, std::uint64_t within, const ScheduledLine& line);

}  // namespace kiboro::order

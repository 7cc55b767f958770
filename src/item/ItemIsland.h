#pragma once
// Today's item pages carry the item's data as JSON in an island (AppPageAnchors.h, island): this
// reads that island into an item record. Only the island is read, never other JSON of the page.

#include <optional>
#include <string_view>

#include "core/OrderItem.h"

namespace kiboro {

// The item the island's JSON (UTF-8) describes: its code (itemId), shop code and name, name as the
// page writes it (line-break tags still in it), price, item number, variant selectors as options of
// kVariantOptionType (first, at most kMaxOptions), the item options as options of kItemOptionType
// (after them, as many as the slots leave room for), the combinations offered (Skus) with their
// sold-out state, and whether it can be bought; Design is App, OrderCnt 1. The labels of values
// (and the combinations' ids) are kept whole in UTF-8 beside their CP932 forms. Nothing when the
// text is no JSON, or holds no item object with a code at either path, or its variant selectors
// cannot be read whole: such an island cannot tell what to order. Other fields of a wrong type
// count as missing; a combination that names no known value is left out.
std::optional<core::OrderItem> ReadItemIsland(std::string_view json);

// "1,980円", and "1,980円～2,280円" when the variants' prices differ (CP932).
std::string FormatPriceRange(std::int64_t minPrice, std::int64_t maxPrice);

}  // namespace kiboro

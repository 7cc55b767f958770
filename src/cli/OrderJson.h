#pragma once
// Order records as the commands print them in JSON (list, read, check): one object per record, texts
// converted from CP932 to UTF-8, times as seconds since 1970.

#include <string>

#include "core/OrderItem.h"
#include "item/OrderCheck.h"

namespace kiboro::cli {

// A scheduled order, as `kiboro list --json` prints it: its slot, the fields the settings file keeps
// (the order time in local time as well) and each option with its chosen value.
std::string ScheduledOrderJson(int slot, const core::OrderItem& order);

// An item read from a page, as `kiboro read --json` prints it: what the page says of the item, the
// time-sale start and proposed order time, each option group with all its choices, the page's
// design ("classic" or "app") and, for an app page, its item number, variant selectors and
// combinations.
std::string ReadItemJson(const core::OrderItem& item);

// The check of a scheduled order, as `kiboro check --json` prints it: slot, id, design, found,
// choices, sale (with the page's own words before a sale, saleWords), signedIn (null for a classic
// page) and problems.
std::string FindingsJson(int slot, const core::OrderItem& order, const OrderFindings& findings);

}  // namespace kiboro::cli

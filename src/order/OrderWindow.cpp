/*
 * Turns the page states of the order flow into readable names, with a fallback for a value outside
 * the enumeration.
 */
#include "order/OrderWindow.h"

namespace kiboro::order {

std::string_view PageName(OrderPage page) {
    switch (page) {
        case OrderPage::ItemPage:
            return "item page";
        case OrderPage::Basket:
            return "basket";
        case OrderPage::Login:
            return "login";
        case OrderPage::DeliveryPayment:
            return "delivery and payment";
        case OrderPage::Confirmation:
            return "confirmation";
        case OrderPage::Completion:
            return "completion";
    }
    // Reached by a number cast to OrderPage that names no state, such as 0 or 7.
    return "?";
}

}  // namespace kiboro::order

#pragma once
// What the desktop is told when an order has ended, was interrupted by kiboro's end, or was not
// made for want of an account: the status text the list shows and, when it is known, when the item
// form went out relative to the order second. The item's name is the notification's title; the
// texts here are its body.

#include <optional>
#include <string>
#include <string_view>

#include "core/OrderHandOver.h"
#include "core/OrderItem.h"

namespace kiboro::core {

enum class NoticeOutcome { Succeeded, Failed, NoAccount, Interrupted, Unconfirmed };

// 注文履歴をご確認ください: the advice after kStatusUnconfirmed.
inline constexpr std::string_view kNoticeSeeOrderHistory =
    "\x92\x8d\x95\xb6\x97\x9a\x97\xf0\x82\xf0\x82\xb2\x8a\x6d\x94\x46\x82\xad\x82\xbe\x82\xb3\x82\xa2";

NoticeOutcome NoticeFor(OrderOutcome orderResult);

// 注文の秒から (before the signed milliseconds)
inline constexpr std::string_view kNoticeSubmittedBefore =
    "\x92\x8d\x95\xb6\x82\xcc\x95\x62\x82\xa9\x82\xe7 ";
//  ms で送信 (after them)
inline constexpr std::string_view kNoticeSubmittedAfter = " ms \x82\xc5\x91\x97\x90\x4d";

// The body (CP932): the outcome's status text ("自動注文が成功しました", "自動注文が失敗しました", the
// missing-account text, kStatusInterrupted, or kStatusUnconfirmed with kNoticeSeeOrderHistory) and, when
// submittedMs is given, a second line such as "注文の秒から +0.4 ms で送信" (the milliseconds as receipts
// show them: signed, at most 3 decimals).
std::string NoticeBody(NoticeOutcome outcome, std::optional<double> submittedMs);

// Whether a due entry that is not ordered for want of an account is to be told now. The scheduler
// writes the missing-account text into its Status at every poll while it stays due, so it is told
// only while its Status does not hold that text yet: once per entry.
bool NoAccountNoticeDue(const OrderItem& entry);

}  // namespace kiboro::core

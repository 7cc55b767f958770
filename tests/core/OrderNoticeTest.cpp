/*
 * Checks the way from an order's result to what the user is told: NoticeFor maps the outcome,
 * NoticeBody words it, and NoAccountNoticeDue decides whether the notice of a missing account is
 * still to be given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/OrderNotice.h"
#include "core/OrderScheduler.h"
#include "text/Cp932.h"

namespace kiboro::core {
namespace {

TEST(OrderNotice, BodySaysTheOutcomeAndWhenTheFormWentWhenThatIsKnown) {
    const struct {
        const char* name;
        NoticeOutcome outcome;
        // Milliseconds from the order second, negative before it. Both nullopt and NaN leave the
        // line with the time out.
        std::optional<double> submittedMs;
        const char* body;  // UTF-8
    } cases[] = {
        {"success", NoticeOutcome::Succeeded, std::nullopt, "自動注文が成功しました"},
        {"failure", NoticeOutcome::Failed, std::nullopt, "自動注文が失敗しました"},
        {"no account", NoticeOutcome::NoAccount, std::nullopt,
         "楽天ユーザー情報が設定されていないため、注文を行いませんでした。"},
        {"interrupted by kiboro's end", NoticeOutcome::Interrupted, std::nullopt,
         "注文の途中で終了しました（注文履歴を確認してください）"},
        {"success with the form's time", NoticeOutcome::Succeeded, 0.4,
         "自動注文が成功しました\n注文の秒から +0.4 ms で送信"},
        {"to the microsecond", NoticeOutcome::Succeeded, 0.0123,
         "自動注文が成功しました\n注文の秒から +0.012 ms で送信"},
        {"failure with the form's time", NoticeOutcome::Failed, 12.5,
         "自動注文が失敗しました\n注文の秒から +12.5 ms で送信"},
        {"before the second keeps its sign", NoticeOutcome::Succeeded, -0.3,
         "自動注文が成功しました\n注文の秒から -0.3 ms で送信"},
        {"not a number is no figure", NoticeOutcome::Failed, std::nan(""), "自動注文が失敗しました"},
        {"final button pressed, completion unseen", NoticeOutcome::Unconfirmed, std::nullopt,
         "注文確定ボタンを押しました（完了を確認できません）\n注文履歴をご確認ください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is Cp932, so it is converted to compare with the UTF-8 literals.
        EXPECT_EQ(Cp932ToUtf8(NoticeBody(c.outcome, c.submittedMs)), c.body);
    }
}

TEST(OrderNotice, OutcomesAndTheMissingAccountAreToldOncePerEntry) {
    EXPECT_EQ(NoticeFor(OrderOutcome::Committed), NoticeOutcome::Succeeded);
    EXPECT_EQ(NoticeFor(OrderOutcome::NotCommitted), NoticeOutcome::Failed);
    EXPECT_EQ(NoticeFor(OrderOutcome::Unconfirmed), NoticeOutcome::Unconfirmed);

    const struct {
        const char* name;
        std::string status;
        bool due;
    } cases[] = {
        {"first poll of the entry", "", true},
        {"a status from before", OrderScheduler::ResultStatus(OrderOutcome::NotCommitted), true},
        {"written by an earlier poll", std::string(kStatusNoAccount), false},
    };
    // The entry's Status is the memory between polls: once it holds kStatusNoAccount the notice is
    // no longer due, whereas an earlier order's failure text does not hold it back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderItem entry;
        entry.ID = "shop:1";
        entry.Status = c.status;
        EXPECT_EQ(NoAccountNoticeDue(entry), c.due);
    }
}

}  // namespace
}  // namespace kiboro::core

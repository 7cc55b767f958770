/*
 * Checks a result type that holds either a value or the reason for a failure: building it from
 * each side, testing for success and reading each side. Reading the side that is not held throws
 * std::bad_variant_access.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "core/Error.h"

namespace kiboro::core {
namespace {

Result<std::string> Parse(bool ok) {
    if (!ok) return Error{"The text is not a number."};
    return std::string("42");
}

TEST(Result, HoldsTheValueOrTheReason) {
    const Result<std::string> value = Parse(true);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value);
    EXPECT_EQ(*value, "42");
    EXPECT_EQ(value->size(), 2u);
    EXPECT_THROW((void)value.error(), std::bad_variant_access);

    const Result<std::string> failure = Parse(false);
    EXPECT_FALSE(failure.has_value());
    EXPECT_FALSE(failure);
    EXPECT_EQ(failure.error().reason, "The text is not a number.");
    EXPECT_THROW((void)*failure, std::bad_variant_access);
}

TEST(Result, AValueThatCannotBeCopiedIsMovedOut) {
    Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
    // The rvalue dereference moves the pointer out. A plain dereference would ask for a copy,
    // which unique_ptr does not have.
    std::unique_ptr<int> taken = *std::move(made);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

enum class Refusal { Locked, WrongArguments };

TEST(Result, TakesAReasonOfItsOwnType) {
    const Result<int, Refusal> refused = Refusal::Locked;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Refusal::Locked);
    // The same type takes an int as its value and a Refusal as its reason; a scoped enum never
    // converts to int by itself.
    const Result<int, Refusal> started = 3;
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, 3);
}

}  // namespace
}  // namespace kiboro::core

/*
 * Checks the types that carry either a value or the reason there is none. ValueOrError is tried
 * with a copyable value, a move-only value and void, through each way of making one used here.
 * Result and Status are then tried together: a Failure or a message constant converts into them,
 * and status() drops the value type but keeps the failure. In both families a default-made object
 * without a value type means success.
 */
#include "core/common/result.h"
#include "core/common/value_or_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ombrix::common {
namespace {

using Text = ValueOrError<std::string, int>;
using Done = ValueOrError<void, std::string>;

// Each way of making one, and what it then holds.
struct TextCase
{
    const char* name;
    Text made;
    bool hasValue;
    std::string valueOr;  // value_or("fallback")
    int error;            // only when !hasValue
};

TEST(ValueOrError, HoldsTheValueOrTheErrorItWasMadeWith)
{
    // A default-made Text holds an empty string and counts as a value, not as an error. The tagged
    // forms build in place: (std::in_place, 3, 'x') calls the string constructor that gives "xxx".
    // A vector copies its elements out of a braced list, so copying is exercised here too.
    const std::vector<TextCase> cases = {
        {"value", Text(std::string("up")), true, "up", 0},
        {"empty value", Text(std::string()), true, "", 0},
        {"default", Text(), true, "", 0},
        {"in place", Text(std::in_place, 3, 'x'), true, "xxx", 0},
        {"unexpected", Text(Unexpected(7)), false, "fallback", 7},
        {"unexpect tag", Text(kUnexpect, 9), false, "fallback", 9},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.made.has_value(), c.hasValue);
        EXPECT_EQ(static_cast<bool>(c.made), c.hasValue);
        EXPECT_EQ(c.made.value_or("fallback"), c.valueOr);
        // The accessors are split by state: value(), * and -> are used only when a value is held,
        // and error() only when it is not.
        if (c.hasValue) {
            EXPECT_EQ(c.made.value(), c.valueOr);
            EXPECT_EQ(*c.made, c.valueOr);
            EXPECT_EQ(c.made->size(), c.valueOr.size());
        } else {
            EXPECT_EQ(c.made.error(), c.error);
        }
    }
}

TEST(ValueOrError, MovesAValueThatCannotBeCopied)
{
    ValueOrError<std::unique_ptr<int>, std::string> made(std::make_unique<int>(5));
    ASSERT_TRUE(made);
    // value() has to be called on an rvalue here, since a unique_ptr can be moved out but not
    // copied.
    std::unique_ptr<int> taken = std::move(made).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 5);

    ValueOrError<std::unique_ptr<int>, std::string> failed(Unexpected<std::string>("gone"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::move(failed).error(), "gone");
}

TEST(ValueOrError, VoidFormIsDoneOrWhyNot)
{
    const Done done;
    EXPECT_TRUE(done.has_value());
    EXPECT_TRUE(done);

    const Done failed = Unexpected<std::string>("refused");
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "refused");

    // The arguments after the tag go to the error's constructor, so (2, '!') makes the string
    // "!!".
    const Done tagged(kUnexpect, 2, '!');
    EXPECT_FALSE(tagged);
    EXPECT_EQ(tagged.error(), "!!");
}

TEST(Result, FailureAndMessageConvertAndStatusKeepsTheFailure)
{
    const Result<int> value = 4;
    EXPECT_TRUE(value.ok());
    EXPECT_EQ(value.code(), FailureCode::None);
    EXPECT_TRUE(value.status().ok());

    const Result<int> failed = Failure(FailureCode::DialFailed, "no line", MessageIcon::Error);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.code(), FailureCode::DialFailed);
    // Status has no value to hold, so the text, code and icon are each checked to have come across
    // from Result<int>.
    const Status status = failed.status();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.failure().text, "no line");
    EXPECT_EQ(status.code(), FailureCode::DialFailed);
    EXPECT_EQ(status.failure().icon, MessageIcon::Error);

    // A message constant converts straight to a failed Status and brings its own text and code
    // with it.
    const Status fromMessage = kCreateEntryFailedMessage;
    ASSERT_FALSE(fromMessage.ok());
    EXPECT_EQ(fromMessage.failure().text, kCreateEntryFailedMessage.text);
    EXPECT_EQ(fromMessage.code(), kCreateEntryFailedMessage.code);

    const Status done;
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.code(), FailureCode::None);
}

}  // namespace
}  // namespace ombrix::common

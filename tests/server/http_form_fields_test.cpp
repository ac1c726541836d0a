#include "server/http/form_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace ombrix::server {
namespace {

using Fields = std::map<std::string, std::string>;

struct FormCase
{
    std::string body;
    std::optional<Fields> fields;
};

TEST(FormFields, DecodesUrlEncodedBodies)
{
    const FormCase cases[] = {
        {"", Fields{}},
        {"userId=demo&userPasswd=demo123&ver=5.5",
         Fields{{"userId", "demo"}, {"userPasswd", "demo123"}, {"ver", "5.5"}}},
        {"a=x+y", Fields{{"a", "x y"}}},
        {"a=%26%3D%2B%25%20", Fields{{"a", "&=+% "}}},
        {"a=%e6%B8%b8", Fields{{"a", "\xE6\xB8\xB8"}}},
        {"a=1&a=2", Fields{{"a", "1"}}},
        {"a&b=", Fields{{"a", ""}, {"b", ""}}},
        {"&&a=1&", Fields{{"a", "1"}}},
        {"a=b=c", Fields{{"a", "b=c"}}},
        {"a=%", std::nullopt},
        {"a=%4", std::nullopt},
        {"a=%zz", std::nullopt},
        {"%g1=x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(ParseFormFields(c.body), c.fields);
    }
}

}  // namespace
}  // namespace ombrix::server

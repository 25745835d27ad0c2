#include "base/optional_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brindle {
namespace {

// Every length around the point where a text leaves its place for the heap, copied,
// moved and assigned over one of the other kind: the value and its absence survive each.
TEST(OptionalText, HoldsEveryLengthThroughCopiesAndMoves)
{
    std::vector<std::string> texts;
    for (const std::size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 100u, 70000u})
        texts.push_back(std::string(n, 'a'));
    texts.push_back(std::string("with\0zero", 9));
    for (const std::string& text : texts) {
        OptionalText t = text;
        ASSERT_TRUE(t.has_value()) << text.size();
        EXPECT_EQ(*t, text);
        OptionalText copy = t;
        EXPECT_EQ(*copy, text);
        OptionalText moved = std::move(copy);
        EXPECT_EQ(*moved, text);
        EXPECT_FALSE(copy.has_value());  // a moved-from text is none, never a dangling one
        for (const std::string& other : texts) {
            OptionalText over = other;
            over = t;
            EXPECT_EQ(*over, text);
            over = OptionalText(other);
            EXPECT_EQ(*over, other);
        }
        const OptionalText& self = t;
        t = self;  // onto itself
        EXPECT_EQ(*t, text);
        t.reset();
        EXPECT_FALSE(t);
        EXPECT_EQ(t.value_or("none"), "none");
    }
}

TEST(OptionalText, ComparesAndConvertsAsAnOptionalString)
{
    const OptionalText none, empty = "", word = "F0093515.ZIP",
                             longer = "a name longer than fifteen bytes.zip";
    EXPECT_EQ(none, std::nullopt);
    EXPECT_NE(empty, std::nullopt);  // an empty value is a value
    EXPECT_EQ(empty, "");
    EXPECT_NE(none, "");
    EXPECT_EQ(word, std::string("F0093515.ZIP"));
    EXPECT_EQ(longer, OptionalText("a name longer than fifteen bytes.zip"));
    EXPECT_NE(word, longer);
    EXPECT_EQ(std::optional<std::string>(longer), "a name longer than fifteen bytes.zip");
    EXPECT_EQ(std::optional<std::string>(none), std::nullopt);
    EXPECT_EQ(OptionalText(std::optional<std::string>("x")), "x");
    EXPECT_EQ(sizeof(OptionalText), 16u);
}

}  // namespace
}  // namespace brindle

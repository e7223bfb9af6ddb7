/*
 * Checks the cart's rows without any user interface: parts are matched by number, amounts are kept
 * as text, and one row at most is highlighted. Adding and removing also move the highlight, so the
 * tests check the two together.
 */
#include "cart/CartItems.h"

#include <gtest/gtest.h>

namespace sparescope::cart {
namespace {

// The amount "7" is there to show that Add ignores it. Braced initialisers are evaluated left to
// right, so "Name " + number reads the string before it is moved from.
CartItem Part(std::string number, std::string description) {
  return {"Name " + number, std::move(number), std::move(description), "10 x 10mm", "5g", "7"};
}

// A-1 is added three times and B-2 once, so the counts are 3 and 1 and the total is 4. The match
// is by number alone; the differing description of the last part is dropped.
TEST(CartItemsTest, TheSamePartTwiceIsOneRowOfTwoAndTwoPartsOfOneNumberShareTheFirstsRow) {
  CartItems cart;
  EXPECT_TRUE(cart.Add(Part("A-1", "Screw")));
  EXPECT_EQ(cart.Items()[0].count, "1");  // a new row starts at 1, whatever the caller gave
  EXPECT_TRUE(cart.Add(Part("B-2", "Nut")));
  EXPECT_EQ(cart.Selected(), "B-2");
  EXPECT_FALSE(cart.Add(Part("A-1", "Screw")));
  EXPECT_FALSE(cart.Add(Part("A-1", "Another part with the same number")));
  ASSERT_EQ(cart.Size(), 2u);
  EXPECT_EQ(cart.Items()[0].count, "3");
  EXPECT_EQ(cart.Items()[0].description, "Screw");
  EXPECT_EQ(cart.Items()[1].number, "B-2");
  EXPECT_EQ(cart.Selected(), "A-1");
  EXPECT_EQ(cart.TotalCount(), 4);
}

TEST(CartItemsTest, ATypedAmountIsStoredAsTypedOnlyWhenItIsAWholeNumber) {
  struct Case {
    const char* typed;
    bool stored;
  };
  // 2147483647 is the largest signed 32-bit value, and one more is refused. An accepted text keeps
  // its spaces and sign, as " +7 " shows.
  const Case cases[] = {{"12", true},   {" +7 ", true}, {"-3", true},          {"2147483647", true},
                        {"abc", false}, {"", false},    {"2147483648", false}, {"1.5", false},
                        {"+-1", false}, {"12x", false}, {" ", false}};
  for (const Case& c : cases) {
    CartItems cart;
    cart.Add(Part("A-1", "Screw"));
    EXPECT_EQ(cart.SetCount("A-1", c.typed), c.stored) << c.typed;
    EXPECT_EQ(cart.Items()[0].count, c.stored ? c.typed : "1") << c.typed;
  }
  CartItems cart;
  EXPECT_FALSE(cart.SetCount("missing", "3"));
}

TEST(CartItemsTest, RemovingTheHighlightedRowHighlightsTheFirstAndTheLastLeavesNone) {
  CartItems cart;
  cart.Add(Part("A-1", "Screw"));
  cart.Add(Part("B-2", "Nut"));
  cart.Add(Part("C-3", "Washer"));
  cart.Select("B-2");
  EXPECT_EQ(cart.SelectedIndex(), 1);
  EXPECT_TRUE(cart.Remove("B-2"));
  EXPECT_EQ(cart.Selected(), "A-1");
  EXPECT_FALSE(cart.Remove("B-2"));
  EXPECT_TRUE(cart.Remove("A-1"));
  EXPECT_TRUE(cart.Remove("C-3"));
  EXPECT_TRUE(cart.Empty());
  EXPECT_FALSE(cart.Selected().has_value());
  // Selecting a number that is not in the cart leaves nothing highlighted.
  cart.Select("A-1");
  EXPECT_FALSE(cart.Selected().has_value());
}

TEST(CartItemsTest, RowsAlternateGreyAndWhiteFromTheFirstAndTheHighlightedIsGreen) {
  const RowColor grey{0.5f, 0.5f, 0.5f, 1.0f};
  const RowColor white{1.0f, 1.0f, 1.0f, 1.0f};
  const RowColor green{0.0f, 1.0f, 0.0f, 1.0f};
  EXPECT_EQ(RowColorFor(0, false), grey);
  EXPECT_EQ(RowColorFor(1, false), white);
  EXPECT_EQ(RowColorFor(2, false), grey);
  EXPECT_EQ(RowColorFor(1, true), green);
  EXPECT_EQ(RowColorFor(0, true), green);
}

// One more than 2147483647 does not fit a signed 32-bit number, so the count restarts at 1 instead
// of overflowing.
TEST(CartItemsTest, AnAmountThatCannotGrowStartsAgainAtOne) {
  CartItems cart;
  cart.Add(Part("A-1", "Screw"));
  ASSERT_TRUE(cart.SetCount("A-1", "2147483647"));
  cart.Add(Part("A-1", "Screw"));
  EXPECT_EQ(cart.Items()[0].count, "1");
}

}  // namespace
}  // namespace sparescope::cart

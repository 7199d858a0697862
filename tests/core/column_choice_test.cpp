/*
 * Follows the column choice from a column set to a list of items and back. ListColumnChoice builds
 * the items, the tests reorder or check them as a user would, and ApplyColumnChoice writes them
 * into the set and returns whether anything changed. Items and columns are matched by id, never by
 * text.
 */
#include "core/config/column_choice.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/config/message_texts.h"

namespace kelvane::core {
namespace {

// Keeps the order of the list, so comparing the result checks the order as well as the selection.
std::vector<int> Ids(const std::vector<ColumnChoiceItem>& items, bool checked) {
  std::vector<int> ids;
  for (const ColumnChoiceItem& item : items)
    if (item.Checked == checked) ids.push_back(item.Id);
  return ids;
}

std::vector<int> ShownIds(const AProgramColumnsInfo& set) {
  std::vector<int> ids;
  for (const AColumnInfo& c : set.ShownColumns())
    ids.push_back(c.Id);
  return ids;
}

TEST(ColumnChoice, ListsTheShownColumnsFirstThenTheOthersInIdOrder) {
  AProgramColumnsInfo set = DefaultCallColumns();
  auto items = ListColumnChoice(set);
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(Ids(items, true), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Ids(items, false), std::vector<int>({10, 11, 12, 13, 14, 15}));
  // The image columns, whose header stays empty, show their caption.
  EXPECT_EQ(items[0].Text, "方向");

  // All 16 shown: exactly the shown order, all checked, with their widths.
  std::vector<int> all = {15, 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (ColumnChoiceItem& item : items)
    item.Checked = true;
  std::vector<ColumnChoiceItem> ordered;
  // The first list runs from id 0 to 15, so an id can serve as an index into items.
  for (int id : all) {
    ColumnChoiceItem item = items[static_cast<std::size_t>(id)];
    item.Width = 100 + id;
    ordered.push_back(item);
  }
  EXPECT_TRUE(ApplyColumnChoice(set, ordered));
  const auto listed = ListColumnChoice(set);
  EXPECT_EQ(Ids(listed, true), all);
  EXPECT_TRUE(Ids(listed, false).empty());
  // The first shown column has id 15, hence 100 + 15.
  EXPECT_EQ(listed[0].Width, 115);

  const auto monitor = DefaultColumnChoice(DefaultMonColumns());
  EXPECT_EQ(Ids(monitor, true).size(), 12u);
}

TEST(ColumnChoice, OrderAloneCountsAsAChangeAndNoneCheckedChangesNothing) {
  AProgramColumnsInfo set = DefaultCallColumns();
  auto items = ListColumnChoice(set);
  EXPECT_FALSE(ApplyColumnChoice(set, items));  // as shown before: not changed
  // Moves a column without touching a check mark or width.
  std::swap(items[1], items[2]);
  EXPECT_TRUE(ApplyColumnChoice(set, items));
  EXPECT_EQ(ShownIds(set), std::vector<int>({0, 2, 1, 3, 4, 5, 6, 7, 8, 9}));

  const AProgramColumnsInfo before = set;
  for (ColumnChoiceItem& item : items)
    item.Checked = false;
  // With nothing checked the set stays as it was, so it always keeps a column to show.
  EXPECT_FALSE(ApplyColumnChoice(set, items));
  EXPECT_EQ(set, before);
}

// The choice is kept by id: new texts from a language leave it as it was.
TEST(ColumnChoice, ALanguageChangeKeepsTheChosenColumnsAndResetUsesTheSetsDefaults) {
  AProgramColumnsInfo set = DefaultCallColumns();
  // The texts "x" and "y" are placeholders; the listing below shows the language's texts.
  std::vector<ColumnChoiceItem> items = {{12, "x", 150, true}, {6, "y", 90, true}};
  ASSERT_TRUE(ApplyColumnChoice(set, items));
  MessageTexts texts = MessageTexts::Defaults();
  texts[TextId::ColCallerID] = "Caller";
  texts[TextId::ColCallSessionID] = "Session";
  ApplyColumnTexts(set, texts);
  EXPECT_EQ(ShownIds(set), std::vector<int>({12, 6}));
  const auto listed = ListColumnChoice(set);
  EXPECT_EQ(listed[0].Text, "Session");
  EXPECT_EQ(listed[1].Text, "Caller");
  EXPECT_EQ(listed[1].Width, 90);

  const auto reset = DefaultColumnChoice(set);
  EXPECT_EQ(Ids(reset, true), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(reset[6].Text, "Caller");
  // The reset brings back the defined width, not the chosen 90, but keeps the new language's text.
  EXPECT_EQ(reset[6].Width, 80);
}

}  // namespace
}  // namespace kelvane::core

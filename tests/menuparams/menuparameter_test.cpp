/*
 * Tests a single TMenuParameter: how one "NAME : kind{range or options} = value" description fills
 * mode, range, shown value, stored value and options, and how SetValue clamps and tracks changes
 * against the stored value. Check marks appear only when the item belongs to a TMenuParameters
 * with auto check switched on, so those tests add the item through an owner first. Table-driven
 * cases use TestWithParam, with PrintTo naming each failing case by its description line. The
 * remaining tests cover prompt characters, icon lookup, construction defaults, accept and revert,
 * and display texts before any localisation.
 */
#include "menuparameter.h"
#include "menuparameters.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

// Value is what the item shows after clamping; StoredValue is what the description reported, which
// Modified is compared against.
struct ParseCase {
    const char* Line;
    TEncapMode Mode;
    int Minimum;
    int Maximum;
    int Value;
    int StoredValue;
    QStringList Options;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Line; }

class ParseDescription : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDescription, FillsTheItem)
{
    const ParseCase& c = GetParam();
    TMenuParameter item;
    // ParseDescription returns true exactly when the line yields a valid mode.
    EXPECT_EQ(item.ParseDescription(QString::fromLatin1(c.Line)), c.Mode != emInvalid);
    EXPECT_EQ(item.Mode(), c.Mode);
    if (c.Mode == emInvalid)
        return;
    EXPECT_EQ(item.Minimum(), c.Minimum);
    EXPECT_EQ(item.Maximum(), c.Maximum);
    EXPECT_EQ(item.Value(), c.Value);
    EXPECT_EQ(item.StoredValue(), c.StoredValue);
    EXPECT_EQ(item.Options(), c.Options);
    // Before any localisation the displayed options equal the native ones.
    EXPECT_EQ(item.NativeOptions(), c.Options);
    EXPECT_FALSE(item.Modified());
}

// A missing value gives 0 and unreadable numbers give zeros with the mode still numeric. Option
// words match case-insensitively, so pouncer selects 1. A string item has range 0..length and
// options holding its text and its length; an array item holds its elements with quotes removed.
// An unknown kind or missing braces give an invalid item.
INSTANTIATE_TEST_SUITE_P(Lines, ParseDescription, ::testing::Values(
    ParseCase{"VELOCITY : numeric{50..800} = 400", emNumeric, 50, 800, 400, 400, {}},
    // Out of range: shown clamped, stored as the cutter said, not modified.
    ParseCase{"VELOCITY : numeric{50..800} = 900", emNumeric, 50, 800, 800, 900, {}},
    ParseCase{"VELOCITY : numeric{50..800} = 10", emNumeric, 50, 800, 50, 10, {}},
    ParseCase{"X_CALIBRATION : numeric{-500..500} = -12", emNumeric, -500, 500, -12, -12, {}},
    ParseCase{"LIMIT : numeric{0..10}", emNumeric, 0, 10, 0, 0, {}},
    ParseCase{"BROKEN : numeric{a..b} = c", emNumeric, 0, 0, 0, 0, {}},
    ParseCase{"TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER", emEnumText, 0, 2, 1, 1,
              {"DRAG_KNIFE", "POUNCER", "TANGENTIAL_KNIFE"}},
    ParseCase{"TOOL : enumtext{DRAG_KNIFE,POUNCER} = pouncer", emEnumText, 0, 1, 1, 1, {"DRAG_KNIFE", "POUNCER"}},
    // Not an option: the first option shows, the stored value keeps -1.
    ParseCase{"TOOL : enumtext{DRAG_KNIFE,POUNCER} = LASER", emEnumText, 0, 1, 0, -1, {"DRAG_KNIFE", "POUNCER"}},
    ParseCase{"MODE : enumtext{\"TWO WORDS\",B} = TWO WORDS", emEnumText, 0, 1, 0, 0, {"TWO WORDS", "B"}},
    ParseCase{"USER01NAME : string{64} = SHOP", emString, 0, 64, 0, 0, {"SHOP", "64"}},
    ParseCase{"USER02NAME : STRING{8} =  ", emString, 0, 8, 0, 0, {"", "8"}},
    ParseCase{"TABLE : array{0..99} = 1,2,\"3 4\"", emArray, 0, 99, 0, 0, {"1", "2", "3 4"}},
    ParseCase{"WHAT : float{1..2} = 1", emInvalid, 0, 0, 0, 0, {}},
    ParseCase{"NOBRACE : numeric 1..2 = 1", emInvalid, 0, 0, 0, 0, {}},
    // No blank, so no item key: nothing the cutter could be asked about or set.
    ParseCase{"abcnumeric{1..5}=3", emInvalid, 0, 0, 0, 0, {}},
    ParseCase{"x_;enumtext{A,B}=A", emInvalid, 0, 0, 0, 0, {}}));

TEST(MenuParameter, PromptCharactersAndBlanksAroundTheLineAreIgnored)
{
    TMenuParameter plain(QStringLiteral("TOOL : enumtext{DRAG_KNIFE,POUNCER} = POUNCER"));
    // Leading prompts and blanks and the trailing CRLF and prompt are stripped, giving the same
    // item as the plain line.
    TMenuParameter prompted(QStringLiteral(" >> > TOOL : enumtext{DRAG_KNIFE,POUNCER} = POUNCER\r\n>"));
    EXPECT_EQ(prompted.Mode(), emEnumText);
    EXPECT_EQ(prompted.NativeParam(), plain.NativeParam());
    EXPECT_EQ(prompted.Parameter(), QString("TOOL"));
    EXPECT_EQ(prompted.Options(), plain.Options());
    EXPECT_EQ(prompted.Value(), plain.Value());
}

TEST(MenuParameter, ShortLineLeavesTheItemUntouched)
{
    TMenuParameter item(QStringLiteral("VELOCITY : numeric{50..800} = 400"));
    // A rejected short line leaves the earlier parse intact.
    EXPECT_FALSE(item.ParseDescription(QStringLiteral("> ab >")));
    EXPECT_EQ(item.Mode(), emNumeric);
    EXPECT_EQ(item.Value(), 400);
    EXPECT_EQ(item.NativeParam(), QString("VELOCITY"));
}

TEST(MenuParameter, IconIndexFromTheKeyListWithUnknownAsFallback)
{
    const QStringList keys = {"TOOL", "UNKNOWN", "VELOCITY"};
    // VELOCITY sits at position 2 of the key list; OTHER is absent and falls back to the position
    // of UNKNOWN, 1. An invalid description also gets 1 although its key is listed.
    EXPECT_EQ(TMenuParameter(QStringLiteral("VELOCITY : numeric{1..2} = 1"), &keys).ImageIndex(), 2);
    EXPECT_EQ(TMenuParameter(QStringLiteral("OTHER : numeric{1..2} = 1"), &keys).ImageIndex(), 1);
    EXPECT_EQ(TMenuParameter(QStringLiteral("VELOCITY : bogus{1..2} = 1"), &keys).ImageIndex(), 1);
    const QStringList noUnknown = {"TOOL"};
    // Without UNKNOWN in the list, or without any list, the index is 0.
    EXPECT_EQ(TMenuParameter(QStringLiteral("OTHER : numeric{1..2} = 1"), &noUnknown).ImageIndex(), 0);
    EXPECT_EQ(TMenuParameter(QStringLiteral("TOOL : numeric{1..2} = 1")).ImageIndex(), 0);
}

TEST(MenuParameter, ConstructionDefaults)
{
    TMenuParameter item;
    EXPECT_EQ(item.Mode(), emInvalid);
    EXPECT_EQ(item.Multiplier(), 1);
    EXPECT_EQ(item.Increment(), 1);
    EXPECT_TRUE(item.Visible());
    EXPECT_FALSE(item.Modified());
    EXPECT_EQ(item.Owner(), nullptr);
    EXPECT_TRUE(item.Options().isEmpty());
}

struct SetValueCase {
    const char* Line;
    int NewValue;
    int Value;
    bool Modified;
};

class SetValue : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(SetValue, ClampsAndTracksTheStoredValue)
{
    TMenuParameter item(QString::fromLatin1(GetParam().Line));
    item.SetValue(GetParam().NewValue);
    EXPECT_EQ(item.Value(), GetParam().Value);
    EXPECT_EQ(item.Modified(), GetParam().Modified);
}

// Values are clamped into the range, and Modified is true whenever the result differs from the
// stored value. With minimum 9 above maximum 3, setting 4 comes out as 9. An enumtext item clamps
// to its last option index, 2.
INSTANTIATE_TEST_SUITE_P(Cases, SetValue, ::testing::Values(
    SetValueCase{"V : numeric{50..800} = 400", 500, 500, true},
    SetValueCase{"V : numeric{50..800} = 400", 9999, 800, true},
    SetValueCase{"V : numeric{50..800} = 400", -5, 50, true},
    // Stored 900 is outside the range: the clamped value still differs from it.
    SetValueCase{"V : numeric{50..800} = 900", 799, 799, true},
    SetValueCase{"V : numeric{50..800} = 400", 400, 400, false},
    SetValueCase{"V : numeric{9..3} = 5", 4, 9, true},
    SetValueCase{"T : enumtext{A,B,C} = B", 7, 2, true},
    SetValueCase{"T : enumtext{A,B,C} = B", 0, 0, true}));

TEST(MenuParameter, ReturningToTheStoredValueClearsModified)
{
    TMenuParameter item(QStringLiteral("V : numeric{0..10} = 5"));
    item.SetValue(6);
    ASSERT_TRUE(item.Modified());
    // Modified is recomputed from the stored value, so returning to 5 clears it.
    item.SetValue(5);
    EXPECT_FALSE(item.Modified());
}

TEST(MenuParameter, SameValueLeavesStaleFlagsAlone)
{
    TMenuParameters owner;
    owner.SetAutoCheck(true);
    owner.AddParameter(QStringLiteral("V : numeric{0..10} = 5"));
    TMenuParameter* item = owner.Item(0);
    item->SetValue(6);
    item->SetChecked(false); // stale on purpose
    // Setting the value it already has returns early and changes no flag. Only an actual change
    // lets auto check set Checked again.
    item->SetValue(6);
    EXPECT_TRUE(item->Modified());
    EXPECT_FALSE(item->Checked());
    item->SetValue(7);
    EXPECT_TRUE(item->Checked());
}

TEST(MenuParameter, AcceptAndRevert)
{
    TMenuParameters owner;
    owner.SetAutoCheck(true);
    owner.AddParameter(QStringLiteral("V : numeric{0..10} = 5"));
    TMenuParameter* item = owner.Item(0);

    item->SetValue(8);
    // SetModified(true) cannot mark an item as changed.
    item->SetModified(true); // no effect
    EXPECT_TRUE(item->Modified());
    // SetModified(false) accepts the change: the stored value becomes 8 and the check mark is
    // cleared.
    item->SetModified(false);
    EXPECT_FALSE(item->Modified());
    EXPECT_FALSE(item->Checked());
    EXPECT_EQ(item->StoredValue(), 8);

    item->SetValue(2);
    // Reverting restores the stored value, which is now the accepted 8 and no longer 5.
    item->RevertValue();
    EXPECT_EQ(item->Value(), 8);
    EXPECT_FALSE(item->Modified());

    // Without an owner no check marks follow.
    TMenuParameter alone(QStringLiteral("V : numeric{0..10} = 5"));
    alone.SetValue(6);
    EXPECT_FALSE(alone.Checked());
}

TEST(MenuParameter, UnlocalisedTexts)
{
    TMenuParameter numeric(QStringLiteral("V : numeric{0..100000} = 12345"));
    // A numeric text is the number followed by a blank, option and string texts turn underscores
    // into blanks, and an item without options gets empty text.
    numeric.UpdateText();
    EXPECT_EQ(numeric.Text(), QString("12345 "));
    TMenuParameter option(QStringLiteral("T : enumtext{DRAG_KNIFE,PEN} = DRAG_KNIFE"));
    option.UpdateText();
    EXPECT_EQ(option.Text(), QString("DRAG KNIFE"));
    TMenuParameter text(QStringLiteral("USER01NAME : string{64} = MY_SHOP"));
    text.UpdateText();
    EXPECT_EQ(text.Text(), QString("MY SHOP"));
    TMenuParameter empty(QStringLiteral("T : enumtext{} = X"));
    empty.UpdateText();
    EXPECT_EQ(empty.Text(), QString());
}

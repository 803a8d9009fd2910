/*
 * Tests TMenuParameters as the collection built from a cutter's reply. Add splits the reply into
 * lines, skips status, count and short lines, drops invalid descriptions and any later duplicate
 * of a name, and makes itself the owner of each item it keeps. Exports produce NAME=value lines in
 * native words for modified, checked or all items, or a localised report form. SetAllItems applies
 * such lines back, and Delete, Clear and SetItem report to an owner through TMenuParametersOwner.
 * RecordingOwner records these calls so the tests can check them.
 */
#include "menuparameters.h"
#include "menuparametersowner.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

namespace {

// Besides five valid items, the reply holds a count line, a second VELOCITY with 100, an item of
// an unknown kind, READY. and prompts; none of these may become an item.
const char* const kReply =
    "> 7 ITEMS-\r\n"
    "TOOL : enumtext{DRAG_KNIFE,POUNCER,TANGENTIAL_KNIFE} = POUNCER\r\n"
    "VELOCITY : numeric{50..800} = 400\r\n"
    "CONFIGUSER : numeric{1..8} = 2\r\n"
    "USER01NAME : string{64} = SHOP\r\n"
    "TABLE : array{0..9} = 1,2,3\r\n"
    "VELOCITY : numeric{50..800} = 100\r\n"
    "BROKEN : nothing{} = 1\r\n"
    "READY.\r\n"
    ">";

// Counts MenuItemsCleared calls and keeps every pointer passed to MenuItemRemoved, in call order.
struct RecordingOwner : TMenuParametersOwner {
    int Cleared = 0;
    QList<TMenuParameter*> Removed;
    void MenuItemsCleared() override { ++Cleared; }
    void MenuItemRemoved(TMenuParameter* item) override { Removed.append(item); }
};

} // namespace

TEST(MenuParameters, ReplyBecomesOneItemPerDescriptionFirstDuplicateWins)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    // The five items are TOOL, VELOCITY, CONFIGUSER, USER01NAME and TABLE; the second VELOCITY is
    // dropped, so item 1 keeps 400.
    ASSERT_EQ(items.Count(), 5);
    EXPECT_EQ(items.Item(0)->NativeParam(), QString("TOOL"));
    EXPECT_EQ(items.Item(1)->Value(), 400);
    EXPECT_EQ(items.Item(4)->Mode(), emArray);
    EXPECT_EQ(items.IndexOf("VELOCITY"), 1);
    // Name lookup is case-sensitive and finds only kept items.
    EXPECT_EQ(items.IndexOf("velocity"), -1);
    EXPECT_EQ(items.IndexOf("BROKEN"), -1);
    EXPECT_EQ(items.Item(1)->Owner(), &items);
    // Indexes outside 0..Count-1 give a null pointer.
    EXPECT_EQ(items.Item(5), nullptr);
    EXPECT_EQ(items.Item(-1), nullptr);
    // Texts are ready as soon as the items are in.
    EXPECT_EQ(items.Item(1)->Text(), QString("400 "));
}

TEST(MenuParameters, StatusLinesAndShortLinesAreNeverParsed)
{
    const QStringList lines = {
        "A : numeric{0..1} = 1",                     // 21 characters: an item
        "B:x{}",                                     // 5 characters: skipped
        "12 ITEMS-",
        "STORING TO NVRAM",
        "X : numeric{0..9} = 1 READY.",              // a description holding READY. is skipped too
        "ERROR : BAD COMMAND.",
        "RESTORING FROM NVRAM",
        "STORING TO RAM",
        "S : string{8} = ITEMS-",                    // a value, not the count line: an item
    };
    TMenuParameters items;
    items.Add(lines);
    // Only A and S remain: B is too short, and every other line is a status text or contains one.
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(0)->NativeParam(), QString("A"));
    EXPECT_EQ(items.Item(1)->NativeParam(), QString("S"));
}

TEST(MenuParameters, LineBreaksOfAnyKindSplitAReply)
{
    TMenuParameters items;
    items.Add(QStringLiteral("A : numeric{0..9} = 1\rB : numeric{0..9} = 2\nC : numeric{0..9} = 3\r\nD : numeric{0..9} = 4"));
    // CR, LF and CRLF all end a line, so four items result.
    EXPECT_EQ(items.Count(), 4);
}

TEST(MenuParameters, ModifiedItemsClearedOnceAndExportedInCutterWords)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    items.Localize(mlGerman); // the option texts change, the exported words do not
    ASSERT_NE(items.Item(0)->Options().at(2), QString("TANGENTIAL_KNIFE"));
    items.Item(0)->SetValue(2);
    items.Item(1)->SetValue(500);
    EXPECT_TRUE(items.Modified());

    // Without clearing, the same list comes back on every call.
    EXPECT_EQ(items.GetModifiedItems(false), (QStringList{"TOOL=TANGENTIAL_KNIFE", "VELOCITY=500"}));
    // With clearing, the list is returned once and the values are accepted: the second call is
    // empty and VELOCITY now stores 500.
    EXPECT_EQ(items.GetModifiedItems(true), (QStringList{"TOOL=TANGENTIAL_KNIFE", "VELOCITY=500"}));
    EXPECT_TRUE(items.GetModifiedItems(true).isEmpty());
    EXPECT_FALSE(items.Modified());
    EXPECT_EQ(items.Item(1)->StoredValue(), 500);
}

TEST(MenuParameters, CheckedItemsAndAutoCheck)
{
    TMenuParameters items;
    items.SetAutoCheck(true);
    items.Add(QString::fromLatin1(kReply));
    items.Item(1)->SetValue(600);
    items.Item(2)->SetChecked(true);
    // Auto check marked VELOCITY when its value changed; CONFIGUSER is listed because it was
    // checked by hand, though unmodified. Lines follow item order.
    EXPECT_EQ(items.GetCheckedItems(), (QStringList{"VELOCITY=600", "CONFIGUSER=2"}));
    // Reporting checked items changes nothing.
    EXPECT_TRUE(items.Item(1)->Modified());
    // Applying changes clears the check mark of the modified item only; CONFIGUSER stays checked.
    items.ApplyChanges();
    EXPECT_FALSE(items.Item(1)->Checked());
    EXPECT_EQ(items.GetCheckedItems(), QStringList{"CONFIGUSER=2"});
}

TEST(MenuParameters, CancelRevertsEveryModifiedItem)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    items.Item(0)->SetValue(0);
    items.Item(1)->SetValue(60);
    items.CancelChanges();
    // Every modified item returns to its stored value: TOOL to 1 and VELOCITY to 400.
    EXPECT_EQ(items.Item(0)->Value(), 1);
    EXPECT_EQ(items.Item(1)->Value(), 400);
    EXPECT_FALSE(items.Modified());
}

TEST(MenuParameters, AllItemsNativeFormSkipsConfigUser)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    // The native export leaves out CONFIGUSER and the unedited array; the string item carries its
    // length line.
    EXPECT_EQ(items.GetAllItems(mlNone), (QStringList{
        "TOOL=POUNCER",
        "VELOCITY=400",
        "USER01NAME=SHOP\r\n64\r\n",
    }));
}

TEST(MenuParameters, AllItemsLocalisedFormForTheReport)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    const QStringList lines = items.GetAllItems(mlEnglish);
    // The report form is "Name = Text", with the unit after a number; CONFIGUSER and TABLE are
    // again left out.
    EXPECT_EQ(lines, (QStringList{
        "Tool = Pouncer",
        "Velocity = 400 mm/s",
        "Name of user 1 = SHOP",
    }));
    items.SetMenuUnits(muEnglish);
    // Switching units changes the text at once: 400 mm/s shows as 16 ips.
    EXPECT_EQ(items.Item(1)->Text(), QString("16 ips"));
}

TEST(MenuParameters, UneditedArrayGivesNoLines)
{
    TMenuParameters items;
    items.AddParameter(QStringLiteral("TABLE : array{0..9} = 1,2,3"));
    // An array nobody edited produces no line in any export.
    EXPECT_TRUE(items.GetAllItems(mlNone).isEmpty());
    EXPECT_TRUE(items.GetAllItems(mlEnglish).isEmpty());
    EXPECT_TRUE(items.GetCheckedItems().isEmpty());
}

struct SetAllCase {
    const char* Name;
    QStringList Lines;
    int Tool;
    int Velocity;
    int Extra;
};

void PrintTo(const SetAllCase& c, std::ostream* os) { *os << c.Name; }

class SetAllItems : public ::testing::TestWithParam<SetAllCase> {};

TEST_P(SetAllItems, AppliesLinesUntilTheFirstValueThatIsNoNumber)
{
    TMenuParameters items;
    items.Add(QStringLiteral("TOOL : enumtext{DRAG_KNIFE,PEN,POUNCER,TANGENTIAL_KNIFE,EXTRA_PEN} = PEN\n"
                             "VELOCITY : numeric{50..800} = 400\n"
                             "EXTRA : numeric{0..9} = 1\n"
                             "USER01NAME : string{64} = SHOP"));
    // Lines are applied in order until one value can be neither an option word nor a number; later
    // lines are ignored. The string item always keeps SHOP.
    items.SetAllItems(GetParam().Lines);
    EXPECT_EQ(items.Item(0)->Value(), GetParam().Tool);
    EXPECT_EQ(items.Item(1)->Value(), GetParam().Velocity);
    EXPECT_EQ(items.Item(2)->Value(), GetParam().Extra);
    EXPECT_EQ(items.Item(3)->Options().at(0), QString("SHOP"));
    // VELOCITY counts as modified exactly when its value differs from the 400 reported.
    EXPECT_EQ(items.Item(1)->Modified(), GetParam().Velocity != 400);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetAllItems, ::testing::Values(
    SetAllCase{"words", {"TOOL=pouncer", "VELOCITY=600", "EXTRA=3"}, 2, 600, 3},
    SetAllCase{"digit selects option", {"TOOL=3"}, 3, 400, 1},
    SetAllCase{"digit clamped", {"TOOL=9"}, 4, 400, 1},
    SetAllCase{"clamped", {"VELOCITY=5000"}, 1, 800, 1},
    SetAllCase{"unknown and calibration skipped", {"NOPE=1", "XCalib=12", "USER01NAME=OTHER", "64", "", "EXTRA=4"}, 1, 400, 4},
    SetAllCase{"first line of a name wins", {"VELOCITY=100", "VELOCITY=200"}, 1, 100, 1},
    SetAllCase{"stops at bad option", {"VELOCITY=600", "TOOL=LASER", "EXTRA=5"}, 1, 600, 1},
    SetAllCase{"stops at bad number", {"EXTRA=2", "VELOCITY=fast", "TOOL=POUNCER"}, 1, 400, 2},
    SetAllCase{"negative option number ignored", {"TOOL=-1", "EXTRA=6"}, 1, 400, 6}));

TEST(MenuParameters, OwnerHearsOfClearAndRemoval)
{
    RecordingOwner owner;
    TMenuParameters items;
    items.SetOwner(&owner);
    items.Add(QString::fromLatin1(kReply));
    TMenuParameter* velocity = items.Item(1);

    // Out-of-range indexes return null and notify nobody.
    EXPECT_EQ(items.Delete(7), nullptr);
    EXPECT_EQ(items.Delete(-1), nullptr);
    // Delete hands the item back to the caller, clears its owner, notifies the owner and shifts
    // later items down, so CONFIGUSER moves to 1.
    std::unique_ptr<TMenuParameter> removed = items.Delete(1);
    EXPECT_EQ(removed.get(), velocity);
    EXPECT_EQ(removed->Owner(), nullptr);
    EXPECT_EQ(owner.Removed, QList<TMenuParameter*>{velocity});
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(items.IndexOf("VELOCITY"), -1);
    EXPECT_EQ(items.IndexOf("CONFIGUSER"), 1);

    // The removed key can come back.
    items.AddParameter(QStringLiteral("VELOCITY : numeric{50..800} = 300"));
    EXPECT_EQ(items.IndexOf("VELOCITY"), 4);

    // Clear notifies the owner once for the whole collection, not once per item.
    items.Clear();
    EXPECT_EQ(owner.Cleared, 1);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.IndexOf("TOOL"), -1);
}

TEST(MenuParameters, SetItemReplacesOnlyAtValidIndexes)
{
    TMenuParameters items;
    items.Add(QString::fromLatin1(kReply));
    // An index outside the collection discards the new item.
    items.SetItem(9, std::make_unique<TMenuParameter>(QStringLiteral("NEW : numeric{0..9} = 1")));
    EXPECT_EQ(items.IndexOf("NEW"), -1);
    // A valid index replaces the item there and leaves Count unchanged.
    items.SetItem(1, std::make_unique<TMenuParameter>(QStringLiteral("NEW : numeric{0..9} = 1")));
    EXPECT_EQ(items.IndexOf("NEW"), 1);
    EXPECT_EQ(items.IndexOf("VELOCITY"), -1);
    EXPECT_EQ(items.Count(), 5);
}

TEST(MenuParameters, AddingAParsedItem)
{
    TMenuParameters items;
    // A null pointer and an item of invalid mode are refused, and the second GOOD repeats a name,
    // so only the first, with value 1, is kept.
    items.Add(std::unique_ptr<TMenuParameter>());
    items.Add(std::make_unique<TMenuParameter>(QStringLiteral("BAD : what{} = 1")));
    items.Add(std::make_unique<TMenuParameter>(QStringLiteral("GOOD : numeric{0..9} = 1")));
    items.Add(std::make_unique<TMenuParameter>(QStringLiteral("GOOD : numeric{0..9} = 2")));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Item(0)->Value(), 1);
}

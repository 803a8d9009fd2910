/*
 * Drives the parameter list component through the fixture's panel. It checks the conversion
 * between the spin edit and the stored cutter integer, and the switch between the spin edit and
 * the option list. It also covers bold and checked rows for modified items, header sorting,
 * selection by row, navigation over listed items, speed units, key handling and the forgetting of
 * destroyed controls. L_HIDDEN and CONFIGUSER recur because they get no row, so model rows and
 * collection indices differ. Table cases run as gtest value parameters.
 */
#include "listfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <ostream>
#include <vector>

namespace {

struct SpinCase {
    // Line is parsed into one item. Spin is the value entered, Stored the cutter integer expected
    // afterwards, Row the value column text and Range the range label shown before the edit.
    const char* Line;
    double Spin;
    int Stored;
    const char* Row;
    const char* Range;
};

// The spin edit shows cutter value x multiplier / 10^decimals; an edit goes back the same way.
const SpinCase kSpinCases[] = {
    // 1.15 x 100 is 114.99999999999999 in binary
    {"L_DEC2 : numeric{0..1000} = 100", 1.15, 115, "1.15", "0.00 ... 10.00 mm"},
    {"L_DEC2 : numeric{0..1000} = 100", 0.29, 29, "0.29", "0.00 ... 10.00 mm"},
    {"L_MULT10 : numeric{0..100} = 5", 25, 2, "20", "0 ... 1000 g"},
    {"L_MULT10 : numeric{0..100} = 5", 30, 3, "30", "0 ... 1000 g"},
    {"L_D1M5 : numeric{0..100} = 1", 2.5, 5, "2.5", "0.0 ... 50.0 mm"},
    // Negative values truncate like positive ones: -1.5 is -15, not -14.
    {"L_DEC1 : numeric{-200..200} = 0", -1.5, -15, "-1.5", "-20.0 ... 20.0 mm"},
    {"L_DEC1 : numeric{-200..200} = 0", -0.7, -7, "-0.7", "-20.0 ... 20.0 mm"},
    {"L_DEC2 : numeric{-1000..1000} = 0", -1.15, -115, "-1.15", "-10.00 ... 10.00 mm"},
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to name a failing parameter,
// instead of dumping the struct's bytes.
void PrintTo(const SpinCase& c, std::ostream* os)
{
    *os << c.Line << " <- " << c.Spin;
}

class SpinConversion : public ListFixture, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinConversion, EditStoresTheCutterValueAndShowsItInTheRow)
{
    const SpinCase& c = GetParam();
    std::vector<TMenuParameter*> changed;
    List.OnValueChange = [&](TMenuParameterList*, TMenuParameter* item) { changed.push_back(item); };
    // Filling selects the first row, and that selection is also reported as a value change, so
    // changed is emptied before the edit.
    Fill({QLatin1String(c.Line)});
    ASSERT_EQ(Rows(), 1);
    TMenuParameter* item = List.Model()->ItemAt(0);
    EXPECT_EQ(List.Selected(), item);
    // Bounds scale like values: L_DEC2's 0..1000 over 10^2 gives 0.00 ... 10.00, and L_D1M5's
    // 0..100 x 5 / 10 gives 0.0 ... 50.0.
    EXPECT_EQ(LabelText("lblRange"), QLatin1String(c.Range));
    changed.clear();

    // The checks below follow immediately, so they rely on the edit being handled inside setValue,
    // with no event loop running.
    Spin()->setValue(c.Spin);

    // Example: L_MULT10 with 25 gives 25 / 10 = 2.5, stored as 2 and shown as 2 x 10 = 20. L_DEC2
    // with 1.15 must still store 115 even though 1.15 x 100 is not exact in binary.
    EXPECT_EQ(item->Value(), c.Stored);
    EXPECT_TRUE(item->Modified());
    EXPECT_EQ(Cell(0, TMenuItemsModel::colValue), QLatin1String(c.Row));
    // Exactly one value change is reported for the edited item.
    EXPECT_EQ(changed, std::vector<TMenuParameter*>{item});
}

INSTANTIATE_TEST_SUITE_P(Table, SpinConversion, ::testing::ValuesIn(kSpinCases));

TEST(SpinToValue, MultiplierZeroHasNoCutterValue)
{
    // 7 is preset so that any write through the pointer would show.
    int v = 7;
    // The third argument is zero in both calls while the second varies: the result is false, and v
    // keeps its 7.
    EXPECT_FALSE(TMenuParameterList::SpinToValue(5, 0, 0, &v));
    EXPECT_FALSE(TMenuParameterList::SpinToValue(5, 2, 0, &v));
    EXPECT_EQ(v, 7);
}

using MenuList = ListFixture;

TEST_F(MenuList, SpinEditIsFilledFromTheSelectedItem)
{
    Fill({"L_D1M5 : numeric{2..100} = 7", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO"});
    QDoubleSpinBox* spin = Spin();
    // L_D1M5 with 2..100 = 7: bounds 2 x 5 / 10 = 1.0 and 100 x 5 / 10 = 50.0, one cutter step
    // gives 0.5, and 7 shows as 3.5.
    EXPECT_EQ(spin->decimals(), 1);
    EXPECT_DOUBLE_EQ(spin->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(spin->maximum(), 50.0);
    EXPECT_DOUBLE_EQ(spin->singleStep(), 0.5);
    EXPECT_DOUBLE_EQ(spin->value(), 3.5);
    EXPECT_FALSE(spin->isHidden());
    EXPECT_TRUE(Options()->isHidden());
    // The label and the units come from the test library's record for L_D1M5.
    EXPECT_EQ(LabelText("lblMenuParameter"), QString("Fives"));
    EXPECT_EQ(LabelText("lblParameterUnits"), QString("mm"));
    EXPECT_FALSE(Item("L_D1M5")->Modified()) << "filling the editor is no edit";

    // For an option item the spin edit and the range label hide and the option list shows. Its
    // current row is the value's index: TWO is 1.
    List.SetSelected(Item("L_CHOICE"));
    EXPECT_TRUE(spin->isHidden());
    EXPECT_TRUE(Find<QLabel>("lblRange")->isHidden());
    EXPECT_FALSE(Options()->isHidden());
    ASSERT_EQ(Options()->count(), 3);
    EXPECT_EQ(Options()->currentRow(), 1);
    EXPECT_LE(Options()->height(), 200) << "never beyond the designed height";
    EXPECT_LT(Options()->height(), 200) << "shrinks to three options";
    EXPECT_FALSE(Item("L_CHOICE")->Modified());
}

TEST_F(MenuList, OptionClickSetsTheValueAndModifiedRowsAreBold)
{
    // Three rows straight from reading; no item is modified, so no row is bold.
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO", "L_MULT10 : numeric{0..100} = 5"});
    ASSERT_EQ(Rows(), 3);
    for (int r = 0; r < Rows(); ++r)
        EXPECT_FALSE(Bold(r)) << r;

    List.SetSelected(Item("L_CHOICE"));
    // Choosing row 2 stores index 2 and the row shows THREE.
    Options()->setCurrentRow(2);
    EXPECT_EQ(Item("L_CHOICE")->Value(), 2);
    EXPECT_EQ(Cell(RowOf("L_CHOICE"), TMenuItemsModel::colValue), QString("THREE"));
    EXPECT_TRUE(Bold(RowOf("L_CHOICE")));
    EXPECT_FALSE(Bold(RowOf("L_DEC2")));
    EXPECT_FALSE(Bold(RowOf("L_MULT10")));

    List.SetSelected(Item("L_MULT10"));
    // 70 becomes 7 on L_MULT10, which differs from the 5 that was read.
    Spin()->setValue(70);
    EXPECT_TRUE(Bold(RowOf("L_MULT10")));

    // Back to the value read: no longer modified, no longer bold.
    Spin()->setValue(50);
    EXPECT_FALSE(Bold(RowOf("L_MULT10")));
    // L_CHOICE keeps its bold font: each row follows only its own item's state.
    EXPECT_TRUE(Bold(RowOf("L_CHOICE")));

    // CancelChanges works on the collection; after RefreshRows the model reports the reverted TWO
    // in a plain font.
    List.Items()->CancelChanges();
    List.RefreshRows();
    EXPECT_FALSE(Bold(RowOf("L_CHOICE")));
    EXPECT_EQ(Cell(RowOf("L_CHOICE"), TMenuItemsModel::colValue), QString("TWO"));
}

TEST_F(MenuList, OnlyTheParameterHeaderSorts)
{
    std::vector<bool> sorted;
    // One entry is recorded per sort, holding the direction.
    List.OnSorted = [&](TMenuParameterList*, bool ascending) { sorted.push_back(ascending); };
    Fill({"b_LOW : numeric{0..10} = 1", "C_ITEM : numeric{0..10} = 3", "A_ITEM : numeric{0..10} = 2"});
    // The panel is shown so the header has real section geometry for the clicks.
    Panel.show();
    QHeaderView* header = View()->ReportView()->header();
    const auto click = [&](int column) {
        // The click lands at the middle of the section, halfway down the header.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const auto names = [&] {
        QStringList n;
        for (int r = 0; r < Rows(); ++r)
            n << Cell(r, 0);
        return n;
    };

    click(TMenuItemsModel::colValue);
    click(TMenuItemsModel::colUnits);
    // Clicks on the value and units columns leave the order as filled and raise no sort.
    EXPECT_EQ(names(), QStringList({"b_LOW", "C_ITEM", "A_ITEM"}));
    EXPECT_TRUE(sorted.empty());

    // Ordinal and case-sensitive: capitals first.
    click(TMenuItemsModel::colParameter);
    EXPECT_EQ(names(), QStringList({"A_ITEM", "C_ITEM", "b_LOW"}));
    click(TMenuItemsModel::colParameter);
    // The second click on the same column reverses the order to descending.
    EXPECT_EQ(names(), QStringList({"b_LOW", "C_ITEM", "A_ITEM"}));
    EXPECT_EQ(sorted, std::vector<bool>({true, false}));

    // The selection stays with its item, and refilling keeps the order.
    List.SetSelected(Item("C_ITEM"));
    // In A_ITEM, C_ITEM, b_LOW order, C_ITEM sits at row 1.
    List.Sort(true);
    EXPECT_EQ(View()->SelectedRow(), 1);
    EXPECT_EQ(List.Selected(), Item("C_ITEM"));
    // Refilling keeps the last sort.
    List.Update();
    EXPECT_EQ(names(), QStringList({"A_ITEM", "C_ITEM", "b_LOW"}));
}

TEST_F(MenuList, SetSelectedFindsTheItemsOwnRow)
{
    Fill({"Z_ITEM : numeric{0..10} = 1", "CONFIGUSER : numeric{1..8} = 1", "L_HIDDEN : numeric{0..10} = 1",
          "M_ITEM : numeric{0..10} = 2", "A_ITEM : numeric{0..10} = 3"});
    // Two of the five items get no row, so three rows remain. After sorting, A_ITEM, M_ITEM and
    // Z_ITEM are rows 0 to 2, while their collection indices are 4, 3 and 0, so a row must be
    // found per item, not by index.
    List.Sort(true);
    ASSERT_EQ(Rows(), 3);
    for (const char* key : {"Z_ITEM", "M_ITEM", "A_ITEM"}) {
        List.SetSelected(Item(key));
        EXPECT_EQ(List.Selected(), Item(key));
        EXPECT_EQ(View()->SelectedRow(), RowOf(key)) << key;
        EXPECT_EQ(Cell(View()->SelectedRow(), 0), QLatin1String(key));
    }
    // Items without a row leave the selection alone.
    List.SetSelected(Item("L_HIDDEN"));
    List.SetSelected(Item("CONFIGUSER"));
    // The last listed item selected, A_ITEM, is still the selection.
    EXPECT_EQ(List.Selected(), Item("A_ITEM"));
}

TEST_F(MenuList, AllInvisibleGivesAnEmptyListWithoutSelection)
{
    int selects = 0;
    int changes = 0;
    // Only selections of an actual item are counted.
    List.OnSelectItem = [&](TMenuParameterList*, TMenuParameter* item) { selects += item != nullptr; };
    List.OnValueChange = [&](TMenuParameterList*, TMenuParameter*) { ++changes; };
    Fill({"L_HIDDEN : numeric{0..10} = 1", "CONFIGUSER : numeric{1..8} = 1"});

    // With no listed item nothing gets selected and neither event is raised.
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(View()->SelectedRow(), -1);
    EXPECT_EQ(List.Selected(), nullptr);
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(changes, 0);
    for (const char* name : {"seNewValue", "lbMenuOptions", "lblRange", "lblParameterUnits", "lblMenuParameter"})
        EXPECT_TRUE(Find<QWidget>(name)->isHidden()) << name;

    // Showing all lists the hidden item, never CONFIGUSER.
    List.SetShowAllParameters(true);
    // L_HIDDEN is the only row and becomes the selection.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(List.Model()->ItemAt(0), Item("L_HIDDEN"));
    EXPECT_EQ(List.Selected(), Item("L_HIDDEN"));
}

TEST_F(MenuList, ClearingTheCollectionDropsRowsAndSelection)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_MULT10 : numeric{0..100} = 5"});
    ASSERT_NE(List.Selected(), nullptr);
    // Delete hands the item over in a unique_ptr. The model drops its row at once, and the
    // selection moves off it.
    std::unique_ptr<TMenuParameter> removed = List.Items()->Delete(0);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(List.Model()->RowOf(removed.get()), -1);
    EXPECT_NE(List.Selected(), removed.get());

    // Clearing leaves no rows and no selection.
    List.Items()->Clear();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(List.Selected(), nullptr);
    // Nothing is checked afterwards: the edit only has to be handled with no selected item.
    Spin()->setValue(3); // no item behind it any more
}

TEST_F(MenuList, EnterMovesToTheNextRowAndStaysOnTheLast)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO", "L_MULT10 : numeric{0..100} = 5"});
    // The panel is shown so the key clicks reach the widgets.
    Panel.show();
    ASSERT_EQ(View()->SelectedRow(), 0);

    // Return on the spin edit moves from L_DEC2 to L_CHOICE. Return on the option list then moves
    // on to L_MULT10, the last row.
    QTest::keyClick(Spin(), Qt::Key_Return);
    EXPECT_EQ(List.Selected(), Item("L_CHOICE"));
    QTest::keyClick(Options(), Qt::Key_Return);
    EXPECT_EQ(List.Selected(), Item("L_MULT10"));
    EXPECT_EQ(View()->SelectedRow(), 2);

    const double before = Spin()->value();
    // Enter on the last row moves nothing and changes neither the value nor the modified state.
    QTest::keyClick(Spin(), Qt::Key_Enter);
    EXPECT_EQ(View()->SelectedRow(), 2);
    EXPECT_EQ(List.Selected(), Item("L_MULT10"));
    EXPECT_EQ(Spin()->value(), before);
    EXPECT_FALSE(Item("L_MULT10")->Modified());
}

TEST_F(MenuList, NavigationOverListedItems)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "CONFIGUSER : numeric{1..8} = 1", "L_HIDDEN : numeric{0..10} = 1",
          "L_MULT10 : numeric{0..100} = 5"});
    // An item built from the same line but not in the collection: navigation treats it as unknown.
    TMenuParameter stranger(QStringLiteral("L_DEC2 : numeric{0..1000} = 100"));

    // Next from an unknown item is the first item, previous is nullptr, and nullptr gives nullptr
    // both ways.
    EXPECT_EQ(List.GetNextItem(&stranger), Item("L_DEC2")) << "starts with the first item";
    EXPECT_EQ(List.GetPreviousItem(&stranger), nullptr);
    EXPECT_EQ(List.GetNextItem(nullptr), nullptr);
    EXPECT_EQ(List.GetPreviousItem(nullptr), nullptr);
    EXPECT_EQ(List.GetItemIndex(&stranger), -1);
    // The index is the collection index, unlisted items included: L_DEC2, CONFIGUSER and L_HIDDEN
    // come before L_MULT10.
    EXPECT_EQ(List.GetItemIndex(Item("L_MULT10")), 3);

    // Navigation passes over CONFIGUSER and L_HIDDEN, so L_DEC2 and L_MULT10 are neighbours and
    // the ends give nullptr.
    EXPECT_EQ(List.GetNextItem(Item("L_DEC2")), Item("L_MULT10"));
    EXPECT_EQ(List.GetPreviousItem(Item("L_MULT10")), Item("L_DEC2"));
    EXPECT_EQ(List.GetNextItem(Item("L_MULT10")), nullptr);
    EXPECT_EQ(List.GetPreviousItem(Item("L_DEC2")), nullptr);

    List.SetShowAllParameters(true);
    // With all shown, L_HIDDEN lies between them, while CONFIGUSER is still passed over.
    EXPECT_EQ(List.GetNextItem(Item("L_DEC2")), Item("L_HIDDEN"));
    EXPECT_EQ(List.GetPreviousItem(Item("L_MULT10")), Item("L_HIDDEN"));
}

struct SpeedCase {
    // Value is the enumtext value in the line. Shown is the text in the value column and in the
    // option list. UnitsText is the units column.
    TMenuUnits Units;
    const char* Value;
    const char* Shown;
    const char* UnitsText;
};

// In English units 400 shows as 16 and 100 as 4; metric keeps the figure, and AUTO passes through
// in both.
const SpeedCase kSpeedCases[] = {
    {muEnglish, "400", "16", "ips"},
    {muEnglish, "AUTO", "AUTO", "ips"},
    {muEnglish, "100", "4", "ips"},
    {muMetric, "400", "400", "mm/s"},
    {muMetric, "AUTO", "AUTO", "mm/s"},
};

void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << (c.Units == muEnglish ? "English " : "metric ") << c.Value;
}

class SpeedList : public ListFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedList, ShowsSpeedsInTheChosenUnits)
{
    const SpeedCase& c = GetParam();
    // The units are set before filling, so the first display is already converted.
    List.SetMenuUnits(c.Units);
    Fill({QStringLiteral("L_SPEEDLIST : enumtext{AUTO,100,400} = %1").arg(QLatin1String(c.Value))});
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, TMenuItemsModel::colValue), QLatin1String(c.Shown));
    EXPECT_EQ(Cell(0, TMenuItemsModel::colUnits), QLatin1String(c.UnitsText));
    ASSERT_EQ(Options()->count(), 3);
    // The option list's current entry carries the same converted text as the row.
    EXPECT_EQ(Options()->currentItem()->text(), QLatin1String(c.Shown));
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedList, ::testing::ValuesIn(kSpeedCases));

TEST_F(MenuList, NumericSpeedFollowsItsUnitsColumn)
{
    // Metric is the list's starting units, so 400 shows as mm/s.
    Fill({"L_SPEED : numeric{50..800} = 400"});
    EXPECT_EQ(Cell(0, TMenuItemsModel::colValue), QString("400"));
    EXPECT_EQ(Cell(0, TMenuItemsModel::colUnits), QString("mm/s"));
    List.SetMenuUnits(muEnglish);
    // Changing the units redisplays the row without refilling it.
    EXPECT_EQ(Cell(0, TMenuItemsModel::colValue), QString("16"));
    EXPECT_EQ(Cell(0, TMenuItemsModel::colUnits), QString("ips"));
    // The collection keeps its own units: the main window sets both.
    EXPECT_EQ(List.Items()->MenuUnits(), muMetric);
}

TEST_F(MenuList, AutoCheckFollowsTheModifiedState)
{
    // Checkboxes and auto-check are turned on before filling.
    View()->SetCheckboxes(true);
    List.SetAutoCheck(true);
    Fill({"L_MULT10 : numeric{0..100} = 5"});
    const QModelIndex first = List.Model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // 80 stores 8, which differs from the 5 that was read, so the item is modified and its row
    // checked.
    Spin()->setValue(80);
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(Item("L_MULT10")->Checked());
    // A check mark set by hand reaches the item.
    List.Model()->setData(first, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(Item("L_MULT10")->Checked());
}

TEST_F(MenuList, LinkingAComboForgetsTheOptionList)
{
    Fill({"L_CHOICE : enumtext{ONE,TWO,THREE} = TWO"});
    QComboBox combo(&Panel);
    // Linking a combo drops the option list link. Because L_CHOICE is selected, the combo is
    // filled at once with its current index on TWO.
    List.SetOptionsCombo(&combo);
    EXPECT_EQ(List.OptionsListBox(), nullptr);
    EXPECT_EQ(combo.count(), 3) << "linked while an item is selected: filled at once";
    EXPECT_EQ(combo.currentIndex(), 1);
    // Choosing the combo's first entry stores 0, and the row shows ONE.
    combo.setCurrentIndex(0);
    EXPECT_EQ(Item("L_CHOICE")->Value(), 0);
    EXPECT_EQ(Cell(0, TMenuItemsModel::colValue), QString("ONE"));
}

// Typed characters the number field would take but the editor must not: a plus sign and a
// blank are dropped, digits, signs, separators and backspace pass.
TEST_F(MenuList, SpinEditTakesOnlyNumberKeys)
{
    // The range is signed, so a minus sign is a valid start of input.
    Fill({"L_DEC2 : numeric{-1000..1000} = 0"});
    Panel.show();
    // The typed text lands in the spin box's inner line edit.
    QLineEdit* edit = Spin()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* Typed;
        const char* Text;
    } cases[] = {
        {"+", ""}, {" ", ""}, {"a", ""}, {"5", "5"}, {"-", "-"}, {"1.2", "1.2"}, {"+ 7", "7"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty field.
        edit->clear();
        QTest::keyClicks(Spin(), QLatin1String(c.Typed));
        EXPECT_EQ(edit->text(), QLatin1String(c.Text)) << c.Typed;
    }
    // The field holds "7" from the last case; backspace empties it.
    QTest::keyClick(Spin(), Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(MenuList, EnterTakesTheFocusToTheNextRowsEditor)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO",
          "L_SPEEDLIST : enumtext{AUTO,100,400} = 400", "L_MULT10 : numeric{0..100} = 5"});
    Panel.show();
    // Focus only moves inside the active window, so the test waits for activation first.
    QApplication::setActiveWindow(&Panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Panel));
    Spin()->setFocus();

    // L_CHOICE and L_SPEEDLIST are option items, so focus goes to the option list. L_MULT10 is
    // numeric, so the spin edit takes the focus with all its text selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(List.Selected(), Item("L_CHOICE"));
    EXPECT_EQ(QApplication::focusWidget(), Options());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(List.Selected(), Item("L_SPEEDLIST"));
    EXPECT_EQ(QApplication::focusWidget(), Options());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(List.Selected(), Item("L_MULT10"));
    EXPECT_TRUE(Spin()->hasFocus());
    EXPECT_EQ(Spin()->findChild<QLineEdit*>()->selectedText(), Spin()->text());
}

// Linked controls may go away before the component: it forgets them and goes on working.
TEST_F(MenuList, DestroyedLinkedControlsAreForgotten)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO"});
    // The panel's widgets are deleted directly; the getters return nullptr right away.
    delete Spin();
    delete Options();
    delete Find<QLabel>("lblRange");
    EXPECT_EQ(List.SpinEdit(), nullptr);
    EXPECT_EQ(List.OptionsListBox(), nullptr);
    EXPECT_EQ(List.RangeLabel(), nullptr);

    List.SetSelected(Item("L_CHOICE"));
    EXPECT_EQ(List.Selected(), Item("L_CHOICE"));
    List.SetSelected(Item("L_DEC2"));
    // The units label that remains still follows the selection.
    EXPECT_EQ(LabelText("lblParameterUnits"), QString("mm"));
    List.Update();
    EXPECT_EQ(List.Selected(), Item("L_DEC2"));

    // Without a view, Update still runs and Clear still resets the selection.
    delete View();
    EXPECT_EQ(List.ListView(), nullptr);
    List.Update();
    List.Items()->Clear();
    EXPECT_EQ(List.Selected(), nullptr);
}

TEST_F(MenuList, SelectionEventsAndDeselection)
{
    std::vector<TMenuParameter*> selected;
    std::vector<TMenuParameter*> changed;
    List.OnSelectItem = [&](TMenuParameterList*, TMenuParameter* item) { selected.push_back(item); };
    List.OnValueChange = [&](TMenuParameterList*, TMenuParameter* item) { changed.push_back(item); };
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO"});
    // Filling selects the first row and reports it as a value change too.
    EXPECT_EQ(selected, std::vector<TMenuParameter*>{Item("L_DEC2")});
    EXPECT_EQ(changed, std::vector<TMenuParameter*>{Item("L_DEC2")});

    // Selecting from the view's side reports L_CHOICE.
    View()->SelectRow(1);
    // Selecting the row that is already selected raises nothing.
    List.SetSelected(Item("L_CHOICE"));
    EXPECT_EQ(selected, (std::vector<TMenuParameter*>{Item("L_DEC2"), Item("L_CHOICE")}));

    // Row -1 clears the selection: nullptr is reported and every editor hides.
    View()->SelectRow(-1);
    EXPECT_EQ(List.Selected(), nullptr);
    EXPECT_EQ(selected.back(), nullptr);
    for (const char* name : {"seNewValue", "lbMenuOptions", "lblRange", "lblParameterUnits", "lblMenuParameter"})
        EXPECT_TRUE(Find<QWidget>(name)->isHidden()) << name;
    EXPECT_EQ(changed.size(), 1u) << "moving the selection changes no value";
}

// A box linked before its window was ever laid out has no height of its own yet: its
// designed height is its preferred one, so the options still fit.
TEST_F(MenuList, OptionListLinkedBeforeLayoutStillShowsItsOptions)
{
    // This panel is never laid out before the box is linked, and the box gets no fixed height.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* box = new QListWidget(&panel);
    layout->addWidget(box);
    List.SetOptionsList(box);
    Fill({"L_CHOICE : enumtext{ONE,TWO,THREE,FOUR,FIVE} = TWO"});
    panel.show();
    ASSERT_EQ(box->count(), 5);
    // Five options need at least five row heights.
    EXPECT_GE(box->height(), 5 * box->sizeHintForRow(0));
}

} // namespace

/*
 * Tests the floating parameter editor bound to the list. Its previous and next buttons follow the
 * selection over listed items, and after BindEditors its editors are the ones the list edits
 * through. Its buttons and the Escape key run the callbacks set on it. Its position is written to
 * and read back from a settings store under a test name. Each fixture holds a TempConfig member
 * for the whole test.
 */
#include "listfixture.h"
#include "menuparamform.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The floating editor bound to the list as the main window binds it in the icon styles.
class ParamForm : public ListFixture {
protected:
    void SetUp() override
    {
        // The base runs first, so the list is linked to the panel before the form is attached and
        // its editors are bound.
        ListFixture::SetUp();
        Form = std::make_unique<TMenuParamForm>(nullptr, QStringLiteral("OrvantaFormTest"));
        Form->SetMenuList(&List);
        Form->BindEditors();
        // Selections go to ItemSelected, which moves the buttons. Value changes set the pending
        // state from the collection's Modified, which drives cancel and apply.
        List.OnSelectItem = [this](TMenuParameterList*, TMenuParameter* item) { Form->ItemSelected(item); };
        List.OnValueChange = [this](TMenuParameterList* sender, TMenuParameter*) {
            Form->SetChangesPending(sender->Items()->Modified());
        };
    }
    // The form is destroyed here, while the fixture's list and Config are still alive.
    void TearDown() override { Form.reset(); }

    template <typename T>
    T* Control(const char* name) const
    {
        T* w = Form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool Enabled(const char* name) const { return Control<QWidget>(name)->isEnabled(); }
    // QAbstractButton covers both push buttons and tool buttons.
    void Click(const char* name) { QTest::mouseClick(Control<QAbstractButton>(name), Qt::LeftButton); }

    TempConfig Config;
    std::unique_ptr<TMenuParamForm> Form;
};

TEST_F(ParamForm, ButtonsFollowTheSelection)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_HIDDEN : numeric{0..10} = 1", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO",
          "L_MULT10 : numeric{0..100} = 5", "CONFIGUSER : numeric{1..8} = 1"});
    Form->show();
    // On the first item there is no previous item, and nothing is modified yet, so cancel and
    // apply are disabled.
    EXPECT_EQ(List.Selected(), Item("L_DEC2"));
    EXPECT_FALSE(Enabled("cmdPrevious"));
    EXPECT_TRUE(Enabled("cmdNext"));
    EXPECT_FALSE(Enabled("cmdCancel"));
    EXPECT_FALSE(Enabled("cmdApply"));
    EXPECT_EQ(Control<QLabel>("lblMenuParameter")->text(), QString("Two decimals"));

    Click("cmdNext");
    EXPECT_EQ(List.Selected(), Item("L_CHOICE")) << "the hidden item is passed over";
    EXPECT_TRUE(Enabled("cmdPrevious"));
    EXPECT_TRUE(Enabled("cmdNext"));
    EXPECT_TRUE(Control<QWidget>("seNewValue")->isHidden());
    EXPECT_FALSE(Control<QWidget>("lbMenuOptions")->isHidden());

    Click("cmdNext");
    EXPECT_EQ(List.Selected(), Item("L_MULT10"));
    EXPECT_TRUE(Enabled("cmdPrevious"));
    EXPECT_FALSE(Enabled("cmdNext")) << "CONFIGUSER has no row";

    // A selection made in the list moves the buttons too.
    View()->SelectRow(0);
    EXPECT_FALSE(Enabled("cmdPrevious"));
    EXPECT_TRUE(Enabled("cmdNext"));

    // The window's editors are the list's: an edit reaches the item and enables apply.
    Control<QDoubleSpinBox>("seNewValue")->setValue(2.5);
    // 2.5 x 10^2 gives 250 for L_DEC2.
    EXPECT_EQ(Item("L_DEC2")->Value(), 250);
    EXPECT_TRUE(Enabled("cmdCancel"));
    EXPECT_TRUE(Enabled("cmdApply"));
}

TEST_F(ParamForm, ButtonsRunTheMainWindowsActions)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100"});
    QStringList ran;
    Form->OnApply = [&] { ran << "apply"; };
    Form->OnCancel = [&] { ran << "cancel"; };
    Form->OnTestPattern = [&] { ran << "test"; };
    Form->OnClose = [&] { ran << "close"; };
    Form->show();
    // Pending changes and the test pattern are enabled first so that all four buttons can take a
    // click.
    Form->SetChangesPending(true);
    Form->SetTestEnabled(true);
    Click("cmdApply");
    Click("cmdCancel");
    Click("cmdTestPattern");
    Click("cmdClose");
    EXPECT_EQ(ran, QStringList({"apply", "cancel", "test", "close"}));
    // Close also hides the form.
    EXPECT_FALSE(Form->isVisible());

    Form->show();
    // Escape goes the same way as the close button, so close runs a second time.
    QTest::keyClick(Control<QWidget>("seNewValue"), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ran.count("close"), 2);
}

TEST_F(ParamForm, PositionIsKeptInSectionParameter)
{
    Form->show();
    // Closing writes the position under Parameter/Left and Parameter/Top; -1 as the default makes
    // a missing key fail the check.
    Form->move(123, 45);
    Form->close();
    const TSettingsStore store(QStringLiteral("OrvantaFormTest"));
    EXPECT_EQ(store.ReadInteger("Parameter", "Left", -1), Form->pos().x());
    EXPECT_EQ(store.ReadInteger("Parameter", "Top", -1), Form->pos().y());

    // A second form opened with the same settings name starts at the stored position.
    TMenuParamForm again(nullptr, QStringLiteral("OrvantaFormTest"));
    EXPECT_EQ(again.pos(), Form->pos());
    EXPECT_TRUE(again.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(again.windowTitle(), QString("Menu Parameter"));
}

// In the report style the list edits through the main window's panel; the floating window's
// own editors then copy into the panel's, and stop doing so once the list is bound to them.
class UnboundParamForm : public ListFixture {
protected:
    TempConfig Config;
};

TEST_F(UnboundParamForm, EditsAreCopiedIntoTheMainEditorsUntilBound)
{
    Fill({"L_DEC2 : numeric{0..1000} = 100", "L_CHOICE : enumtext{ONE,TWO,THREE} = TWO"});
    // The form's editors are not bound yet, so they are set up by hand to match L_DEC2 and
    // L_CHOICE.
    TMenuParamForm form(nullptr, QStringLiteral("OrvantaFormTest"));
    form.SetMenuList(&List);
    form.SetMainEditors(Spin(), Options());
    form.SpinEdit()->setDecimals(2);
    form.SpinEdit()->setRange(0, 10);
    form.OptionsList()->addItems({"ONE", "TWO", "THREE"});

    // The value is copied into the panel's spin edit, whose handler stores 250.
    form.SpinEdit()->setValue(2.5);
    EXPECT_DOUBLE_EQ(Spin()->value(), 2.5);
    EXPECT_EQ(Item("L_DEC2")->Value(), 250);

    List.SetSelected(Item("L_CHOICE"));
    form.OptionsList()->setCurrentRow(2);
    EXPECT_EQ(Options()->currentRow(), 2);
    EXPECT_EQ(Item("L_CHOICE")->Value(), 2);

    form.BindEditors();
    List.SetSelected(Item("L_DEC2"));
    form.SpinEdit()->setValue(3.75);
    // After binding, 3.75 goes straight to the item as 375.
    EXPECT_EQ(Item("L_DEC2")->Value(), 375);
    EXPECT_DOUBLE_EQ(Spin()->value(), 2.5) << "bound: the list's own handler does the work";
}

} // namespace

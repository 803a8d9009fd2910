/*
 * Fills the list from a simulated cutter's answer to a MENU. query, as the main window fills it,
 * with German chosen as the language. It checks that listed items get rows in collection order and
 * that others, CONFIGUSER among them, get none. It also checks that the header text and item names
 * come out localised, and checks the velocity row's value, units and icon and the selection of the
 * first row.
 */
#include "cutterengine.h"
#include "cutterprofile.h"
#include "listfixture.h"

#include <QHeaderView>
#include <QTreeView>

namespace {

// The list filled from what a virtual cutter answers to "MENU.", as the main window fills it.
class SimMenu : public ListFixture {
protected:
    void FillFromCutter(const QString& profileName)
    {
        TCutterProfile profile;
        QString error;
        // A profile that fails to load ends the helper with its error text.
        ASSERT_TRUE(profile.Load(profileName, &error)) << error.toStdString();
        TCutterEngine engine(profile);
        QByteArray reply;
        // Each reply replaces the last, so only the answer to the final request is kept.
        engine.OnReply = [&](const QByteArray& r) { reply = r; };
        engine.Receive(QByteArray("\x1b;@:", 4));
        engine.Receive("MENU.");
        ASSERT_TRUE(reply.contains(" ITEMS-")) << reply.toStdString();
        // Unlike Fill, no test library is applied here; the whole reply is added as one text.
        List.Items()->Add(QString::fromLatin1(reply));
        List.Update();
    }
};

TEST_F(SimMenu, ShowsTheCuttersMenuLocalised)
{
    // The language is set before filling.
    List.SetLanguage(mlGerman);
    FillFromCutter(QStringLiteral("current"));
    ASSERT_GT(Rows(), 5);

    // Every listed item has a row, in the cutter's order, and nothing else has one.
    int row = 0;
    // The row counter advances only for listed items, so every listed item must sit at the next
    // row in turn.
    for (int i = 0; i < List.Items()->Count(); ++i) {
        TMenuParameter* item = List.Items()->Item(i);
        if (List.IsListed(item))
            EXPECT_EQ(List.Model()->ItemAt(row++), item) << item->NativeParam().toStdString();
        else
            EXPECT_EQ(List.Model()->RowOf(item), -1) << item->NativeParam().toStdString();
    }
    // The row count equals the number of listed items, so no row is left over.
    EXPECT_EQ(row, Rows());
    EXPECT_EQ(List.Model()->RowOf(Item("CONFIGUSER")), -1);

    std::unique_ptr<TResourceLibrary, void (*)(TResourceLibrary*)> german(
        LoadResourceLibrary(QStringLiteral("VarnoMenu_Ger.dll")), FreeResourceLibrary);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(List.Model()->headerData(0, Qt::Horizontal).toString(), LoadText(german.get(), 1000));
    EXPECT_NE(Item("VELOCITY")->Parameter(), QString("VELOCITY"));

    const int velocity = RowOf("VELOCITY");
    // The list starts in metric units, so the velocity shows 400 mm/s.
    EXPECT_EQ(Cell(velocity, TMenuItemsModel::colValue), QString("400"));
    EXPECT_EQ(Cell(velocity, TMenuItemsModel::colUnits), QString("mm/s"));
    EXPECT_FALSE(List.Model()->index(velocity, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_GT(List.ImageCount(), 1);
    EXPECT_EQ(List.Selected(), List.Model()->ItemAt(0));
}

} // namespace

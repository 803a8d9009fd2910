/*
 * Builds a widget panel for each test and links every widget to one TMenuParameterList. The panel
 * holds a list view, a spin edit, three labels and an option list, each found again by object
 * name. Tests add description lines through Fill, which localises the items before the list
 * refreshes. They then read rows, fonts and text back through the list's model, or reach single
 * items by key.
 */
#pragma once

#include "listview.h"
#include "menuitemsmodel.h"
#include "menuparameterlist.h"
#include "resourcelibrary.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// A panel as the main window has it: the item list and the editors linked to the component.
// Items come from description lines, dressed by the test localisation library, whose records
// carry the decimals, multipliers and speed classes the tests need.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The C locale keeps the decimal separator a dot, which the table texts such as "1.15" and
        // the typed "1.2" depend on.
        QLocale::setDefault(QLocale::c());
        // The layout and every widget get Panel as parent, so Panel owns them and deletes them
        // with itself.
        auto* layout = new QVBoxLayout(&Panel);
        // Sets the object name that Find looks up later, and returns the widget with its own type
        // so a call such as setFixedHeight can follow.
        auto add = [&](auto* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            layout->addWidget(w);
            return w;
        };
        add(new TListView(&Panel), "lvwMenuItems");
        add(new QLabel(&Panel), "lblMenuParameter");
        add(new QDoubleSpinBox(&Panel), "seNewValue");
        add(new QLabel(&Panel), "lblParameterUnits");
        add(new QLabel(&Panel), "lblRange");
        // 200 is the designed height of the option list; the tests check that the list never grows
        // past it and shrinks below it for few options.
        add(new QListWidget(&Panel), "lbMenuOptions")->setFixedHeight(200);
        List.SetLanguage(mlNone);
        List.SetListView(Find<TListView>("lvwMenuItems"));
        List.SetParameterLabel(Find<QLabel>("lblMenuParameter"));
        List.SetSpinEdit(Spin());
        List.SetUnitsLabel(Find<QLabel>("lblParameterUnits"));
        List.SetRangeLabel(Find<QLabel>("lblRange"));
        List.SetOptionsList(Options());
    }

    template <typename T>
    T* Find(const char* name) const
    {
        T* w = Panel.findChild<T*>(QLatin1String(name));
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    TListView* View() const { return Find<TListView>("lvwMenuItems"); }
    QDoubleSpinBox* Spin() const { return Find<QDoubleSpinBox>("seNewValue"); }
    QListWidget* Options() const { return Find<QListWidget>("lbMenuOptions"); }
    QString LabelText(const char* name) const { return Find<QLabel>(name)->text(); }

    // Adds the lines to the collection, dresses them with the test library and refills the list.
    void Fill(const QStringList& lines)
    {
        List.Items()->Add(lines);
        // The custom deleter frees the library when Fill leaves, including the early return a
        // failed ASSERT causes.
        std::unique_ptr<TResourceLibrary, void (*)(TResourceLibrary*)> lib(
            LoadResourceLibrary(QStringLiteral("MenuListTest.dll")), FreeResourceLibrary);
        // A fatal failure here returns from Fill only, so Localize and Update are skipped and the
        // test goes on with unlocalised, unlisted items.
        ASSERT_NE(lib, nullptr) << "test localisation library missing";
        List.Items()->Localize(lib.get());
        List.Update();
    }

    TMenuParameter* Item(const char* key) const
    {
        // The lookup goes through the collection's own index, so it also finds items that have no
        // row in the model.
        TMenuParameter* item = List.Items()->Item(List.Items()->IndexOf(QLatin1String(key)));
        EXPECT_NE(item, nullptr) << key;
        return item;
    }
    int Rows() const { return List.Model()->rowCount(); }
    QString Cell(int row, int column) const { return List.Model()->index(row, column).data().toString(); }
    // The result is -1 for items the model does not list, such as L_HIDDEN or CONFIGUSER while not
    // everything is shown.
    int RowOf(const char* key) const { return List.Model()->RowOf(Item(key)); }
    bool Bold(int row) const
    {
        const QVariant font = List.Model()->index(row, 0).data(Qt::FontRole);
        // A row for which the model gives no font counts as not bold.
        return font.isValid() && font.value<QFont>().bold();
    }

    // Panel is declared before List, so List is destroyed first, while the widgets it is linked to
    // still exist.
    QWidget Panel;
    TMenuParameterList List;
};

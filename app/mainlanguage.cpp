// The interface language: every caption of the caption table comes from the loaded language
// library; the language menu switches libraries at run time.
#include "mainunit.h"

#include "menuparameterlist.h" // before the form, whose header needs it
#include "menuparamform.h"
#include "plotpreview.h"
#include "resourcelibrary.h"
#include "toolpropertiesview.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <cerrno>

namespace {
// The texts of the tool view's pages, one after the other from the first page.
constexpr int kToolPageTexts = 2115;
} // namespace

void TMainForm::Caption(QObject* control, int text, int hint)
{
    FCaptions.push_back({control, text, hint});
}

bool TMainForm::ApplyLanguage(int index)
{
    const QString name = TProgramSettings::LanguageLibraryName(index);
    if (name.isEmpty())
        return false;
    TResourceLibrary* library = LoadResourceLibrary(name);
    if (!library) {
        // Name the file and the folders it was looked for in.
        const QString bundle = QFileInfo(name).completeBaseName() + QStringLiteral(".rcc");
        const QString located = TResourceLibrary::Locate(name);
        const QString what = located.isEmpty()
            ? qt_error_string(ENOENT) + QLatin1Char('\n') + bundle + QStringLiteral(" (looked for in ")
                + TResourceLibrary::SearchPath().join(QStringLiteral(", ")) + QLatin1Char(')')
            : QStringLiteral("The language library cannot be read:\n") + located;
        ShowMessage(QMessageBox::Information, what, QMessageBox::Ok);
        return false;
    }
    TResourceLibrary* previous = FLanguageLibrary;
    FLanguageLibrary = library;
    FLanguageIndex = index;
    FreeResourceLibrary(previous);

    // No command may run on half-changed captions.
    setEnabled(false);
    ApplyCaptions();
    setEnabled(true);
    return true;
}

void TMainForm::ApplyCaptions()
{
    // A text the library lacks leaves the caption as it is rather than blank.
    const auto text = [this](int number) { return number > 0 ? LoadText(FLanguageLibrary, number) : QString(); };
    for (const TCaption& c : FCaptions) {
        if (!c.Control)
            continue;
        const QString caption = text(c.Text);
        const QString hint = text(c.Hint);
        if (auto* action = qobject_cast<QAction*>(c.Control)) {
            if (!caption.isEmpty())
                action->setText(caption);
            if (!hint.isEmpty()) {
                action->setToolTip(hint);
                action->setStatusTip(hint);
            }
        } else if (auto* menu = qobject_cast<QMenu*>(c.Control)) {
            if (!caption.isEmpty())
                menu->setTitle(caption);
        } else if (auto* dock = qobject_cast<QDockWidget*>(c.Control)) {
            if (!caption.isEmpty())
                dock->setWindowTitle(caption);
        } else if (auto* widget = qobject_cast<QWidget*>(c.Control)) {
            if (!caption.isEmpty()) {
                if (auto* label = qobject_cast<QLabel*>(widget))
                    label->setText(caption);
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    button->setText(caption);
            }
            if (!hint.isEmpty())
                widget->setToolTip(hint);
        }
    }

    // The tool view's pages (the service page keeps its own caption).
    for (int page = 0; page < TToolPropertiesView::CalibrationPage; ++page) {
        const QString t = text(kToolPageTexts + page);
        if (!t.isEmpty())
            FToolView->Pages()->setTabText(page, t);
    }

    // The navigation tree as designed: the four nodes under the cutter, then "Users" and
    // "Barcode Server" as the last two (the service node keeps its own caption).
    constexpr int DesignedNodes = 7;
    const int n = int(ItemNodes.size());
    if (n >= DesignedNodes) {
        const auto setNode = [&](int index, int number) {
            const QString t = text(number);
            if (!t.isEmpty())
                ItemNodes[index]->setText(0, t);
        };
        for (int i = 1; i <= 4; ++i)
            setNode(i, 2119 + i);
        setNode(n - 2, 2125);
        setNode(n - 1, 2126);
    }
    // The action list: one entry per node after the root.
    const int selected = cbItemList->currentIndex();
    cbItemList->clear();
    for (int i = 1; i < n; ++i)
        cbItemList->addItem(QLatin1Char(' ') + ItemNodes.at(i)->text(0));
    cbItemList->setCurrentIndex(selected < cbItemList->count() ? selected : -1);

    if (FMenuParamForm)
        FMenuParamForm->SetCaptions(FLanguageLibrary);
    if (FQueuePreview)
        FQueuePreview->Retranslate();
    UpdateItemListEntries();
}

void TMainForm::SelectLanguage(int index)
{
    if (!ApplyLanguage(index)) {
        if (index >= 0 && index < int(std::size(mnuLanguage)) && mnuLanguage[index])
            LanguageLoadFailed(index);
        return;
    }
    mnuLanguage[index]->setChecked(true);
    LanguageApplied(index);
}

void TMainForm::mnuLanguageClick(int index)
{
    if (index == FLanguageIndex) {
        mnuLanguage[index]->setChecked(true);
        return;
    }
    if (ApplyLanguage(index)) {
        mnuLanguage[index]->setChecked(true);
        // The menu is there only while the link is closed: the idle text, in the new words.
        FPanels[0]->setText(Text(3011));
        LanguageApplied(index);
        RefreshView();
        return;
    }
    LanguageLoadFailed(index);
}

void TMainForm::LanguageLoadFailed(int index)
{
    // The library stays missing for the rest of the run; the check stays where it was.
    mnuLanguage[index]->setEnabled(false);
    if (FLanguageIndex >= 0)
        mnuLanguage[FLanguageIndex]->setChecked(true);
    else
        mnuLanguage[index]->setChecked(false);
}

/*
 * Supplies the modal implementation of the user-dialog interface, where each call opens a real Qt
 * dialog and waits for it. The base class's defaults return empty names. DialogFilter turns the
 * designed "text|patterns" form into Qt's name-filter form, which every file dialog here uses.
 */
#include "userdialogs.h"

#include "transmitfiledialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>

namespace {

class TModalDialogs : public TUserDialogs {
public:
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
        const QString& text, QMessageBox::StandardButtons buttons) override
    {
        QMessageBox box(icon, caption, text, buttons, parent);
        return QMessageBox::StandardButton(box.exec());
    }

    int Exec(QDialog* dialog) override { return dialog->exec(); }

    QColor PickColor(QWidget* parent, const QColor& initial) override
    {
        // A cancelled colour dialog returns an invalid QColor, so callers must check isValid.
        return QColorDialog::getColor(initial, parent);
    }

    QString OpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, path, DialogFilter(filter));
    }

    QString TransmitFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        const QString& okCaption, const TCutterContext& cutter) override
    {
        TTransmitFileDialog dialog(parent, caption, path, filter, okCaption, cutter);
        // Cancel, or an accept with nothing selected, gives the empty string. Otherwise only the
        // first selected file counts.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }

    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        const QString& defaultSuffix) override
    {
        QFileDialog dialog(parent, caption, path, DialogFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The suffix is appended only when the typed name has none.
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
};

} // namespace

std::unique_ptr<TUserDialogs> TUserDialogs::Modal()
{
    return std::make_unique<TModalDialogs>();
}

QString TUserDialogs::OpenFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

QString TUserDialogs::TransmitFileName(QWidget* parent, const QString& caption, const QString& path,
    const QString& filter, const QString&, const TCutterContext&)
{
    // The base version ignores the OK caption and cutter and falls back to the plain open dialog.
    // An implementation without a preview therefore still works through OpenFileName.
    return OpenFileName(parent, caption, path, filter);
}

QString TUserDialogs::SaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&)
{
    return {};
}

QString TUserDialogs::DialogFilter(const QString& designed)
{
    // Pairs of text and patterns; the dialog reads the patterns from the text's parentheses.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = designed.split(QLatin1Char('|'));
    QStringList filters;
    // Walks the parts in pairs. An odd trailing part without its patterns is dropped, and an empty
    // designed string yields an empty filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        // Patterns already written in the text, as in "Plot files (*.plt)", are stripped so they
        // do not show twice.
        text.remove(trailingPatterns);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Example: "Plot files (*.plt)|*.plt;*.hpgl|All|*.*" becomes "Plot files (*.plt
        // *.hpgl);;All (*.*)".
        filters << text.trimmed() + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

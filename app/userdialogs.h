#pragma once

#include "plotestimate.h"

#include <QColor>
#include <QMessageBox>
#include <QString>

#include <memory>

class QDialog;
class QWidget;

// Everything of the main window that waits for the user: message boxes, modal dialogs and the
// colour picker. The window asks through this one interface so that tests can answer in place
// of a user and nothing ever blocks them.
class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // A message box with the given caption, icon and buttons; the button pressed.
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
        const QString& text, QMessageBox::StandardButtons buttons) = 0;
    // Shows a dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int Exec(QDialog* dialog) = 0;
    // A colour chosen in a colour dialog preset to initial; invalid when cancelled.
    virtual QColor PickColor(QWidget* parent, const QColor& initial) = 0;

    // A file chosen in an open or save dialog (the save dialog asks before replacing a file);
    // empty when cancelled, which is also the answer of dialogs that offer no files. path: the
    // folder, or the proposed file in it; filter: the designed form "text|patterns|...".
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        const QString& defaultSuffix);

    // The Transmit File dialog: a cut file chosen beside a preview of the selected one, drawn
    // for the cutter described. Unless replaced, the plain open dialog's answer.
    virtual QString TransmitFileName(QWidget* parent, const QString& caption, const QString& path,
        const QString& filter, const QString& okCaption, const TCutterContext& cutter);

    // "Menu settings (*.mne)|*.mne|All files (*.*)|*.*" as a file dialog's filter list.
    static QString DialogFilter(const QString& designed);

    // The real thing: QMessageBox, QDialog::exec, QColorDialog, QFileDialog.
    static std::unique_ptr<TUserDialogs> Modal();
};

#pragma once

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

    // The real thing: QMessageBox, QDialog::exec, QColorDialog.
    static std::unique_ptr<TUserDialogs> Modal();
};

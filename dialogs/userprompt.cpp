/*
 * Wraps a modal QMessageBox as a TAskUser.
 */
#include "userprompt.h"

#include <QPointer>
#include <QWidget>

TAskUser MessageBoxAsker(QWidget* parent)
{
    // QPointer makes a destroyed parent read as null, so the box then opens without an owner.
    QPointer<QWidget> owner(parent);
    return [owner](QMessageBox::Icon icon, const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, caption, text, buttons, owner.data());
        return QMessageBox::StandardButton(box.exec());
    };
}

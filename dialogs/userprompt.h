#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// How a service dialog asks the user something: a message box by default, the window's own
// dialogs (which tests answer) when it hands one in. Returns the button pressed.
using TAskUser = std::function<QMessageBox::StandardButton(
    QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons)>;

// A real message box over parent.
TAskUser MessageBoxAsker(QWidget* parent);

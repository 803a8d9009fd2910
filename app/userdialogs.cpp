#include "userdialogs.h"

#include <QColorDialog>
#include <QDialog>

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
        return QColorDialog::getColor(initial, parent);
    }
};

} // namespace

std::unique_ptr<TUserDialogs> TUserDialogs::Modal()
{
    return std::make_unique<TModalDialogs>();
}

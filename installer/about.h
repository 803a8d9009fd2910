#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// Corvel's about box: name, version, copyright and description from its own version block,
// read through the Verlix library loaded for the purpose. Made anew for each showing.
class TAboutDlg : public QDialog {
public:
    // libraryName: the version library by its Windows file name; iconResource: the program's icon.
    explicit TAboutDlg(QWidget* parent = nullptr, const QString& libraryName = QStringLiteral("Verlix.dll"),
        const QString& iconResource = QStringLiteral(":/corvel/corvel.png"));

    // Shows the recorded error in a message box and answers 0 without showing the dialog;
    // otherwise shows the dialog modally.
    int ShowModal();

    bool Ready() const { return FReady; }
    QString ErrorText() const { return FError; }

    // How an error is shown; a message box unless a test puts something else here.
    std::function<void(QWidget* parent, const QString& text)> ShowError;

    QLabel* imgCompany = nullptr;
    QLabel* imgProgram = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QPushButton* OKButton = nullptr;

private:
    void ReadVersion(const QString& libraryName);
    void Fail(const QString& text);

    bool FReady = true;
    QString FError;
};

#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TResourceLibrary;

// The About box: the branding logo, the program's title, file version and copyright, and the
// description and version of the language library in use.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // language: the loaded language library, or nullptr (its labels stay empty).
    explicit TAboutForm(const TResourceLibrary* language, QWidget* parent = nullptr);
    ~TAboutForm() override;

    // Why the logo could not be shown ("CompanyInfo.dll" or its "COMPANYLOGO" bitmap missing);
    // empty when it was.
    QString LogoError() const { return FLogoError; }

    // Shows the box modally; a missing logo is reported instead, as the branding is required.
    static void Execute(const TResourceLibrary* language, QWidget* parent);

private:
    void LoadLogo();
    void ReadVersions(const TResourceLibrary* language);

    TResourceLibrary* FCompanyInfo = nullptr;
    QString FLogoError;

    QLabel* imgLogo = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblLanguage = nullptr;
    QLabel* lblLanguageVersion = nullptr;
    QPushButton* OKButton = nullptr;
};

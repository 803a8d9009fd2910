/*
 * Builds the About dialog in code: a logo label above a grid of program and language-library
 * texts, and an OK button. The constructor loads the branding library, fills the logo from its
 * bitmap resource, and reads the version resources of the running executable and of the language
 * library. The destructor frees the branding library again. Execute builds the dialog but shows
 * only an error box when the logo could not be loaded.
 */
#include "aboutform.h"

#include "resourcelibrary.h"
#include "versioninfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString CompanyInfoLibrary = QStringLiteral("CompanyInfo.dll");
const QString LogoName = QStringLiteral("COMPANYLOGO");

QLabel* Label(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

TVersionInfo ReadVersion(const QString& fileName)
{
    TVersionInfo info;
    // An empty file name, as for a missing language library, leaves the info unparsed instead of
    // reading a file.
    if (!fileName.isEmpty())
        info.Parse(TVersionInfo::ReadBlock(fileName));
    return info;
}

} // namespace

TAboutForm::TAboutForm(const TResourceLibrary* language, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    resize(408, 217);

    imgLogo = Label(this, QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setMinimumHeight(129);
    imgLogo->setAttribute(Qt::WA_TranslucentBackground);
    lblDescription = Label(this, QStringLiteral("lblDescription"));
    lblVersion = Label(this, QStringLiteral("lblVersion"));
    lblCopyright = Label(this, QStringLiteral("lblCopyright"));
    lblLanguage = Label(this, QStringLiteral("lblLanguage"));
    lblLanguageVersion = Label(this, QStringLiteral("lblLanguageVersion"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(lblDescription, 0, 0);
    grid->addWidget(Label(this, QStringLiteral("lblVersionCaption"), QStringLiteral("Version :")), 0, 1);
    grid->addWidget(lblVersion, 0, 2);
    grid->addWidget(lblCopyright, 1, 0, 1, 3);
    grid->addWidget(lblLanguage, 2, 0);
    grid->addWidget(Label(this, QStringLiteral("lblLanguageVersionCaption"), QStringLiteral("Version :")), 2, 1);
    grid->addWidget(lblLanguageVersion, 2, 2);
    grid->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgLogo);
    layout->addLayout(grid);
    layout->addWidget(OKButton, 0, Qt::AlignRight);

    // The library stays loaded for the dialog's lifetime and is freed in the destructor.
    FCompanyInfo = LoadResourceLibrary(CompanyInfoLibrary);
    LoadLogo();
    lblDescription->setText(QGuiApplication::applicationDisplayName());
    ReadVersions(language);
}

TAboutForm::~TAboutForm()
{
    FreeResourceLibrary(FCompanyInfo);
}

void TAboutForm::LoadLogo()
{
    if (!FCompanyInfo) {
        FLogoError = QStringLiteral("The library %1 was not found.").arg(CompanyInfoLibrary);
        return;
    }
    // QImage::fromData takes the format from the bytes; empty or unreadable data gives a null
    // image, which is reported like a missing resource.
    const QImage image = QImage::fromData(FCompanyInfo->BitmapData(LogoName));
    if (image.isNull()) {
        FLogoError = QStringLiteral("Resource %1 not found in %2.").arg(LogoName, CompanyInfoLibrary);
        return;
    }
    imgLogo->setPixmap(QPixmap::fromImage(image));
}

void TAboutForm::ReadVersions(const TResourceLibrary* language)
{
    const TVersionInfo program = ReadVersion(QCoreApplication::applicationFilePath());
    lblVersion->setText(program.Value(QStringLiteral("FileVersion")));
    lblCopyright->setText(program.Value(QStringLiteral("LegalCopyright")));
    const TVersionInfo lang = ReadVersion(language ? language->FileName() : QString());
    lblLanguage->setText(lang.Value(QStringLiteral("FileDescription")));
    lblLanguageVersion->setText(lang.Value(QStringLiteral("FileVersion")));
}

void TAboutForm::Execute(const TResourceLibrary* language, QWidget* parent)
{
    TAboutForm form(language, parent);
    // The dialog is built in full before the logo is checked; with an error only the message box
    // appears, titled with the application's display name.
    if (!form.LogoError().isEmpty()) {
        QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), form.LogoError());
        return;
    }
    form.exec();
}

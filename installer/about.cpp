/*
 * Builds the about dialog and fills it from the program's version block, read through a loaded
 * library and keyed by the executable's file name. The constructor lays out the labels,
 * ReadVersion fills the texts, and the icon is loaded only if that succeeded. Each failure goes
 * through Fail, which clears FReady and keeps the text, so the first error is the one kept.
 * ShowModal then either hands that error to ShowError or centres and runs the dialog.
 */
#include "about.h"

#include "verlixlibrary.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The label is parented to the dialog, which owns and deletes it.
QLabel* Label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TAboutDlg::TAboutDlg(QWidget* parent, const QString& libraryName, const QString& iconResource)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // By default the error appears in a critical message box titled with the application's name.
    ShowError = [](QWidget* owner, const QString& text) {
        QMessageBox::critical(owner, QApplication::applicationName(), text, QMessageBox::Ok);
    };

    imgCompany = Label(this, "imgCompany");
    imgCompany->setPixmap(QPixmap(QStringLiteral(":/corvel/company.png")));
    imgCompany->setAlignment(Qt::AlignCenter);
    imgProgram = Label(this, "imgProgram");
    lblDescription = Label(this, "lblDescription");
    lblVersion = Label(this, "lblVersion");
    lblCopyright = Label(this, "lblCopyright");
    auto* versionCaption = Label(this, "lblVersionCaption");
    versionCaption->setText(QStringLiteral("Version :"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // The description spans the first two columns, and the icon sits in column 2 across all three
    // rows. Column 1 stretches to take any spare width.
    auto* grid = new QGridLayout;
    grid->addWidget(lblDescription, 0, 0, 1, 2);
    grid->addWidget(imgProgram, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(versionCaption, 1, 0);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblCopyright, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgCompany);
    layout->addLayout(grid);
    layout->addWidget(OKButton, 0, Qt::AlignRight);

    ReadVersion(libraryName);
    if (FReady) {
        const QPixmap icon(iconResource);
        if (icon.isNull())
            Fail(QStringLiteral("Could not load Application Icon!"));
        else
            imgProgram->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void TAboutDlg::Fail(const QString& text)
{
    FReady = false;
    FError = text;
}

void TAboutDlg::ReadVersion(const QString& libraryName)
{
    // The reader is deleted and the library unloaded at the end of this function.
    TVerlixLibrary library(libraryName);
    if (!library.IsLoaded()) {
        Fail(QStringLiteral("Could not load Verlix.dll!"));
        return;
    }
    // Every value lookup is keyed by the executable's file name alone, in file-system encoding.
    const QByteArray self = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    auto value = [&](const char* key) {
        const char* text = library.Reader()->GetValue(self.constData(), key);
        // A null answer from the reader becomes an empty text.
        return text ? QString::fromUtf8(text) : QString();
    };
    setWindowTitle(QString::asprintf("About %s", value("ProductName").toUtf8().constData()));
    lblVersion->setText(value("FileVersion"));
    lblCopyright->setText(value("LegalCopyright"));
    lblDescription->setText(value("FileDescription"));
}

int TAboutDlg::ShowModal()
{
    if (!FReady) {
        ShowError(parentWidget(), FError);
        return 0;
    }
    // adjustSize runs first so that rect() is the final size when the dialog is centred on the
    // primary screen's free area. Without a screen, the dialog opens where it already is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    return exec();
}

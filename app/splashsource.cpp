/*
 * Builds a fixed-size, frameless splash window with one centred label. The branding library stays
 * loaded for the window's lifetime, and the label gets its picture only when LoadLogo is called.
 */
#include "splashsource.h"

#include "resourcelibrary.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

TSplash::TSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Splash"));
    setFixedSize(319, 111);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgLogo);
    // May leave FCompanyInfo null. LoadLogo reports that case, not the constructor.
    FCompanyInfo = LoadResourceLibrary(QStringLiteral("CompanyInfo.dll"));
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TSplash::~TSplash()
{
    FreeResourceLibrary(FCompanyInfo);
}

bool TSplash::LoadLogo(QString* error)
{
    if (!FCompanyInfo) {
        *error = QStringLiteral("Resource COMPANYLOGO not found: the branding library CompanyInfo.dll could not be loaded.");
        return false;
    }
    // The bitmap's bytes must be in a format QImage recognises. Otherwise the image is null and
    // loading fails.
    const QImage logo = QImage::fromData(FCompanyInfo->BitmapData(QStringLiteral("COMPANYLOGO")));
    if (logo.isNull()) {
        *error = QStringLiteral("Resource COMPANYLOGO not found.");
        return false;
    }
    imgLogo->setPixmap(QPixmap::fromImage(logo));
    return true;
}

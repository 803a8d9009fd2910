#pragma once

#include <QWidget>

class QLabel;
class TResourceLibrary;

// The splash window shown while the main window is being built: the branding library's
// "COMPANYLOGO" on a borderless, always-on-top window in the middle of the screen. It holds
// the branding library while it lives.
class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(QWidget* parent = nullptr);
    ~TSplash() override;

    // Loads the logo; false (and why) when the branding library or its bitmap is missing.
    // The program cannot start without its branding.
    bool LoadLogo(QString* error);

private:
    TResourceLibrary* FCompanyInfo = nullptr;
    QLabel* imgLogo = nullptr;
};

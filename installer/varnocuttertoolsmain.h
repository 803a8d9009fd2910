#pragma once

#include "report.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TVarnoTools;

// A label that reports clicks (the scripting label shows its instructions when clicked).
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Corvel's window: which hosts were found, the versions to receive the plug-in, the three
// install buttons and the installation report.
class TPluginForm : public QWidget {
    Q_OBJECT
public:
    explicit TPluginForm(TVarnoTools& tools, QWidget* parent = nullptr);

    // A later start of Corvel: the window comes to the front, restored when minimised.
    void BringToFront();
    bool Busy() const { return FBusy; }
    const TReport& Report() const { return FReport; }

    // How message boxes are shown; tests answer in place of a user.
    std::function<void(QMessageBox::Icon icon, const QString& text)> ShowMessage;
    // Opens the about box (made anew each time); tests look at it in place of a user.
    std::function<void()> ShowAbout;

    QTabWidget* nbMain = nullptr;
    QWidget* tsInstall = nullptr;
    QWidget* tsPlugin = nullptr;
    QWidget* tsReport = nullptr;
    QGroupBox* gbPlugin = nullptr;
    QPushButton* btnPluginDetails = nullptr;
    QPushButton* btnPluginInstall = nullptr;
    QGroupBox* gbOrvanta = nullptr;
    QPushButton* btnOrvantaInstall = nullptr;
    QGroupBox* gbInformation = nullptr;
    QLabel* lblLumoraState = nullptr;
    TClickLabel* lblVBA = nullptr;
    QLabel* lblNote = nullptr;
    QGroupBox* gbIllustrator = nullptr;
    QCheckBox* cbAICS = nullptr;
    QCheckBox* cbAICS2 = nullptr;
    QCheckBox* cbAICS3 = nullptr;
    QGroupBox* gbCorel = nullptr;
    QCheckBox* cbCorel10 = nullptr;
    QCheckBox* cbCorel11 = nullptr;
    QCheckBox* cbCorel12 = nullptr;
    QCheckBox* cbCorelX3 = nullptr;
    QPlainTextEdit* memReport = nullptr;
    QPushButton* btnFullInstall = nullptr;
    QAction* actAbout = nullptr;

signals:
    // An install run has ended.
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateInstallPage();
    QWidget* CreatePluginPage();
    void DetectHosts();
    void StartRun(bool plugins, bool orvanta);
    void Run(bool plugins, bool orvanta);
    void btnPluginDetailsClick();
    void lblVBAClick();
    void OpenAbout();

    TVarnoTools& FTools;
    TReport FReport;
    bool FBusy = false;
    bool FCentred = false;
};

#include "mainunit.h"
#include "messagepump.h"
#include "singleinstance.h"
#include "splashsource.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

void ShowFatal(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Orvanta"), text);
}

int Run(QApplication& app)
{
    const QStringList params = app.arguments().mid(1);
    // From the start: a session that ends before the window is up must not lose it either.
    TTerminationSignals termination;
    bool terminated = false;
    termination.OnSignal = [&terminated](int) { terminated = true; };

    // A later start hands its command line to the running instance and ends.
    TSingleInstance instance(QStringLiteral("Orvanta"));
    if (!instance.TryBecomeFirst()) {
        instance.HandOff(params);
        return 0;
    }

    QPointer<TSplash> splash = new TSplash;
    QString error;
    if (!splash->LoadLogo(&error)) {
        delete splash.data();
        ShowFatal(error);
        return 1;
    }
    splash->show();
    MessagePump::ProcessMessages();

    TMainForm form(&instance, params);
    form.SetSplash(splash); // freed when the window is first activated
    form.show();
    form.activateWindow();
    // The end of a session is a close, with everything a close stores.
    termination.OnSignal = [&form](int) { form.CloseOnSignal(); };
    if (terminated)
        QTimer::singleShot(0, &form, [&form] { form.CloseOnSignal(); });

    // For start-up checks: quit on its own after the given milliseconds.
    const int quitAfter = qEnvironmentVariableIntValue("ORVANTA_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    app.exec();
    delete splash.data(); // still there only when the window never became active
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    // The installed desktop entry: the desktop shows its name and icon for the window.
    QApplication::setDesktopFileName(QStringLiteral("com.varno.Orvanta"));
    try {
        return Run(app);
    } catch (const std::exception& e) {
        ShowFatal(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}

#include "mainunit.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    TMainForm form;
    form.show();
    // For start-up checks: quit on its own after the given milliseconds.
    const int quitAfter = qEnvironmentVariableIntValue("ORVANTA_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    return app.exec();
}

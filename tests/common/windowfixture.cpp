/*
 * TAnsweringDialogs stands in for the user: each dialog call is recorded in its lists and answered
 * from fields that a test sets beforehand. TWindowFixture prepares the environment, writes
 * settings through Store before a window starts, and builds windows with Make, which installs a
 * fresh TAnsweringDialogs and routes error reports to errors or to the dialog messages.
 * TCutterWindowFixture adds the data folders and a virtual cutter whose line and speed are stored
 * as the window's serial port.
 */
#include "windowfixture.h"

#include "mainunit.h"
#include "messagepump.h"
#include "settingsstore.h"
#include "varnocutter.h"

#include <QDialog>

QMessageBox::StandardButton TAnsweringDialogs::Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
    const QString& text, QMessageBox::StandardButtons buttons)
{
    Boxes.push_back({icon, caption, text, buttons});
    Messages << text;
    // For example, a Yes|No box with QuestionAnswer set to No returns No, while an Ok box returns
    // Answer whatever QuestionAnswer holds.
    if (QuestionAnswer && buttons.testFlag(QMessageBox::Yes))
        return *QuestionAnswer;
    return Answer;
}

int TAnsweringDialogs::Exec(QDialog* dialog)
{
    Executed << dialog->objectName();
    ExecutedClasses << QString::fromLatin1(dialog->metaObject()->className());
    // OnExec takes precedence over Play, and with neither set the dialog is rejected without being
    // shown.
    if (OnExec)
        return OnExec(dialog);
    if (!Play)
        return QDialog::Rejected;
    Play(dialog);
    // After Play the dialog's own result is returned, for example Accepted when Play called
    // accept() on it.
    return dialog->result();
}

QColor TAnsweringDialogs::PickColor(QWidget*, const QColor& initial)
{
    Presets << initial;
    // Every call gets the same Chosen colour; an invalid colour stands for a cancelled dialog.
    return Chosen;
}

QString TAnsweringDialogs::OpenFileName(QWidget*, const QString& caption, const QString& path, const QString& filter)
{
    Asked.push_back({caption, path, filter});
    return OpenAnswer;
}

QString TAnsweringDialogs::SaveFileName(QWidget*, const QString& caption, const QString& path, const QString& filter,
    const QString&)
{
    Asked.push_back({caption, path, filter});
    return SaveAnswer;
}

QString TAnsweringDialogs::AskedText() const
{
    QStringList lines;
    for (const TFileQuestion& q : Asked)
        lines << q.Text();
    return lines.join('\n');
}

void TWindowFixture::SetUp()
{
    qputenv("ORVANTA_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qunsetenv("ORVANTA_DEFAULT_PORT");
}

void TWindowFixture::TearDown()
{
    qunsetenv("ORVANTA_RUNTIME_DIR");
}

bool TWindowFixture::Store(const QString& section, const QString& name, const QVariant& value)
{
    TSettingsStore store(TProgramSettings::BuiltInKey());
    // The value's type picks the writer, so bools and ints are stored as such; any other type is
    // written in its string form.
    if (value.typeId() == QMetaType::Bool)
        store.WriteBool(section, name, value.toBool());
    else if (value.typeId() == QMetaType::Int)
        store.WriteInteger(section, name, value.toInt());
    else
        store.WriteString(section, name, value.toString());
    return store.Flush();
}

bool TWindowFixture::Store(const QString& name, const QVariant& value)
{
    return Store(QStringLiteral("Main"), name, value);
}

void TWindowFixture::StoreDataFolders()
{
    // Both folders get a trailing slash.
    Store("Path", data.path() + "/");
    Store("MenuPath", data.path() + "/");
}

std::unique_ptr<TMainForm> TWindowFixture::Make(const QStringList& params, TErrorSink sink)
{
    auto form = std::make_unique<TMainForm>(nullptr, params);
    auto fake = std::make_unique<TAnsweringDialogs>();
    // dialogs does not own the object: the form does, so the pointer is valid only while that form
    // lives, and each Make replaces it.
    dialogs = fake.get();
    form->SetDialogs(std::move(fake));
    if (sink == TErrorSink::Errors)
        form->OnShowError = [this](const QString& text) { errors << text; };
    else
        form->OnShowError = [this](const QString& text) { dialogs->Messages << text; };
    return form;
}

bool TWindowFixture::ShowSettled(TMainForm* form, int deadlineMs)
{
    form->show();
    form->activateWindow();
    // Events are pumped until the form stops being Busy or the deadline passes; the result tells
    // which happened.
    return MessagePump::PumpUntil([form] { return !form->Busy(); }, deadlineMs);
}

void TCutterWindowFixture::SetUp()
{
    TWindowFixture::SetUp();
    StoreDataFolders();
}

void TCutterWindowFixture::StartCutter(const QString& profile)
{
    ASSERT_TRUE(sim.Start(profile)) << sim.ErrorString().toStdString();
    // Stored before any window is made, so the window opens the virtual cutter's line at the
    // cutter's own speed.
    Store("ComPort1", "Port", sim.SlavePath());
    Store("ComPort1", "BaudRate", sim.Speed());
}

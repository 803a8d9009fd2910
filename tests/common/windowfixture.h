#pragma once

#include "testsupport.h"
#include "userdialogs.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TMainForm;

// Answers the main window's boxes and dialogs in place of the user and remembers what was
// asked, so that nothing ever waits for a real user.
class TAnsweringDialogs : public TUserDialogs {
public:
    struct TMessage {
        QMessageBox::Icon Icon;
        QString Caption;
        QString Text;
        QMessageBox::StandardButtons Buttons;
    };
    struct TFileQuestion {
        QString Caption;
        QString Path;
        QString Filter;
        // "caption|path|filter"
        QString Text() const { return Caption + '|' + Path + '|' + Filter; }
    };

    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
        const QString& text, QMessageBox::StandardButtons buttons) override;
    int Exec(QDialog* dialog) override;
    QColor PickColor(QWidget* parent, const QColor& initial) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        const QString& defaultSuffix) override;

    // The file questions one a line, for a failure's message.
    QString AskedText() const;

    // Each box in full, and the texts alone (which also collect the window's errors where a
    // test routes them here).
    QList<TMessage> Boxes;
    QStringList Messages;
    // The button pressed. A box offering Yes gets QuestionAnswer instead where one is set.
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    std::optional<QMessageBox::StandardButton> QuestionAnswer;

    // The dialogs run, by object name and by class name.
    QStringList Executed;
    QStringList ExecutedClasses;
    // Plays the user inside a dialog and gives the result to return; Play leaves the result
    // to the dialog. With neither, every dialog is rejected.
    std::function<int(QDialog*)> OnExec;
    std::function<void(QDialog*)> Play;

    // The colour each colour dialog started at, and the one chosen (invalid: cancelled).
    QList<QColor> Presets;
    QColor Chosen;

    QList<TFileQuestion> Asked;
    QString OpenAnswer;
    QString SaveAnswer;
};

// A main window under test with runtime and data folders and a settings store of its own,
// its dialogs answered by TAnsweringDialogs and its error reports collected.
class TWindowFixture : public ::testing::Test {
protected:
    // Where the window's error reports go: errors, or dialogs->Messages among the boxes.
    enum class TErrorSink { Errors, Messages };

    void SetUp() override;
    void TearDown() override;

    // A value stored under the program's settings key before the window starts; false when
    // the store could not be written.
    bool Store(const QString& section, const QString& name, const QVariant& value);
    bool Store(const QString& name, const QVariant& value);
    // The program's data and menu folders, both in data.
    void StoreDataFolders();

    // A window with the answering dialogs, not yet shown.
    std::unique_ptr<TMainForm> Make(const QStringList& params = {}, TErrorSink sink = TErrorSink::Errors);
    // Shows and activates the window; whether its start-up work ended within deadlineMs.
    static bool ShowSettled(TMainForm* form, int deadlineMs);

    TempConfig config;
    QTemporaryDir runtime;
    QTemporaryDir data;
    TAnsweringDialogs* dialogs = nullptr;
    QStringList errors;
};

// The same with the program's data and menu folders in data, and the virtual cutter on the
// window's serial port.
class TCutterWindowFixture : public TWindowFixture {
protected:
    void SetUp() override;
    // Starts the virtual cutter with a profile and stores its line as the window's port.
    void StartCutter(const QString& profile = TCutterProfile::DefaultName());

    TVirtualCutter sim;
};

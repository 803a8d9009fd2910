#pragma once

#include "cutterdialog.h"

#include <QPointer>
#include <QStringList>

class QListWidget;
class QPushButton;
class TVarnoCutter;

// "Machine Types": a service dialog that switches the cutter to another model setting of the
// same firmware. Lists the models the cutter offers ("QUERY ALL."), marks the current one, and
// on OK (or a double click) sends "QUERY " and the chosen name.
//
// Use: create, SetCutter, exec. Every step opens and closes the link itself.
class TMachineTypesDlg : public TCutterDialog {
    Q_OBJECT
public:
    explicit TMachineTypesDlg(QWidget* parent = nullptr);

    void SetCutter(TVarnoCutter* cutter) { FCutter = cutter; }
    void SetCancelCaption(const QString& caption);

    // The model names of a "QUERY ALL." reply: one per line up to the prompt; of exactly two,
    // a second longer than 18 characters is no model name and is dropped. Lines that could not
    // be sent back as a name (empty, control characters, "." or ">") are left out; lines counts
    // every line read.
    static QStringList ParseModelList(const QByteArray& reply, int* lines = nullptr);

    QStringList Models() const;
    bool Loaded() const { return FLoaded; }
    void OKBtnClick();
    void lbMachineTypesDblClick();

signals:
    void ListLoaded(bool loaded);

protected:
    void FirstShown() override { FormShow(); }
    void Closing() override;

private:
    void FormShow();
    bool LoadModelList();
    bool SelectModel();
    void Choose();
    void SetProgress(int position);
    void AddProgress(int step);

    TVarnoCutter* FCutter = nullptr;
    bool FLoaded = false;

    QListWidget* lbMachineTypes = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

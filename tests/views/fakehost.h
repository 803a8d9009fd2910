/*
 * Stands in for the view host in view tests. Each query a view makes returns a public field the
 * test sets beforehand, such as Abort, Service, Language, Metric, Thousands, Data or Working_.
 * Each report a view makes is recorded in a field the test reads afterwards: Status, Busy,
 * ProgressValue, MaxProgress, ShownName or ShownPicture. The cutter is passed in at construction
 * and kept only as a pointer. BeginWork and EndWork share the one Working_ flag, so a second
 * BeginWork before EndWork is refused.
 */
#pragma once

#include "menuparameters.h"
#include "varnocutter.h"
#include "varnoinfo.h"
#include "viewhost.h"

#include <QImage>
#include <QStringList>

// A host as small as the views need: the connection of a test, its own items and texts.
class FakeHost : public TViewHost {
public:
    explicit FakeHost(TVarnoCutter* cutter)
        : FCutter(cutter)
    {
    }

    TVarnoCutter* Cutter() const override { return FCutter; }
    // Items and Info are mutable so these const accessors can hand out writable pointers, through
    // which a view fills them during a load.
    TMenuParameters* CutterItems() const override { return &Items; }
    TVarnoInfo* VarnoInfo() const override { return &Info; }
    // A text is "#" followed by its number, so a test can tell which text a view asked for: number
    // 3002 gives "#3002".
    QString Text(int number) const override { return QStringLiteral("#%1").arg(number); }
    void SetStatusText(const QString& text) override { Status << text; }
    int Progress() const override { return ProgressValue; }
    void SetProgress(int percent) override
    {
        ProgressValue = percent;
        // MaxProgress keeps the highest percent ever set, so a test still sees how far a run got
        // after a later, lower value.
        MaxProgress = qMax(MaxProgress, percent);
    }
    void SetBusy(bool busy) override { Busy << busy; }
    bool AbortRequested() const override { return Abort; }
    bool ServiceView() const override { return Service; }
    bool AutoDetectChoice() const override { return false; }
    TMenuLanguage MenuLanguage() const override { return Language; }
    bool MetricUnits() const override { return Metric; }
    bool ShowThousands() const override { return Thousands; }
    QString SettingsKey() const override { return QStringLiteral("\\Software\\Varno\\ViewsTest\\"); }
    QString DataFolder() const override { return Data; }
    void ShowCutter(const QString& displayName, const QImage& picture) override
    {
        ShownName = displayName;
        ShownPicture = picture;
    }
    bool BeginWork() override
    {
        if (Working_)
            return false;
        Working_ = true;
        return true;
    }
    void EndWork() override { Working_ = false; }
    bool Working() const override { return Working_; }

    mutable TMenuParameters Items;
    mutable TVarnoInfo Info;
    QStringList Status;
    QList<bool> Busy;
    int ProgressValue = 0;
    int MaxProgress = 0;
    bool Abort = false;
    bool Service = false;
    TMenuLanguage Language = mlEnglish;
    bool Metric = true;
    bool Thousands = false;
    QString Data;
    QString ShownName;
    QImage ShownPicture;
    bool Working_ = false;

private:
    TVarnoCutter* FCutter;
};

#pragma once

#include "menutypes.h"

#include <QString>

class QImage;
class TMenuParameters;
class TVarnoCutter;
class TVarnoInfo;

// What the views of the main window work with: the one connection, the window's own item
// collection, its texts, status bar and options. The main window is the host; tests may bring
// their own.
class TViewHost {
public:
    virtual ~TViewHost() = default;

    virtual TVarnoCutter* Cutter() const = 0;
    virtual TMenuParameters* CutterItems() const = 0;
    virtual TVarnoInfo* VarnoInfo() const = 0;
    // A text of the loaded language library; empty when missing.
    virtual QString Text(int number) const = 0;
    // Status panel 1: the step under way.
    virtual void SetStatusText(const QString& text) = 0;
    virtual int Progress() const = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetBusy(bool busy) = 0;
    // Stop was pressed since the link last opened.
    virtual bool AbortRequested() const = 0;
    // Shift held now or when the window was created.
    virtual bool ServiceView() const = 0;
    // The choice of the "Autodetect baudrate" menu item.
    virtual bool AutoDetectChoice() const = 0;
    virtual TMenuLanguage MenuLanguage() const = 0;
    virtual bool MetricUnits() const = 0;
    virtual bool ShowThousands() const = 0;
    virtual QString SettingsKey() const = 0;
    // The data folder ("Path"), which holds the "Cutters" pictures.
    virtual QString DataFolder() const = 0;
    // Exchanges started by the user never overlap: while one runs (its waits let events in),
    // another is refused. BeginWork is false when one is running already.
    virtual bool BeginWork() = 0;
    virtual void EndWork() = 0;
    virtual bool Working() const = 0;
    // The model the cutter reported (blanks in place of "_") and its picture (null: keep the
    // old one).
    virtual void ShowCutter(const QString& displayName, const QImage& picture) = 0;
};

// Holds the host's work token for a scope; false when another exchange is running.
class TViewWork {
public:
    explicit TViewWork(TViewHost& host)
        : FHost(host)
        , FHeld(host.BeginWork())
    {
    }
    ~TViewWork()
    {
        if (FHeld)
            FHost.EndWork();
    }
    TViewWork(const TViewWork&) = delete;
    TViewWork& operator=(const TViewWork&) = delete;
    explicit operator bool() const { return FHeld; }

private:
    TViewHost& FHost;
    bool FHeld;
};

#pragma once

#include "menutypes.h"

#include <QString>
#include <QStringList>

class TMenuParameters;

// One menu item of the cutter: parsed from its description line
// (NAME " : " TYPE "{" SPEC "} = " VALUE), edited through SetValue, dressed by localisation.
class TMenuParameter {
public:
    TMenuParameter() = default;
    explicit TMenuParameter(const QString& description, const QStringList* itemKeys = nullptr);
    virtual ~TMenuParameter() = default;
    TMenuParameter(const TMenuParameter&) = delete;
    TMenuParameter& operator=(const TMenuParameter&) = delete;

    // Fills the item from one description line; true when it is of a known kind. A line shorter
    // than 5 characters after removing the prompt leaves the item untouched.
    bool ParseDescription(const QString& description, const QStringList* itemKeys = nullptr);

    // Writes Value clamped to the range and tracks the change against the stored value.
    void SetValue(int value);
    // Only false counts: accepts the current value as the stored one.
    void SetModified(bool modified);
    void RevertValue();
    // Recomputes Text from Value, the owner's units and separator setting.
    void UpdateText();
    // The plot text of the item's test pattern from the item key library; empty when missing.
    QString GetTestPattern() const;

    const QString& Parameter() const { return FParameter; }
    const QString& NativeParam() const { return FNativeParam; }
    const QStringList& Options() const { return FOptions; }
    const QStringList& NativeOptions() const { return FNativeOptions; }
    const QString& Hint() const { return FHint; }
    const QString& Units() const { return FUnits; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    TMenuParameters* Owner() const { return FOwner; }
    int Minimum() const { return FMinimum; }
    int Maximum() const { return FMaximum; }
    int Value() const { return FValue; }
    int Decimals() const { return FDecimals; }
    int Multiplier() const { return FMultiplier; }
    int Increment() const { return FIncrement; }
    bool Visible() const { return FVisible; }
    bool Modified() const { return FModified; }
    int TestPattern() const { return FTestPattern; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked) { FChecked = checked; }
    int ImageIndex() const { return FImageIndex; }
    const QString& Text() const { return FText; }
    TEncapMode Mode() const { return FMode; }
    int StoredValue() const { return FStoredValue; }

    // The entry of Options (or NativeOptions) at Value; empty when Value is outside the list.
    QString OptionAtValue() const;
    QString NativeOptionAtValue() const;

private:
    friend class TMenuParameters;

    void ParseBody(QString s);
    bool OwnerAutoCheck() const;

    QString FParameter;
    QString FNativeParam;
    QStringList FOptions;
    QStringList FNativeOptions;
    QString FHint;
    QString FUnits;
    int FTag = 0;
    TMenuParameters* FOwner = nullptr;
    int FMinimum = 0;
    int FMaximum = 0;
    int FValue = 0;
    int FDecimals = 0;
    int FMultiplier = 1;
    int FIncrement = 1;
    bool FVisible = true;
    bool FModified = false;
    int FTestPattern = 0;
    bool FChecked = false;
    int FImageIndex = 0;
    QString FText;
    TEncapMode FMode = emInvalid;
    int FStoredValue = 0;
};

/*
 * Turns one line of the cutter's menu description into an item and tracks its edits.
 * ParseDescription reads the name, and ParseBody reads the kind, range, options and value.
 * SetValue and SetModified compare edits against the stored value. UpdateText renders the value
 * using the owning list's units and separator settings. Without an owner, texts use non-English
 * units and no separator, and auto-checking is off.
 */
#include "menuparameter.h"

#include "commatext.h"
#include "menuparameters.h"
#include "menutextformat.h"
#include "resourcelibrary.h"

#include <memory>

namespace {

// Trims characters up to and including the blank at both ends, control characters too.
QString TrimAll(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Integer of a text, 0 when it is not one.
int IntOrZero(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The text after the first "=", trimmed; the whole text when there is none.
QString ValueText(const QString& s)
{
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    return TrimAll(eq < 0 ? s : s.mid(eq + 1));
}

// Text before the first occurrence of a marker; empty when it does not occur.
QString Before(const QString& s, QLatin1StringView marker)
{
    const qsizetype i = s.indexOf(marker);
    return i < 0 ? QString() : s.left(i);
}

// Reads MIN..MAX and leaves the text after "..".
void ReadRange(QString& s, int& minimum, int& maximum)
{
    // With "1..800} = 400" the minimum becomes 1, the text is cut to "800} = 400" and the maximum
    // becomes 800.
    const qsizetype dots = s.indexOf(QLatin1String(".."));
    minimum = IntOrZero(dots < 0 ? QString() : s.left(dots));
    s.remove(0, dots + 2);
    maximum = IntOrZero(Before(s, QLatin1String("}")));
}

qsizetype IndexOfNoCase(const QStringList& list, const QString& s)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Frees the library through FreeResourceLibrary whenever the owning pointer leaves scope, early
// returns included.
struct LibraryDeleter {
    void operator()(TResourceLibrary* l) const { FreeResourceLibrary(l); }
};

} // namespace

TMenuParameter::TMenuParameter(const QString& description, const QStringList* itemKeys)
{
    ParseDescription(description, itemKeys);
}

bool TMenuParameter::ParseDescription(const QString& description, const QStringList* itemKeys)
{
    QString s = TrimAll(description);
    s.remove(QLatin1Char('>'));
    s = TrimAll(s);
    if (s.size() < 5)
        return false;

    // For "SPEED : numeric{1..800} = 400" the name is SPEED, and removing 5+3 characters leaves
    // "numeric{1..800} = 400" for ParseBody.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString name = blank < 0 ? QString() : s.left(blank);
    FParameter = name;
    FNativeParam = name;
    // NAME, the blank and " :" (or whatever two characters stand there).
    s.remove(0, name.size() + 3);
    FOptions.clear();
    FNativeOptions.clear();
    // Without a key the item could be neither asked for nor set (it would go out as "SET =v.").
    if (name.isEmpty())
        FMode = emInvalid;
    else
        ParseBody(s);

    if (itemKeys) {
        // The image index is the key's position in itemKeys, else the position of UNKNOWN, else 0.
        // Invalid items always look for UNKNOWN.
        const QString& key = FMode == emInvalid ? QStringLiteral("UNKNOWN") : FNativeParam;
        qsizetype index = itemKeys->indexOf(key);
        if (index < 0)
            index = itemKeys->indexOf(QStringLiteral("UNKNOWN"));
        FImageIndex = index < 0 ? 0 : int(index);
    } else {
        FImageIndex = 0;
    }
    return FMode != emInvalid;
}

void TMenuParameter::ParseBody(QString s)
{
    const qsizetype brace = s.indexOf(QLatin1Char('{'));
    // The kind is compared in lower case. Without a brace the kind is empty and the item becomes
    // invalid.
    const QString type = (brace < 0 ? QString() : s.left(brace)).toLower();
    s.remove(0, brace + 1);

    if (type == QLatin1String("numeric")) {
        FMode = emNumeric;
        ReadRange(s, FMinimum, FMaximum);
        FValue = IntOrZero(ValueText(s));
        // The stored value keeps the number as read; only FValue is forced into the range.
        FStoredValue = FValue;
        if (FValue < FMinimum)
            FValue = FMinimum;
        if (FValue > FMaximum)
            FValue = FMaximum;
    } else if (type == QLatin1String("enumtext")) {
        FMode = emEnumText;
        FOptions = TCommaText::Split(Before(s, QLatin1String("}")));
        FNativeOptions = FOptions;
        FMinimum = 0;
        FMaximum = int(FOptions.size()) - 1;
        // Whole entries are compared without regard to case. A value not among the options gives
        // -1, which the clamp turns into 0 when at least one option exists.
        FValue = int(IndexOfNoCase(FOptions, ValueText(s)));
        FStoredValue = FValue;
        if (FValue < FMinimum)
            FValue = FMinimum;
        if (FValue > FMaximum)
            FValue = FMaximum;
    } else if (type == QLatin1String("string")) {
        FMode = emString;
        // The number in braces is appended first and the text is inserted before it. So
        // "string{20} = hello" gives Options [hello, 20] and a Maximum of 20.
        FOptions.append(Before(s, QLatin1String("}")));
        FOptions.insert(0, ValueText(s));
        FNativeOptions = FOptions;
        FMinimum = 0;
        FMaximum = IntOrZero(FOptions.at(1));
        FValue = 0;
        FStoredValue = 0;
    } else if (type == QLatin1String("array")) {
        FMode = emArray;
        ReadRange(s, FMinimum, FMaximum);
        FOptions = TCommaText::Split(ValueText(s));
        FNativeOptions = FOptions;
        FValue = 0;
        FStoredValue = 0;
    } else {
        FMode = emInvalid;
    }
}

bool TMenuParameter::OwnerAutoCheck() const
{
    return FOwner && FOwner->AutoCheck();
}

void TMenuParameter::SetValue(int value)
{
    if (value == FValue)
        return;
    FValue = value;
    // The maximum is applied before the minimum, so the minimum wins for an inverted range.
    if (FValue > FMaximum)
        FValue = FMaximum;
    if (FValue < FMinimum)
        FValue = FMinimum;
    // Modified means differing from the stored value. With the owner's AutoCheck on, Checked
    // follows Modified.
    FModified = FValue != FStoredValue;
    if (OwnerAutoCheck())
        FChecked = FModified;
}

void TMenuParameter::SetModified(bool modified)
{
    if (modified)
        return;
    FModified = false;
    // Non-array items take the current value as stored; array items take their elements back from
    // NativeOptions.
    if (FMode == emArray)
        FOptions = FNativeOptions;
    else
        FStoredValue = FValue;
    if (OwnerAutoCheck())
        FChecked = false;
}

void TMenuParameter::RevertValue()
{
    FValue = FStoredValue;
    SetModified(false);
}

QString TMenuParameter::OptionAtValue() const
{
    return FValue >= 0 && FValue < FOptions.size() ? FOptions.at(FValue) : QString();
}

QString TMenuParameter::NativeOptionAtValue() const
{
    return FValue >= 0 && FValue < FNativeOptions.size() ? FNativeOptions.at(FValue) : QString();
}

void TMenuParameter::UpdateText()
{
    const bool thousands = FOwner && FOwner->ShowThousandSeparator();
    const bool english = FOwner && FOwner->MenuUnits() == muEnglish;
    const TMenuTextFormat fmt(thousands);
    // The product is formed in 64 bits, so Value times Multiplier cannot overflow int.
    const qint64 scaled = qint64(FValue) * FMultiplier;
    const double s = FDecimals > 0 ? fmt.Scale(scaled, FDecimals) : double(scaled);

    if (FMode == emNumeric) {
        // For area in English units, the scaled value is multiplied by the fixed factor and shown
        // in sqft. For speed in English units, Value is divided by 25 with integer division, so
        // 400 gives 16 ips and Multiplier is ignored.
        if (FTestPattern == tpArea) {
            FText = english ? fmt.Number(s * 10.76426264800861, FDecimals) + QStringLiteral(" sqft")
                            : fmt.Number(s, FDecimals) + QLatin1Char(' ') + FUnits;
        } else if (FTestPattern == tpSpeed) {
            FText = english ? fmt.Number(FValue / 25, FDecimals) + QStringLiteral(" ips")
                            : fmt.Number(FValue, FDecimals) + QLatin1Char(' ') + FUnits;
        } else {
            FText = fmt.Number(s, FDecimals > 0 ? FDecimals : 0) + QLatin1Char(' ') + FUnits;
        }
        return;
    }
    const QString entry = OptionAtValue();
    if (FTestPattern == tpSpeed) {
        if (!english) {
            FText = entry + QStringLiteral(" mm/s");
        } else {
            bool ok = false;
            const int n = entry.trimmed().toInt(&ok);
            // An option that is not a number, or is 0, stays as it is; "400" becomes "16 ips".
            FText = (!ok || n == 0) ? entry : QString::number(n / 25) + QStringLiteral(" ips");
        }
        return;
    }
    FText = entry;
    // Underscores become blanks, so TANGENTIAL_KNIFE shows as TANGENTIAL KNIFE.
    FText.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString TMenuParameter::GetTestPattern() const
{
    std::unique_ptr<TResourceLibrary, LibraryDeleter> lib(LoadResourceLibrary(kMenuItemKeysLibrary));
    if (!lib)
        return {};
    // The record is cut at its first NUL byte and read as Latin-1.
    const QByteArray data = lib->Raw(rtTestPattern, FTestPattern);
    const qsizetype zero = data.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? data : data.left(zero));
}

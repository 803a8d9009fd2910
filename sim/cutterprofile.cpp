/*
 * Turns a JSON profile into a TCutterProfile, checking each field's type and range so that a bad
 * file fails with one message that names the field by its path. Load finds the file, either by its
 * path or by a name looked up in SearchFolders, caps its size and hands the bytes to LoadFromJson.
 * LoadFromJson resets the profile and runs the readers in a fixed order: identity, line,
 * configurations, media, reports, memory, user menu, system menu. The order matters: items check
 * memoryWord against the memory image already read, and they size their values lists by
 * UserConfigurations. TFields carries one shared error string through nested objects, and
 * TSimItem::Accept gives each initial item value its canonical wire form.
 */
#include "cutterprofile.h"

#include "installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace {

// After trimming, accepts only an optional sign followed by ASCII digits, so "12abc", "1.5", "+"
// and "" all fail and only plain decimal text reaches toLongLong. A number too large even for
// qlonglong makes toLongLong fail, and the function returns false. Any other number is pinned into
// int: "9999999999" gives INT_MAX, which Accept then clamps to the item's range.
bool ParseInt(const QByteArray& text, int* out)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    if (t[0] == '-' || t[0] == '+')
        i = 1;
    // A lone sign has no digits after it.
    if (i >= t.size())
        return false;
    for (int j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9')
            return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return false;
    // Out-of-range numbers are clamped by the caller; keep them inside int.
    *out = int(qBound(qlonglong(INT_MIN), v, qlonglong(INT_MAX)));
    return true;
}

// Limits of what a profile may describe: generous for any real cutter, small enough that a
// mistyped number cannot make the cutter allocate without bound.
constexpr int kMaxConfigurations = 99;   // CONFIGUSER and the two-digit name items
constexpr int kMaxMediaSize = 10000000;  // 1 km in 0.1 mm
constexpr int kMaxReading = 65535;       // sensor readings and NT report numbers
constexpr int kMaxText = 64;             // model, firmware, barcode, model list entries
constexpr int kMaxModels = 64;
constexpr int kMaxItems = 1000;          // per menu
constexpr int kMaxKey = 32;
constexpr int kMaxOptions = 64;
constexpr int kMaxStringLength = 255;
constexpr int kMaxArrayElements = 64;
// Also bounds memoryWord: ReadItem allows indices from -1 up to kMaxMemoryWords - 1.
constexpr int kMaxMemoryWords = 65536;
constexpr qint64 kMaxProfileFile = 4 * 1024 * 1024;

// Checks UTF-16 code units, so any non-ASCII character fails; this is what lets TextValue convert
// with toLatin1 without loss.
bool IsPrintable(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Reads the fields of one JSON object, each checked for its type and range. The first fault
// becomes the message and names the field by its path ("media.length", "userMenu[3].range").
class TFields {
public:
    // error belongs to the caller and is shared by every nested TFields built from Error(), so the
    // first Fail anywhere sets the one message that LoadFromJson returns.
    TFields(const QJsonObject& o, const QString& path, QString* error) : FObject(o), FPath(path), FError(error) {}

    // An empty path is the document root, so top-level fields appear bare ("baudRate") and nested
    // ones carry their parent's path ("media.length").
    QString Name(const QString& key) const { return FPath.isEmpty() ? key : FPath + QLatin1Char('.') + key; }
    bool Has(const QString& key) const { return FObject.contains(key); }
    QJsonValue Value(const QString& key) const { return FObject.value(key); }
    QString* Error() const { return FError; }

    // Always returns false, so a caller can write return Fail(...).
    bool Fail(const QString& field, const QString& what) const
    {
        *FError = field + QStringLiteral(": ") + what;
        return false;
    }

    // out takes the fallback first, so an absent key succeeds with the fallback; a present key
    // must pass IntValue.
    bool Int(const QString& key, int min, int max, int fallback, int* out) const
    {
        *out = fallback;
        return !Has(key) || IntValue(Name(key), Value(key), min, max, out);
    }

    bool IntValue(const QString& field, const QJsonValue& v, int min, int max, int* out) const
    {
        // JSON numbers are doubles: 3.0 passes, 3.5 fails, and the text "3" fails on isDouble. The
        // range is checked on the double before the int cast, so 1e20 is refused instead of being
        // converted out of range.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()))
            return Fail(field, QStringLiteral("must be a whole number"));
        const double d = v.toDouble();
        if (d < min || d > max)
            return Fail(field, QStringLiteral("%1 is out of range (%2 to %3)").arg(QString::number(d, 'g', 17)).arg(min).arg(max));
        *out = int(d);
        return true;
    }

    bool Bool(const QString& key, bool fallback, bool* out) const
    {
        *out = fallback;
        if (!Has(key))
            return true;
        if (!Value(key).isBool())
            return Fail(Name(key), QStringLiteral("must be true or false"));
        *out = Value(key).toBool();
        return true;
    }

    // Printable ASCII of at most maxLength characters.
    bool Text(const QString& key, int maxLength, QByteArray* out) const
    {
        // Cleared first, so an absent key reads as empty text, which callers treat as none (an
        // empty serialNumber skips its pattern check).
        out->clear();
        return !Has(key) || TextValue(Name(key), Value(key), maxLength, out);
    }

    bool TextValue(const QString& field, const QJsonValue& v, int maxLength, QByteArray* out) const
    {
        if (!v.isString())
            return Fail(field, QStringLiteral("must be text"));
        const QString t = v.toString();
        // Length is counted in UTF-16 units before the printable check; for printable ASCII this
        // equals the byte count.
        if (t.size() > maxLength)
            return Fail(field, QStringLiteral("longer than %1 characters").arg(maxLength));
        if (!IsPrintable(t))
            return Fail(field, QStringLiteral("may hold printable ASCII characters only"));
        *out = t.toLatin1();
        return true;
    }

    // An absent key yields an empty list and success; callers that need entries (ntReport,
    // options, values) check the size themselves.
    bool Array(const QString& key, int maxSize, QJsonArray* out) const
    {
        *out = {};
        if (!Has(key))
            return true;
        if (!Value(key).isArray())
            return Fail(Name(key), QStringLiteral("must be a list"));
        *out = Value(key).toArray();
        if (out->size() > maxSize)
            return Fail(Name(key), QStringLiteral("has %1 entries, at most %2 are allowed").arg(out->size()).arg(maxSize));
        return true;
    }

    // An absent object reads as an empty one.
    bool Object(const QString& key, QJsonObject* out) const
    {
        *out = {};
        if (!Has(key))
            return true;
        if (!Value(key).isObject())
            return Fail(Name(key), QStringLiteral("must be an object"));
        *out = Value(key).toObject();
        return true;
    }

private:
    QJsonObject FObject;
    QString FPath;
    QString* FError;
};

// An item value from JSON in wire form: text as it is, whole numbers, lists of them joined
// by commas.
bool ItemValueText(const TFields& f, const QString& field, const QJsonValue& v, QByteArray* out)
{
    // Strings pass through under the string length limit. A JSON list such as [10, 20, 30] becomes
    // "10,20,30", the form Accept splits on commas. An empty list, or one holding anything but
    // whole numbers, is refused.
    if (v.isString())
        return f.TextValue(field, v, kMaxStringLength, out);
    int n = 0;
    if (v.isDouble()) {
        if (!f.IntValue(field, v, INT_MIN, INT_MAX, &n))
            return false;
        *out = QByteArray::number(n);
        return true;
    }
    if (!v.isArray())
        return f.Fail(field, QStringLiteral("must be text, a whole number or a list of them"));
    const QJsonArray a = v.toArray();
    if (a.isEmpty() || a.size() > kMaxArrayElements)
        return f.Fail(field, QStringLiteral("a list needs 1 to %1 numbers").arg(kMaxArrayElements));
    QList<QByteArray> parts;
    for (const QJsonValue& e : a) {
        if (!f.IntValue(field, e, INT_MIN, INT_MAX, &n))
            return false;
        parts << QByteArray::number(n);
    }
    *out = parts.join(',');
    return true;
}

} // namespace

// Numeric and Array values must pass ParseInt and are then clamped: with range [0, 100], "150"
// gives "100" and " -5 " gives "0". EnumText returns the option as the profile spells it, so
// "pouncer" gives "POUNCER" when that is an option.
QByteArray TSimItem::Accept(const QByteArray& value, bool* ok) const
{
    *ok = true;
    switch (Kind) {
    case TItemKind::Numeric: {
        int v = 0;
        if (!ParseInt(value, &v)) {
            *ok = false;
            return {};
        }
        // qMax keeps the upper bound at or above Minimum, so qBound always gets an ordered pair of
        // limits.
        return QByteArray::number(qBound(Minimum, v, qMax(Minimum, Maximum)));
    }
    case TItemKind::EnumText: {
        const QByteArray t = value.trimmed();
        for (const QByteArray& o : Options)
            if (o.compare(t, Qt::CaseInsensitive) == 0)
                return o;
        *ok = false;
        return {};
    }
    // String never fails: " SHOP " gives "SHOP", and longer text is cut to Length characters.
    case TItemKind::String:
        return value.trimmed().left(Length);
    case TItemKind::Array: {
        QList<QByteArray> out;
        // "10,,20" yields an empty element, which ParseInt rejects, so the whole value fails; an
        // empty value splits into one empty element and fails in the same way.
        for (const QByteArray& e : value.split(',')) {
            int v = 0;
            if (!ParseInt(e, &v)) {
                *ok = false;
                return {};
            }
            out << QByteArray::number(qBound(Minimum, v, qMax(Minimum, Maximum)));
        }
        return out.join(',');
    }
    }
    *ok = false;
    // Reached only for a Kind outside the four enumerators.
    return {};
}

// Builds one description line. A numeric item SPEED with range 1..800 and value 400 gives "SPEED :
// numeric{1..800} = 400"; enumtext lists its options as the limits, and string gives its Length.
QByteArray TSimItem::Describe(const QByteArray& value) const
{
    QByteArray limits;
    QByteArray type;
    switch (Kind) {
    case TItemKind::Numeric:
        type = "numeric";
        limits = QByteArray::number(Minimum) + ".." + QByteArray::number(Maximum);
        break;
    case TItemKind::EnumText:
        type = "enumtext";
        limits = Options.join(',');
        break;
    case TItemKind::String:
        type = "string";
        limits = QByteArray::number(Length);
        break;
    case TItemKind::Array:
        type = "array";
        limits = QByteArray::number(Minimum) + ".." + QByteArray::number(Maximum);
        break;
    }
    return Key + " : " + type + "{" + limits + "} = " + value;
}

// Linear search; the same key may exist once as a user item and once as a system item, so system
// must match too. The pointer refers into Items and is invalidated when Items changes.
const TSimItem* TCutterProfile::FindItem(const QByteArray& key, bool system) const
{
    for (const TSimItem& item : Items)
        if (item.System == system && item.Key == key)
            return &item;
    return nullptr;
}

QByteArray TCutterProfile::DefaultServiceCode()
{
    // The maker's fixed access code for the memory service commands; profiles may name
    // another one ("serviceCode").
    return QByteArray("\x12\x05\x1C\x0E", 4);
}

const QList<int>& TCutterProfile::SpeedTable()
{
    // The speeds ReadLine accepts for baudRate; as a function-local static it is built once, on
    // first use.
    static const QList<int> table{2400, 4800, 9600, 19200, 38400, 57600};
    return table;
}

// The order sets the priority: Load takes the first folder that holds the name, so a profile
// beside the program hides one of the same name elsewhere. The application folders need a
// QCoreApplication; without one, only the environment variable's folder and, in a build tree, the
// source folder are searched.
QStringList TCutterProfile::SearchFolders()
{
    QStringList dirs;
    if (QCoreApplication::instance()) {
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/profiles");
        if (InstallLayout::Installed())
            dirs << InstallLayout::DataFolder() + QStringLiteral("/profiles");
    }
    const QByteArray env = qgetenv("ORVANTA_SIM_PROFILES");
    if (!env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
#ifdef ORVANTA_SIM_PROFILE_SOURCE_DIR
    // The source tree only serves a program that runs from its build tree.
    if (!InstallLayout::Installed())
        dirs << QStringLiteral(ORVANTA_SIM_PROFILE_SOURCE_DIR);
#endif
    return dirs;
}

// Folders are read in SearchFolders order, files in name order, and the first occurrence of a name
// is kept, matching the shadowing in Load; completeBaseName keeps inner dots, so "a.b.json" lists
// as "a.b".
QStringList TCutterProfile::AvailableNames()
{
    QStringList names;
    for (const QString& dir : SearchFolders())
        for (const QFileInfo& fi : QDir(dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            if (!names.contains(fi.completeBaseName()))
                names << fi.completeBaseName();
    return names;
}

bool TCutterProfile::Load(const QString& nameOrFile, QString* error)
{
    QString path;
    // An existing file path wins over a profile name, so a name is looked up in the folders only
    // when no file of that name exists relative to the working directory.
    if (QFileInfo(nameOrFile).isFile()) {
        path = nameOrFile;
    } else {
        for (const QString& dir : SearchFolders()) {
            const QString p = dir + QLatin1Char('/') + nameOrFile + QStringLiteral(".json");
            if (QFileInfo(p).isFile()) {
                path = p;
                break;
            }
        }
    }
    if (path.isEmpty()) {
        *error = QStringLiteral("no profile \"%1\" (known: %2)").arg(nameOrFile, AvailableNames().join(QStringLiteral(", ")));
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // Reading one byte past the cap tells a file of exactly the limit apart from a larger one,
    // without reading the rest.
    const QByteArray json = f.read(kMaxProfileFile + 1);
    if (json.size() > kMaxProfileFile) {
        *error = QStringLiteral("%1: larger than %2 bytes, too large for a profile").arg(path).arg(kMaxProfileFile);
        return false;
    }
    // Reader messages get the path in front, e.g. "<path>: media.length: -1 is out of range (0 to
    // 10000000)".
    if (!LoadFromJson(json, error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    // Set after LoadFromJson because its reset clears both fields.
    Name = QFileInfo(path).completeBaseName();
    Source = path;
    return true;
}

namespace {

// serialNumber allows 12 characters, the longest nnnnnn-nnnnn form; the pattern then requires 1 to
// 6 digits, a dash and 1 to 5 digits. queryAll entries are appended to QueryAll in order, and an
// error names the entry's index.
bool ReadIdentity(TCutterProfile& p, const TFields& f)
{
    if (!f.Text(QStringLiteral("model"), kMaxText, &p.Model) || !f.Text(QStringLiteral("firmware"), kMaxText, &p.Firmware)
        || !f.Text(QStringLiteral("serialNumber"), 12, &p.SerialNumber) || !f.Text(QStringLiteral("barcode"), kMaxText, &p.Barcode))
        return false;
    // Memory words 0 to 2 hold the serial number: 20 bits before the dash, 18 after it.
    static const QRegularExpression serial(QStringLiteral("^\\d{1,6}-\\d{1,5}$"));
    if (!p.SerialNumber.isEmpty() && !serial.match(QString::fromLatin1(p.SerialNumber)).hasMatch())
        return f.Fail(f.Name(QStringLiteral("serialNumber")), QStringLiteral("must read nnnnnn-nnnnn"));
    QJsonArray models;
    if (!f.Array(QStringLiteral("queryAll"), kMaxModels, &models))
        return false;
    for (int i = 0; i < models.size(); ++i) {
        QByteArray model;
        if (!f.TextValue(f.Name(QStringLiteral("queryAll[%1]").arg(i)), models[i], kMaxText, &model))
            return false;
        p.QueryAll << model;
    }
    return true;
}

bool ReadLine(TCutterProfile& p, const TFields& f)
{
    const QString baud = QStringLiteral("baudRate");
    if (!f.Int(baud, 0, INT_MAX, 9600, &p.BaudRate))
        return false;
    // f.Int accepts any non-negative number; membership in SpeedTable is checked separately so
    // that the message can list every valid speed.
    if (!TCutterProfile::SpeedTable().contains(p.BaudRate)) {
        QStringList speeds;
        for (int s : TCutterProfile::SpeedTable())
            speeds << QString::number(s);
        return f.Fail(baud, QStringLiteral("%1 is not a cutter speed (%2)").arg(p.BaudRate).arg(speeds.join(QStringLiteral(", "))));
    }
    const QString code = QStringLiteral("serviceCode");
    // The default is set before the key is looked at, so an absent serviceCode keeps it.
    p.ServiceCode = TCutterProfile::DefaultServiceCode();
    QByteArray text;
    if (!f.Text(code, kMaxText, &text))
        return false;
    if (!f.Has(code))
        return true;
    p.ServiceCode.clear();
    // simplified collapses runs of whitespace, so "0a  0b 0c 0d" splits into four parts. Each part
    // must be one or two hex digits, and exactly four bytes must result. Blank text splits into
    // one empty part, which fails toUInt.
    for (const QByteArray& b : text.simplified().split(' ')) {
        bool ok = false;
        const uint v = b.toUInt(&ok, 16);
        if (!ok || b.size() > 2)
            return f.Fail(code, QStringLiteral("\"%1\" is not a hexadecimal byte").arg(QString::fromLatin1(b)));
        p.ServiceCode.append(char(v));
    }
    if (p.ServiceCode.size() != 4)
        return f.Fail(code, QStringLiteral("must be four hexadecimal bytes"));
    return true;
}

bool ReadConfigurations(TCutterProfile& p, const TFields& f)
{
    // activeConfiguration's upper bound is the userConfigurations read just before it, so with 3
    // configurations an activeConfiguration of 4 fails.
    return f.Int(QStringLiteral("userConfigurations"), 1, kMaxConfigurations, 1, &p.UserConfigurations)
        && f.Int(QStringLiteral("activeConfiguration"), 1, p.UserConfigurations, 1, &p.ActiveConfiguration);
}

bool ReadMedia(TCutterProfile& p, const TFields& f)
{
    QJsonObject media;
    if (!f.Object(QStringLiteral("media"), &media))
        return false;
    // The nested TFields shares the error string and names fields "media.loaded" and so on; an
    // absent media object reads as empty, so all three fields take their defaults.
    const TFields checked(media, f.Name(QStringLiteral("media")), f.Error());
    return checked.Bool(QStringLiteral("loaded"), true, &p.MediaLoaded)
        && checked.Int(QStringLiteral("length"), 0, kMaxMediaSize, 0, &p.MediaLength)
        && checked.Int(QStringLiteral("width"), 0, kMaxMediaSize, 0, &p.MediaWidth);
}

bool ReadSensor(const TFields& sensors, const QString& which, TSensorReadings* out)
{
    QJsonObject o;
    if (!sensors.Object(which, &o))
        return false;
    const TFields s(o, sensors.Name(which), sensors.Error());
    return s.Int(QStringLiteral("onMedia"), 0, kMaxReading, 0, &out->OnMedia) && s.Int(QStringLiteral("offMedia"), 0, kMaxReading, 0, &out->OffMedia);
}

bool ReadReports(TCutterProfile& p, const TFields& f)
{
    // No sensors (null or absent): the cutter does not know READ_MEDIA_SENSORS.
    const QString key = QStringLiteral("sensors");
    // Only an absent key or null turns sensors off; any other non-object makes f.Object fail. When
    // sensors are present, a missing front or back object gives zero readings.
    p.HasSensors = f.Has(key) && !f.Value(key).isNull();
    if (p.HasSensors) {
        QJsonObject o;
        if (!f.Object(key, &o))
            return false;
        const TFields sensors(o, f.Name(key), f.Error());
        if (!ReadSensor(sensors, QStringLiteral("front"), &p.FrontSensor) || !ReadSensor(sensors, QStringLiteral("back"), &p.BackSensor))
            return false;
    }
    QJsonArray nt;
    if (!f.Array(QStringLiteral("ntReport"), 2, &nt))
        return false;
    // Array already refuses more than two entries; this check refuses one or none, while an absent
    // ntReport keeps {0, 0}.
    if (f.Has(QStringLiteral("ntReport")) && nt.size() != 2)
        return f.Fail(f.Name(QStringLiteral("ntReport")), QStringLiteral("needs two numbers"));
    for (int i = 0; i < nt.size(); ++i)
        if (!f.IntValue(f.Name(QStringLiteral("ntReport[%1]").arg(i)), nt[i], 0, kMaxReading, &p.NTReport[i]))
            return false;
    return true;
}

// Words from all lines are appended in order, so line breaks carry no meaning: "1 ff 0A00" gives
// 0x0001, 0x00FF, 0x0A00. The total is checked word by word, because one line may hold any number
// of words.
bool ReadMemory(TCutterProfile& p, const TFields& f)
{
    const QString key = QStringLiteral("memory");
    QJsonArray lines;
    if (!f.Array(key, kMaxMemoryWords, &lines))
        return false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString field = f.Name(QStringLiteral("memory[%1]").arg(i));
        QByteArray line;
        if (!f.TextValue(field, lines[i], INT_MAX, &line))
            return false;
        for (const QByteArray& w : line.simplified().split(' ')) {
            // A blank line splits into one empty part, which is skipped here.
            if (w.isEmpty())
                continue;
            bool ok = false;
            const uint v = w.toUInt(&ok, 16);
            if (!ok || w.size() > 4)
                return f.Fail(field, QStringLiteral("\"%1\" is not a memory word of four hexadecimal digits").arg(QString::fromLatin1(w)));
            if (p.Memory.size() >= kMaxMemoryWords)
                return f.Fail(key, QStringLiteral("more than %1 words").arg(kMaxMemoryWords));
            p.Memory.append(quint16(v));
        }
    }
    return true;
}

// range is read for every type, but it only sets the limits of numeric and array items: string
// overwrites Maximum with Length, and enumtext resets the limits to the option indices 0..n-1. A
// numeric item without range keeps 0..0. The type text must be one of the four lower-case words
// exactly.
bool ReadItemKind(const TFields& f, TSimItem* item)
{
    QByteArray type;
    if (!f.Text(QStringLiteral("type"), kMaxText, &type))
        return false;
    QJsonArray range;
    if (!f.Array(QStringLiteral("range"), 2, &range))
        return false;
    if (f.Has(QStringLiteral("range"))) {
        const QString field = f.Name(QStringLiteral("range"));
        if (range.size() != 2)
            return f.Fail(field, QStringLiteral("needs [minimum, maximum]"));
        if (!f.IntValue(field, range[0], INT_MIN, INT_MAX, &item->Minimum) || !f.IntValue(field, range[1], INT_MIN, INT_MAX, &item->Maximum))
            return false;
        if (item->Minimum > item->Maximum)
            return f.Fail(field, QStringLiteral("the minimum is above the maximum"));
    }
    if (type == "numeric") {
        item->Kind = TItemKind::Numeric;
    } else if (type == "array") {
        item->Kind = TItemKind::Array;
    } else if (type == "string") {
        item->Kind = TItemKind::String;
        // Length defaults to 16 when absent.
        if (!f.Int(QStringLiteral("length"), 1, kMaxStringLength, 16, &item->Length))
            return false;
        item->Maximum = item->Length;
    } else if (type == "enumtext") {
        item->Kind = TItemKind::EnumText;
        QJsonArray options;
        if (!f.Array(QStringLiteral("options"), kMaxOptions, &options))
            return false;
        if (options.isEmpty())
            return f.Fail(f.Name(QStringLiteral("options")), QStringLiteral("needs at least one option"));
        for (int i = 0; i < options.size(); ++i) {
            QByteArray o;
            if (!f.TextValue(f.Name(QStringLiteral("options[%1]").arg(i)), options[i], kMaxKey, &o))
                return false;
            item->Options << o;
        }
        item->Minimum = 0;
        item->Maximum = int(item->Options.size()) - 1;
    } else {
        return f.Fail(f.Name(QStringLiteral("type")), QStringLiteral("unknown type \"%1\" (numeric, enumtext, string or array)").arg(QString::fromLatin1(type)));
    }
    return true;
}

// values wins over value when both are present, and it may hold at most one entry per user
// configuration. Each entry is made into wire text and then canonicalised by Accept, so with range
// [0, 10] a JSON 15 is stored as "10"; only values Accept refuses, such as an unknown option word,
// fail. An empty values list is reported as a missing "value".
bool ReadItemValues(const TFields& f, int configurations, TSimItem* item)
{
    QJsonArray values;
    QString key = QStringLiteral("values");
    if (f.Has(key)) {
        if (!f.Array(key, configurations, &values))
            return false;
    } else {
        key = QStringLiteral("value");
        if (f.Has(key))
            values.append(f.Value(key));
    }
    if (values.isEmpty())
        return f.Fail(f.Name(QStringLiteral("value")), QStringLiteral("missing"));
    for (int i = 0; i < values.size(); ++i) {
        // The path names the entry, e.g. "userMenu[2].values[1]", or just "…value".
        const QString field = f.Name(key == QStringLiteral("values") ? QStringLiteral("values[%1]").arg(i) : key);
        QByteArray text;
        if (!ItemValueText(f, field, values[i], &text))
            return false;
        bool ok = false;
        const QByteArray accepted = item->Accept(text, &ok);
        if (!ok)
            return f.Fail(field, QStringLiteral("\"%1\" is not a value of this item").arg(QString::fromLatin1(text)));
        item->Values << accepted;
    }
    return true;
}

// The key must be non-empty, so an absent key fails the pattern. The duplicate check runs against
// items already appended, so a second equal key in a menu fails, while a user item and a system
// item may share a key.
bool ReadItem(const TCutterProfile& p, const TFields& f, bool system, TSimItem* item)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Z0-9_]+$"));
    if (!f.Text(QStringLiteral("key"), kMaxKey, &item->Key))
        return false;
    if (!keyPattern.match(QString::fromLatin1(item->Key)).hasMatch())
        return f.Fail(f.Name(QStringLiteral("key")), QStringLiteral("needs capitals, digits and underscores"));
    if (p.FindItem(item->Key, system))
        return f.Fail(f.Name(QStringLiteral("key")), QStringLiteral("%1 is listed twice").arg(QString::fromLatin1(item->Key)));
    item->System = system;
    if (!f.Text(QStringLiteral("group"), kMaxKey, &item->Group) || !f.Bool(QStringLiteral("shared"), false, &item->Shared)
        || !f.Bool(QStringLiteral("persist"), false, &item->Persist))
        return false;
    if (!f.Int(QStringLiteral("memoryWord"), -1, kMaxMemoryWords - 1, -1, &item->MemoryWord))
        return false;
    // ReadMemory has already filled Memory, so any memoryWord other than -1 must fall inside that
    // image; with no memory list, every such index fails.
    if (item->MemoryWord >= p.Memory.size())
        return f.Fail(f.Name(QStringLiteral("memoryWord")), QStringLiteral("word %1 is past the memory image of %2 words").arg(item->MemoryWord).arg(p.Memory.size()));
    // Values written at once or kept in a memory word exist once, not per configuration.
    item->Shared = system || item->Shared || item->Persist || item->MemoryWord >= 0;
    return ReadItemKind(f, item) && ReadItemValues(f, p.UserConfigurations, item);
}

// Items are appended in file order, each after it passes, so FindItem in ReadItem sees every
// earlier item of both menus.
bool ReadMenu(TCutterProfile& p, const TFields& f, bool system)
{
    const QString menu = system ? QStringLiteral("systemMenu") : QStringLiteral("userMenu");
    QJsonArray items;
    if (!f.Array(menu, kMaxItems, &items))
        return false;
    for (int i = 0; i < items.size(); ++i) {
        const QString path = f.Name(QStringLiteral("%1[%2]").arg(menu).arg(i));
        if (!items[i].isObject())
            return f.Fail(path, QStringLiteral("must be an object"));
        TSimItem item;
        if (!ReadItem(p, TFields(items[i].toObject(), path, f.Error()), system, &item))
            return false;
        p.Items << item;
    }
    return true;
}

} // namespace

// A parse error or a non-object document returns before the reset and leaves the profile
// untouched. The reset empties QueryAll, Memory and Items, which the readers append to, so a
// second load does not add to the first. After the reset, a failing reader leaves the fields read
// so far.
bool TCutterProfile::LoadFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON at offset %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("a profile must be a JSON object ({...}), not %1").arg(doc.isArray() ? QStringLiteral("a list") : QStringLiteral("a single value"));
        return false;
    }
    *this = TCutterProfile();
    const TFields f(doc.object(), QString(), error);
    // The && chain stops at the first failing reader, so error holds that reader's message alone.
    return ReadIdentity(*this, f) && ReadLine(*this, f) && ReadConfigurations(*this, f) && ReadMedia(*this, f)
        && ReadReports(*this, f) && ReadMemory(*this, f) && ReadMenu(*this, f, false) && ReadMenu(*this, f, true);
}

#include "cutterprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool ParseInt(const QByteArray& text, int* out)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    if (t[0] == '-' || t[0] == '+')
        i = 1;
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

QByteArray JsonText(const QJsonValue& v)
{
    if (v.isDouble())
        return QByteArray::number(qlonglong(v.toDouble()));
    if (v.isArray()) {
        QList<QByteArray> parts;
        for (const QJsonValue& e : v.toArray())
            parts << JsonText(e);
        return parts.join(',');
    }
    return v.toString().toLatin1();
}

bool ParseHexWords(const QJsonArray& lines, QVector<quint16>* out, QString* error)
{
    for (const QJsonValue& line : lines) {
        const QList<QByteArray> words = line.toString().toLatin1().simplified().split(' ');
        for (const QByteArray& w : words) {
            if (w.isEmpty())
                continue;
            bool ok = false;
            const uint v = w.toUInt(&ok, 16);
            if (!ok || w.size() > 4) {
                *error = QStringLiteral("bad memory word \"%1\"").arg(QString::fromLatin1(w));
                return false;
            }
            out->append(quint16(v));
        }
    }
    return true;
}

} // namespace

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
    case TItemKind::String:
        return value.trimmed().left(Length);
    case TItemKind::Array: {
        QList<QByteArray> out;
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
    return {};
}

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
    static const QList<int> table{2400, 4800, 9600, 19200, 38400, 57600};
    return table;
}

QStringList TCutterProfile::SearchFolders()
{
    QStringList dirs;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/profiles");
    const QByteArray env = qgetenv("ORVANTA_SIM_PROFILES");
    if (!env.isEmpty())
        dirs << QString::fromLocal8Bit(env);
#ifdef ORVANTA_SIM_PROFILE_SOURCE_DIR
    dirs << QStringLiteral(ORVANTA_SIM_PROFILE_SOURCE_DIR);
#endif
    return dirs;
}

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
    if (!LoadFromJson(f.readAll(), error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    Name = QFileInfo(path).completeBaseName();
    Source = path;
    return true;
}

bool TCutterProfile::LoadFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        *error = pe.errorString();
        return false;
    }
    const QJsonObject o = doc.object();
    Model = o.value(QStringLiteral("model")).toString().toLatin1();
    Firmware = o.value(QStringLiteral("firmware")).toString().toLatin1();
    SerialNumber = o.value(QStringLiteral("serialNumber")).toString().toLatin1();
    BaudRate = o.value(QStringLiteral("baudRate")).toInt(9600);
    if (!SpeedTable().contains(BaudRate)) {
        *error = QStringLiteral("baud rate %1 is not a cutter speed").arg(BaudRate);
        return false;
    }
    ServiceCode = DefaultServiceCode();
    if (o.contains(QStringLiteral("serviceCode"))) {
        ServiceCode.clear();
        for (const QString& b : o.value(QStringLiteral("serviceCode")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            ServiceCode.append(char(b.toUInt(nullptr, 16)));
        if (ServiceCode.size() != 4) {
            *error = QStringLiteral("serviceCode must be four hexadecimal bytes");
            return false;
        }
    }
    UserConfigurations = o.value(QStringLiteral("userConfigurations")).toInt(1);
    if (UserConfigurations < 1) {
        *error = QStringLiteral("userConfigurations must be at least 1");
        return false;
    }
    ActiveConfiguration = qBound(1, o.value(QStringLiteral("activeConfiguration")).toInt(1), UserConfigurations);
    QueryAll.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("queryAll")).toArray())
        QueryAll << v.toString().toLatin1();

    const QJsonObject media = o.value(QStringLiteral("media")).toObject();
    MediaLoaded = media.value(QStringLiteral("loaded")).toBool(true);
    MediaLength = media.value(QStringLiteral("length")).toInt();
    MediaWidth = media.value(QStringLiteral("width")).toInt();

    const QJsonValue sensors = o.value(QStringLiteral("sensors"));
    HasSensors = sensors.isObject();
    if (HasSensors) {
        const auto readings = [](const QJsonObject& s) {
            return TSensorReadings{s.value(QStringLiteral("onMedia")).toInt(), s.value(QStringLiteral("offMedia")).toInt()};
        };
        FrontSensor = readings(sensors.toObject().value(QStringLiteral("front")).toObject());
        BackSensor = readings(sensors.toObject().value(QStringLiteral("back")).toObject());
    }
    const QJsonArray nt = o.value(QStringLiteral("ntReport")).toArray();
    NTReport[0] = nt.size() > 0 ? nt[0].toInt() : 0;
    NTReport[1] = nt.size() > 1 ? nt[1].toInt() : 0;
    Barcode = o.value(QStringLiteral("barcode")).toString().toLatin1();

    Items.clear();
    for (const QString& menu : {QStringLiteral("userMenu"), QStringLiteral("systemMenu")}) {
        const bool system = menu == QStringLiteral("systemMenu");
        for (const QJsonValue& iv : o.value(menu).toArray()) {
            const QJsonObject io = iv.toObject();
            TSimItem item;
            item.Key = io.value(QStringLiteral("key")).toString().toLatin1();
            item.System = system;
            item.Group = io.value(QStringLiteral("group")).toString().toLatin1();
            item.Shared = system || io.value(QStringLiteral("shared")).toBool(false);
            item.Persist = io.value(QStringLiteral("persist")).toBool(false);
            item.MemoryWord = io.value(QStringLiteral("memoryWord")).toInt(-1);
            // Values written at once or kept in a memory word exist once, not per configuration.
            if (item.Persist || item.MemoryWord >= 0)
                item.Shared = true;
            const QString type = io.value(QStringLiteral("type")).toString();
            const QJsonArray range = io.value(QStringLiteral("range")).toArray();
            if (range.size() == 2) {
                item.Minimum = range[0].toInt();
                item.Maximum = range[1].toInt();
            }
            if (type == QStringLiteral("numeric")) {
                item.Kind = TItemKind::Numeric;
            } else if (type == QStringLiteral("enumtext")) {
                item.Kind = TItemKind::EnumText;
                for (const QJsonValue& opt : io.value(QStringLiteral("options")).toArray())
                    item.Options << opt.toString().toLatin1();
                item.Minimum = 0;
                item.Maximum = int(item.Options.size()) - 1;
            } else if (type == QStringLiteral("string")) {
                item.Kind = TItemKind::String;
                item.Length = io.value(QStringLiteral("length")).toInt(16);
                item.Maximum = item.Length;
            } else if (type == QStringLiteral("array")) {
                item.Kind = TItemKind::Array;
            } else {
                *error = QStringLiteral("item %1: unknown type \"%2\"").arg(QString::fromLatin1(item.Key), type);
                return false;
            }
            QJsonArray values;
            if (io.contains(QStringLiteral("values")))
                values = io.value(QStringLiteral("values")).toArray();
            else
                values.append(io.value(QStringLiteral("value")));
            for (const QJsonValue& v : values) {
                bool ok = false;
                const QByteArray accepted = item.Accept(JsonText(v), &ok);
                if (!ok) {
                    *error = QStringLiteral("item %1: bad value").arg(QString::fromLatin1(item.Key));
                    return false;
                }
                item.Values << accepted;
            }
            if (item.Key.isEmpty() || item.Values.isEmpty() || FindItem(item.Key, system)) {
                *error = QStringLiteral("item %1: missing key or value, or listed twice").arg(QString::fromLatin1(item.Key));
                return false;
            }
            Items << item;
        }
    }

    Memory.clear();
    if (!ParseHexWords(o.value(QStringLiteral("memory")).toArray(), &Memory, error))
        return false;
    return true;
}

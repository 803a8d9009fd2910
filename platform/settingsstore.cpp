/*
 * Stores settings in one INI file per key through QSettings. The constructor maps the key to a
 * file path under ConfigRoot(). Each read or write turns section and name into one escaped
 * "section/name" path, so every section is exactly one INI group. Typed reads parse the text that
 * Value() returns and fall back to the caller's default.
 */
#include "settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A function-local static, so the override exists before any store is built; empty means no
// override, and SetConfigRoot with an empty string restores the normal lookup.
QString& ConfigRootOverride()
{
    static QString root;
    return root;
}

// Registry value names may hold '/' or '\', which QSettings would take for groups.
QString Escape(const QString& name)
{
    QString s = name;
    // '%' is escaped first, so a literal "%2F" in a name becomes "%252F" and can never read back
    // as '/'.
    s.replace(QLatin1Char('%'), QLatin1String("%25"));
    s.replace(QLatin1Char('/'), QLatin1String("%2F"));
    s.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return s;
}

QString Unescape(const QString& name)
{
    QString s = name;
    s.replace(QLatin1String("%2F"), QLatin1String("/"));
    s.replace(QLatin1String("%5C"), QLatin1String("\\"));
    // "%25" is restored last for the same reason: "%252F" passes the first two replacements
    // unchanged and only here becomes "%2F".
    s.replace(QLatin1String("%25"), QLatin1String("%"));
    return s;
}

// Section "Main" and name "a/b" give "Main/a%2Fb", always one group level deep.
QString KeyPath(const QString& section, const QString& name)
{
    return Escape(section) + QLatin1Char('/') + Escape(name);
}

} // namespace

TSettingsStore::TSettingsStore(const QString& key)
    : FKey(key)
{
    QStringList parts;
    // Both separators split the key and empty parts are dropped: "..\Orvanta\" yields only
    // "Orvanta", so the file is <root>/Orvanta.ini, and a key of only dots and separators gives
    // Default.ini.
    for (const QString& p : QString(key).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            continue; // a key never leaves the configuration folder
        parts << p;
    }
    if (parts.isEmpty())
        parts << QStringLiteral("Default");
    // The root is read only here, so SetConfigRoot affects only stores built after it.
    const QString file = QDir(ConfigRoot()).filePath(parts.join(QLatin1Char('/')) + QStringLiteral(".ini"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    FSettings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

TSettingsStore::~TSettingsStore()
{
    FSettings->sync();
}

QString TSettingsStore::FileName() const
{
    return FSettings->fileName();
}

QString TSettingsStore::ConfigRoot()
{
    if (!ConfigRootOverride().isEmpty())
        return ConfigRootOverride();
    const QByteArray env = qgetenv("ORVANTA_CONFIG_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void TSettingsStore::SetConfigRoot(const QString& dir)
{
    ConfigRootOverride() = dir;
}

QVariant TSettingsStore::Value(const QString& section, const QString& name) const
{
    return FSettings->value(KeyPath(section, name));
}

void TSettingsStore::SetValue(const QString& section, const QString& name, const QVariant& value)
{
    FSettings->setValue(KeyPath(section, name), value);
}

int TSettingsStore::ReadInteger(const QString& section, const QString& name, int def) const
{
    const QVariant v = Value(section, name);
    if (!v.isValid())
        return def;
    bool ok = false;
    // The INI file gives back text, so the text is parsed: " 42 " gives 42, while "4x" or an empty
    // value gives def.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

bool TSettingsStore::ReadBool(const QString& section, const QString& name, bool def) const
{
    const QVariant v = Value(section, name);
    if (!v.isValid())
        return def;
    bool ok = false;
    // Parsed as a whole number, so "2" reads as true, but "true" does not parse and gives def.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n != 0 : def;
}

QString TSettingsStore::ReadString(const QString& section, const QString& name, const QString& def) const
{
    const QVariant v = Value(section, name);
    return v.isValid() ? v.toString() : def;
}

QByteArray TSettingsStore::ReadBinary(const QString& section, const QString& name) const
{
    const QVariant v = Value(section, name);
    // Bytes are kept as hex text, two digits per byte: 0x01 0xAB is written as "01ab" and decoded
    // back here.
    return v.isValid() ? QByteArray::fromHex(v.toString().toLatin1()) : QByteArray();
}

void TSettingsStore::WriteInteger(const QString& section, const QString& name, int value)
{
    SetValue(section, name, value);
}

void TSettingsStore::WriteBool(const QString& section, const QString& name, bool value)
{
    SetValue(section, name, value ? 1 : 0);
}

void TSettingsStore::WriteString(const QString& section, const QString& name, const QString& value)
{
    SetValue(section, name, value);
}

void TSettingsStore::WriteBinary(const QString& section, const QString& name, const QByteArray& value)
{
    SetValue(section, name, QString::fromLatin1(value.toHex()));
}

bool TSettingsStore::ValueExists(const QString& section, const QString& name) const
{
    return FSettings->contains(KeyPath(section, name));
}

void TSettingsStore::DeleteValue(const QString& section, const QString& name)
{
    FSettings->remove(KeyPath(section, name));
}

bool TSettingsStore::SectionExists(const QString& section) const
{
    // Sections are stored under their escaped names, which is what childGroups() lists.
    return FSettings->childGroups().contains(Escape(section));
}

QStringList TSettingsStore::ReadSection(const QString& section) const
{
    // The group must be ended before returning, or it would stay set on the shared QSettings
    // object and prefix every later key path.
    FSettings->beginGroup(Escape(section));
    QStringList names;
    for (const QString& k : FSettings->childKeys())
        names << Unescape(k);
    FSettings->endGroup();
    return names;
}

void TSettingsStore::EraseSection(const QString& section)
{
    FSettings->remove(Escape(section));
}

bool TSettingsStore::Flush()
{
    FSettings->sync();
    return FSettings->status() == QSettings::NoError;
}

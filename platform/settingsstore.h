#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

// Persistent settings in place of the per-user registry. A key such as
// "\Software\Varno\Orvanta\" becomes one INI file under the configuration folder
// (<root>/Software/Varno/Orvanta.ini); its sub-keys ("Main", "ComPort1", ...) are the file's
// sections. Booleans are stored as the integers 0 and 1; any non-zero number reads as true.
// Every read names the default used when the value is missing or unreadable.
class TSettingsStore {
public:
    explicit TSettingsStore(const QString& key);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    QString Key() const { return FKey; }
    QString FileName() const;

    int ReadInteger(const QString& section, const QString& name, int def) const;
    bool ReadBool(const QString& section, const QString& name, bool def) const;
    QString ReadString(const QString& section, const QString& name, const QString& def) const;
    QByteArray ReadBinary(const QString& section, const QString& name) const;

    void WriteInteger(const QString& section, const QString& name, int value);
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteString(const QString& section, const QString& name, const QString& value);
    void WriteBinary(const QString& section, const QString& name, const QByteArray& value);

    bool ValueExists(const QString& section, const QString& name) const;
    void DeleteValue(const QString& section, const QString& name);
    bool SectionExists(const QString& section) const;
    QStringList ReadSection(const QString& section) const;
    void EraseSection(const QString& section);

    // Writes pending changes to disk; returns false when the file could not be written.
    bool Flush();

    // The folder all keys live under: ORVANTA_CONFIG_DIR when set, else the user's
    // configuration folder. Tests point it at a temporary folder.
    static QString ConfigRoot();
    static void SetConfigRoot(const QString& dir);

private:
    QVariant Value(const QString& section, const QString& name) const;
    void SetValue(const QString& section, const QString& name, const QVariant& value);

    QString FKey;
    std::unique_ptr<QSettings> FSettings;
};

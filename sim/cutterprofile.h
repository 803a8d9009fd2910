#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// What a simulated cutter is: model, firmware, serial line, menus, media and memory image.
// Profiles are readable JSON files (sim/profiles/ holds the shipped ones):
//   model, firmware, serialNumber ("nnnnnn-nnnnn"), baudRate, serviceCode ("12 05 1C 0E",
//   optional), userConfigurations, queryAll (model list, optional), media {loaded, length,
//   width} in 0.1 mm, sensors {front|back: {onMedia, offMedia}} or null, ntReport [a, b],
//   barcode (optional), userMenu / systemMenu: items {key, type numeric|enumtext|string|array,
//   range [min, max] | options [...] | length, group, value or values (one per
//   configuration), shared, persist, memoryWord}, memory: lines of hexadecimal words.

enum class TItemKind { Numeric, EnumText, String, Array };

// One menu item as the cutter describes it. Values are kept in their wire form ("400",
// "POUNCER", "SHOP", "10,20,30") so that every copy (working, RAM, stored) is one map.
struct TSimItem {
    QByteArray Key;
    TItemKind Kind = TItemKind::Numeric;
    int Minimum = 0;
    int Maximum = 0;
    QList<QByteArray> Options; // enumtext option words
    int Length = 0;            // string: maximum length
    QByteArray Group;          // menu group ("MENU <group>." lists it)
    bool System = false;       // system menu (SYS_MENU, SETSYS, STORE SYS)
    bool Shared = false;       // one value for all user configurations
    bool Persist = false;      // a SET is written to non-volatile memory at once
    int MemoryWord = -1;       // the stored value lives in this memory word (signed 16 bit)
    QList<QByteArray> Values;  // initial value per user configuration (one entry: all)

    // The value converted to canonical wire form, or an empty array when it is not valid
    // for the item. Numbers are clamped to the range, option words matched without case.
    QByteArray Accept(const QByteArray& value, bool* ok) const;
    QByteArray Describe(const QByteArray& value) const;
};

struct TSensorReadings {
    int OnMedia = 0;
    int OffMedia = 0;
};

class TCutterProfile {
public:
    QString Name;   // profile name (file base name)
    QString Source; // file it was read from
    QByteArray Model;
    QByteArray Firmware;
    QByteArray SerialNumber; // "nnnnnn-nnnnn"
    int BaudRate = 9600;
    QByteArray ServiceCode;  // the four bytes after NR / NW / NT
    int UserConfigurations = 1;
    int ActiveConfiguration = 1;
    QList<QByteArray> QueryAll; // model names for "QUERY ALL."; empty: answered like "QUERY."
    bool MediaLoaded = true;
    int MediaLength = 0; // 0.1 mm
    int MediaWidth = 0;  // 0.1 mm
    bool HasSensors = true;
    TSensorReadings FrontSensor;
    TSensorReadings BackSensor;
    int NTReport[2] = {0, 0};
    QByteArray Barcode; // sent after LOAD_MARKERS in ZILO_BARCODE mode; empty: none
    QList<TSimItem> Items;
    QVector<quint16> Memory;

    const TSimItem* FindItem(const QByteArray& key, bool system) const;

    // Reads a profile by file path, or by name from the profile folders (beside the program
    // in "profiles/", an installed program's data folder, then the source folder while the
    // program runs from its build tree). Returns false with a message in error.
    bool Load(const QString& nameOrFile, QString* error);
    bool LoadFromJson(const QByteArray& json, QString* error);

    static QStringList SearchFolders();
    static QStringList AvailableNames();
    static QString DefaultName() { return QStringLiteral("current"); }
    static QByteArray DefaultServiceCode();
    static const QList<int>& SpeedTable();
};

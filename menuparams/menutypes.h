#pragma once

#include <QString>

#include <cstdint>

// Kind of a menu item as the cutter describes it.
enum TEncapMode : std::uint8_t {
    emInvalid = 0,
    emNumeric = 1,
    emEnumText = 2,
    emString = 3,
    emArray = 4,
};

enum TMenuUnits : std::uint8_t {
    muEnglish = 0,
    muMetric = 1,
};

// Language of the item localisation libraries; mlNone keeps the cutter's own names.
enum TMenuLanguage : std::uint8_t {
    mlEnglish = 0,
    mlGerman = 1,
    mlFrench = 2,
    mlDutch = 3,
    mlSpanish = 4,
    mlItalian = 5,
    mlPolish = 6,
    mlNone = 7,
};

// Library file name of a language ("VarnoMenu_Eng.dll" ...); empty for mlNone and unknown values.
QString MenuLanguageLibraryName(TMenuLanguage language);

// Display classes carried in an item's test-pattern number.
constexpr int tpArea = 91;
constexpr int tpSpeed = 92;
constexpr int tpGravity = 95;

// Resource types of the localisation records, by item kind.
constexpr int rtEnumText = 100;
constexpr int rtNumeric = 101;
constexpr int rtString = 102;
constexpr int rtArray = 103;
// Raw resources of the item key library holding test-pattern plot texts.
constexpr int rtTestPattern = 200;

// String table numbers of a localisation library.
constexpr int stColumnParameter = 1000;
constexpr int stColumnValue = 1001;
constexpr int stColumnUnits = 1002;
constexpr int stListHint = 1003;
// Our own addition: the single-byte code page the library's records are written in
// (1252 when absent). The records themselves stay single-byte as designed.
constexpr int stRecordCodePage = 1010;

inline const QString kMenuItemKeysLibrary = QStringLiteral("MenuItemKeys.dll");

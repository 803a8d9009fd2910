/*
 * Maps each language to its localisation library file name; mlNone, and any value outside the
 * enumeration, leave the switch and give an empty string.
 */
#include "menutypes.h"

QString MenuLanguageLibraryName(TMenuLanguage language)
{
    switch (language) {
    case mlEnglish: return QStringLiteral("VarnoMenu_Eng.dll");
    case mlGerman: return QStringLiteral("VarnoMenu_Ger.dll");
    case mlFrench: return QStringLiteral("VarnoMenu_Fra.dll");
    case mlDutch: return QStringLiteral("VarnoMenu_Ned.dll");
    case mlSpanish: return QStringLiteral("VarnoMenu_Esp.dll");
    case mlItalian: return QStringLiteral("VarnoMenu_Ita.dll");
    case mlPolish: return QStringLiteral("VarnoMenu_Pol.dll");
    case mlNone: break;
    }
    return {};
}

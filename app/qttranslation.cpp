/*
 * Keeps at most one Qt translator installed. Each Select first removes the previous one, then
 * loads "qtbase_" plus the language code from Qt's translation folder or from a "translations"
 * folder beside the program. The destructor removes the translator again.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

TQtTranslation::TQtTranslation() = default;

TQtTranslation::~TQtTranslation()
{
    Remove();
}

QString TQtTranslation::LanguageCode(int languageIndex)
{
    static const char* const codes[] = {"", "de", "fr", "nl", "es", "it", "pl"};
    if (languageIndex < 0 || languageIndex >= int(std::size(codes)))
        return {};
    return QString::fromLatin1(codes[languageIndex]);
}

void TQtTranslation::Remove()
{
    if (FTranslator) {
        QCoreApplication::removeTranslator(FTranslator.get());
        FTranslator.reset();
    }
}

bool TQtTranslation::Select(int languageIndex)
{
    Remove();
    const QString code = LanguageCode(languageIndex);
    // An empty code means either English, which needs nothing and returns true, or an out-of-range
    // index, which returns false.
    if (code.isEmpty())
        return languageIndex == 0;
    auto translator = std::make_unique<QTranslator>();
    // Qt's own folder first, then one beside the program.
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders) {
        // The first folder that yields the file wins. If neither does, the new translator is
        // discarded and none stays installed.
        if (translator->load(QStringLiteral("qtbase_") + code, folder)) {
            QCoreApplication::installTranslator(translator.get());
            FTranslator = std::move(translator);
            return true;
        }
    }
    return false;
}

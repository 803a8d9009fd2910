#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts (dialog buttons, the file and folder choosers, message boxes) in the
// interface language: Qt's translation of the language is installed in place of the previous
// one, and removed again for English or when the object goes.
class TQtTranslation {
public:
    TQtTranslation();
    ~TQtTranslation();
    TQtTranslation(const TQtTranslation&) = delete;
    TQtTranslation& operator=(const TQtTranslation&) = delete;

    // Language index 0..6 of the interface; false when Qt has no translation for it (English
    // needs none and is true).
    bool Select(int languageIndex);
    // The language code of an index ("de" ...); empty for English and invalid indexes.
    static QString LanguageCode(int languageIndex);

private:
    void Remove();
    std::unique_ptr<QTranslator> FTranslator;
};

#pragma once

#include <QObject>
#include <QString>

// The family of a cutter: decides which features and plots apply.
enum TCutterClass : quint8 { ccClassA, ccClassB, ccClassC, ccClassD, ccClassE, ccClassF, ccInvalid };

// Row of the model table (0-176 models, 177 the placeholder for no model) and brand index
// (0-10 brands, 11 every brand).
using TModelIndex = quint8;
using TBrandIndex = quint8;

struct TModelRow {
    const char* Name; // as the cutter spells it, words joined by "_"
    quint32 Number;   // 0 for models without one
    TBrandIndex Brand;
    TCutterClass Class;
};

// Maps a model name, a brand or a class onto the program's model table and keeps the row's
// model, brand and class with their display texts.
class TVarnoInfo : public QObject {
public:
    static constexpr int ModelCount = 178;
    static constexpr TModelIndex NoModel = 177;
    static constexpr int BrandCount = 12;
    static constexpr TBrandIndex AllBrands = 11;
    static constexpr int ClassCount = 7;

    explicit TVarnoInfo(QObject* parent = nullptr);

    // The table itself; an index outside it gives the placeholder row.
    static const TModelRow& Row(int index);
    static QString BrandText(int brand);
    static QString ClassText(TCutterClass cutterClass);
    // First model row (0-176) whose name equals name exactly; NoModel when none.
    static TModelIndex FindModel(const QString& name);

    TModelIndex ModelIndex() const { return FModelIndex; }
    QString ModelName() const { return FModelName; }
    TBrandIndex BrandIndex() const { return FBrandIndex; }
    QString BrandName() const { return FBrandName; }
    TCutterClass CutterClass() const { return FCutterClass; }
    QString ClassName() const { return FClassName; }
    quint32 ModelNumber() const { return FModelNumber; }

    // Blanks in the name count as "_"; an unknown name selects the placeholder row. Takes
    // everything from the row, the class included.
    void SetModel(const QString& name);
    // The row's model, brand and number (past the end: the placeholder); the class stays.
    void SetModelIndex(int index);
    // No model, the given brand (out of range: every brand); the class stays.
    void SetBrandIndex(int brand);
    // No model, every brand, the given class (out of range: class A).
    void SetCutterClass(int cutterClass);

private:
    void TakeRow(TModelIndex index);

    TModelIndex FModelIndex = NoModel;
    QString FModelName;
    TBrandIndex FBrandIndex = AllBrands;
    QString FBrandName;
    TCutterClass FCutterClass = ccInvalid;
    QString FClassName;
    quint32 FModelNumber = 0;
};

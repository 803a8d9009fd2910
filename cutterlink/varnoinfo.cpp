/*
 * Holds a fixed table of known cutter models, brand names and class names, and a selection that
 * names one model, brand and class at a time. The public lookups Row, BrandText and ClassText
 * clamp any index outside their table to the no-model row, the all-brands entry or the invalid
 * class, so callers get a usable entry for any integer. The setters all pass through TakeRow,
 * which copies index, name, brand and number from one row together, so these fields come from a
 * single row. Only SetModel and SetCutterClass also change the class; SetModelIndex keeps the
 * class already held.
 */
#include "varnoinfo.h"

namespace {

// The machines the program knows: Varno's own series first, then the partner brands that sell
// the same machines under their own names. The class of a row matters only for class F, which
// the firmware identification cannot tell apart.
constexpr TModelRow kModels[TVarnoInfo::ModelCount] = {
    {"Varno_CX_600", 1, 0, ccClassA}, // 0
    {"Varno_CX_750", 2, 0, ccClassA}, // 1
    {"Varno_CX_900", 3, 0, ccClassA}, // 2
    {"Varno_CX_1000", 4, 0, ccClassA}, // 3
    {"Varno_CX_1300", 5, 0, ccClassA}, // 4
    {"Varno_CX_1600", 6, 0, ccClassA}, // 5
    {"Varno_CX_1300_PRO", 7, 0, ccClassA}, // 6
    {"Varno_CX_1600_PRO", 8, 0, ccClassA}, // 7
    {"Varno_LX_600", 9, 0, ccClassA}, // 8
    {"Varno_LX_800", 10, 0, ccClassA}, // 9
    {"Varno_LX_1000", 11, 0, ccClassA}, // 10
    {"Varno_LX_1300", 12, 0, ccClassA}, // 11
    {"Varno_SX_500", 13, 0, ccClassB}, // 12
    {"Varno_SX_600", 14, 0, ccClassB}, // 13
    {"Varno_SX_750", 15, 0, ccClassB}, // 14
    {"Varno_SX_900", 16, 0, ccClassB}, // 15
    {"Varno_FX_1000", 17, 0, ccClassF}, // 16
    {"Varno_FX_1400", 18, 0, ccClassF}, // 17
    {"Varno_FX_1800", 19, 0, ccClassF}, // 18
    {"Varno_FX_2200", 20, 0, ccClassF}, // 19
    {"Varno_PX_300", 21, 0, ccClassD}, // 20
    {"Varno_PX_500", 22, 0, ccClassD}, // 21
    {"Varno_PX_700", 23, 0, ccClassD}, // 22
    {"Varno_DX_900", 24, 0, ccClassC}, // 23
    {"Varno_DX_1300", 25, 0, ccClassC}, // 24
    {"Varno_DX_1600", 26, 0, ccClassC}, // 25
    {"Varno_TX_1000", 27, 0, ccClassE}, // 26
    {"Varno_TX_1300", 28, 0, ccClassE}, // 27
    {"Varno_TX_1600", 29, 0, ccClassE}, // 28
    {"Varno_TX_2000", 30, 0, ccClassE}, // 29
    {"Varno_CX_600_BASIC", 0, 0, ccClassA}, // 30
    {"Varno_CX_1300_BASIC", 0, 0, ccClassA}, // 31
    {"Varno_FX_1300_SE", 0, 0, ccClassF}, // 32
    {"Varno_FX_1800_SE", 0, 0, ccClassF}, // 33
    {"Varno_MX_600", 31, 0, ccClassB}, // 34
    {"Varno_MX_900", 32, 0, ccClassB}, // 35
    {"Varno_MX_1300", 33, 0, ccClassB}, // 36
    {"Varno_CX_2000", 34, 0, ccClassA}, // 37
    {"Varno_LX_1600", 35, 0, ccClassA}, // 38
    {"Varno_SX_1000", 36, 0, ccClassB}, // 39
    {"Varno_TX_2400", 37, 0, ccClassE}, // 40
    {"Signara_S_60", 38, 1, ccClassA}, // 41
    {"Signara_S_75", 0, 1, ccClassA}, // 42
    {"Signara_S_100", 39, 1, ccClassA}, // 43
    {"Signara_S_130", 40, 1, ccClassA}, // 44
    {"Signara_S_160", 0, 1, ccClassA}, // 45
    {"Signara_S_180", 41, 1, ccClassA}, // 46
    {"Signara_SP_60", 42, 1, ccClassB}, // 47
    {"Signara_SP_75", 0, 1, ccClassB}, // 48
    {"Signara_SP_100", 43, 1, ccClassB}, // 49
    {"Signara_SP_130", 44, 1, ccClassB}, // 50
    {"Signara_SP_160", 0, 1, ccClassB}, // 51
    {"Signara_SP_180", 45, 1, ccClassB}, // 52
    {"Signara_SF_60", 46, 1, ccClassF}, // 53
    {"Signara_SF_75", 0, 1, ccClassF}, // 54
    {"Signara_SF_100", 47, 1, ccClassF}, // 55
    {"Signara_SF_130", 48, 1, ccClassF}, // 56
    {"Signara_SF_160", 0, 1, ccClassF}, // 57
    {"Signara_SF_180", 49, 1, ccClassF}, // 58
    {"Kestrel_KC_60", 50, 2, ccClassA}, // 59
    {"Kestrel_KC_75", 0, 2, ccClassA}, // 60
    {"Kestrel_KC_100", 51, 2, ccClassA}, // 61
    {"Kestrel_KC_130", 52, 2, ccClassA}, // 62
    {"Kestrel_KC_160", 0, 2, ccClassA}, // 63
    {"Kestrel_KC_180", 53, 2, ccClassA}, // 64
    {"Kestrel_KD_60", 54, 2, ccClassD}, // 65
    {"Kestrel_KD_75", 0, 2, ccClassD}, // 66
    {"Kestrel_KD_100", 55, 2, ccClassD}, // 67
    {"Kestrel_KD_130", 56, 2, ccClassD}, // 68
    {"Kestrel_KD_160", 0, 2, ccClassD}, // 69
    {"Kestrel_KD_180", 57, 2, ccClassD}, // 70
    {"Kestrel_KT_60", 58, 2, ccClassE}, // 71
    {"Kestrel_KT_75", 0, 2, ccClassE}, // 72
    {"Kestrel_KT_100", 59, 2, ccClassE}, // 73
    {"Kestrel_KT_130", 60, 2, ccClassE}, // 74
    {"Kestrel_KT_160", 0, 2, ccClassE}, // 75
    {"Kestrel_KT_180", 61, 2, ccClassE}, // 76
    {"Tallow_Finch_TF_60", 62, 3, ccClassA}, // 77
    {"Tallow_Finch_TF_75", 0, 3, ccClassA}, // 78
    {"Tallow_Finch_TF_100", 63, 3, ccClassA}, // 79
    {"Tallow_Finch_TF_130", 64, 3, ccClassA}, // 80
    {"Tallow_Finch_TF_160", 0, 3, ccClassA}, // 81
    {"Tallow_Finch_TF_180", 65, 3, ccClassA}, // 82
    {"Tallow_Finch_TFS_60", 66, 3, ccClassB}, // 83
    {"Tallow_Finch_TFS_75", 0, 3, ccClassB}, // 84
    {"Tallow_Finch_TFS_100", 67, 3, ccClassB}, // 85
    {"Tallow_Finch_TFS_130", 68, 3, ccClassB}, // 86
    {"Tallow_Finch_TFS_160", 0, 3, ccClassB}, // 87
    {"Tallow_Finch_TFS_180", 69, 3, ccClassB}, // 88
    {"Brimcut_BC_60", 70, 4, ccClassA}, // 89
    {"Brimcut_BC_75", 0, 4, ccClassA}, // 90
    {"Brimcut_BC_100", 71, 4, ccClassA}, // 91
    {"Brimcut_BC_130", 72, 4, ccClassA}, // 92
    {"Brimcut_BC_160", 0, 4, ccClassA}, // 93
    {"Brimcut_BC_180", 73, 4, ccClassA}, // 94
    {"Brimcut_BX_60", 74, 4, ccClassC}, // 95
    {"Brimcut_BX_75", 0, 4, ccClassC}, // 96
    {"Brimcut_BX_100", 75, 4, ccClassC}, // 97
    {"Brimcut_BX_130", 76, 4, ccClassC}, // 98
    {"Brimcut_BX_160", 0, 4, ccClassC}, // 99
    {"Brimcut_BX_180", 77, 4, ccClassC}, // 100
    {"Brimcut_BF_60", 78, 4, ccClassF}, // 101
    {"Brimcut_BF_75", 0, 4, ccClassF}, // 102
    {"Brimcut_BF_100", 79, 4, ccClassF}, // 103
    {"Brimcut_BF_130", 80, 4, ccClassF}, // 104
    {"Brimcut_BF_160", 0, 4, ccClassF}, // 105
    {"Brimcut_BF_180", 81, 4, ccClassF}, // 106
    {"Veloria_VL_60", 82, 5, ccClassB}, // 107
    {"Veloria_VL_75", 0, 5, ccClassB}, // 108
    {"Veloria_VL_100", 83, 5, ccClassB}, // 109
    {"Veloria_VL_130", 84, 5, ccClassB}, // 110
    {"Veloria_VL_160", 0, 5, ccClassB}, // 111
    {"Veloria_VL_180", 85, 5, ccClassB}, // 112
    {"Veloria_VE_60", 86, 5, ccClassE}, // 113
    {"Veloria_VE_75", 0, 5, ccClassE}, // 114
    {"Veloria_VE_100", 87, 5, ccClassE}, // 115
    {"Veloria_VE_130", 88, 5, ccClassE}, // 116
    {"Veloria_VE_160", 0, 5, ccClassE}, // 117
    {"Veloria_VE_180", 89, 5, ccClassE}, // 118
    {"Arvell_AR_60", 90, 6, ccClassA}, // 119
    {"Arvell_AR_75", 0, 6, ccClassA}, // 120
    {"Arvell_AR_100", 91, 6, ccClassA}, // 121
    {"Arvell_AR_130", 92, 6, ccClassA}, // 122
    {"Arvell_AR_160", 0, 6, ccClassA}, // 123
    {"Arvell_AR_180", 93, 6, ccClassA}, // 124
    {"Arvell_ARD_60", 94, 6, ccClassD}, // 125
    {"Arvell_ARD_75", 0, 6, ccClassD}, // 126
    {"Arvell_ARD_100", 0, 6, ccClassD}, // 127
    {"Arvell_ARD_130", 0, 6, ccClassD}, // 128
    {"Arvell_ARD_160", 0, 6, ccClassD}, // 129
    {"Arvell_ARD_180", 0, 6, ccClassD}, // 130
    {"Mistral_MP_60", 0, 7, ccClassA}, // 131
    {"Mistral_MP_75", 0, 7, ccClassA}, // 132
    {"Mistral_MP_100", 0, 7, ccClassA}, // 133
    {"Mistral_MP_130", 0, 7, ccClassA}, // 134
    {"Mistral_MP_160", 0, 7, ccClassA}, // 135
    {"Mistral_MP_180", 0, 7, ccClassA}, // 136
    {"Mistral_MPX_60", 0, 7, ccClassC}, // 137
    {"Mistral_MPX_75", 0, 7, ccClassC}, // 138
    {"Mistral_MPX_100", 0, 7, ccClassC}, // 139
    {"Mistral_MPX_130", 0, 7, ccClassC}, // 140
    {"Mistral_MPX_160", 0, 7, ccClassC}, // 141
    {"Mistral_MPT_60", 0, 7, ccClassE}, // 142
    {"Mistral_MPT_75", 0, 7, ccClassE}, // 143
    {"Mistral_MPT_100", 0, 7, ccClassE}, // 144
    {"Mistral_MPT_130", 0, 7, ccClassE}, // 145
    {"Mistral_MPT_160", 0, 7, ccClassE}, // 146
    {"Quillon_Q_60", 0, 8, ccClassA}, // 147
    {"Quillon_Q_75", 0, 8, ccClassA}, // 148
    {"Quillon_Q_100", 0, 8, ccClassA}, // 149
    {"Quillon_Q_130", 0, 8, ccClassA}, // 150
    {"Quillon_Q_160", 0, 8, ccClassA}, // 151
    {"Quillon_QS_60", 0, 8, ccClassB}, // 152
    {"Quillon_QS_75", 0, 8, ccClassB}, // 153
    {"Quillon_QS_100", 0, 8, ccClassB}, // 154
    {"Quillon_QS_130", 0, 8, ccClassB}, // 155
    {"Quillon_QS_160", 0, 8, ccClassB}, // 156
    {"Pellan_PL_60", 0, 9, ccClassA}, // 157
    {"Pellan_PL_75", 0, 9, ccClassA}, // 158
    {"Pellan_PL_100", 0, 9, ccClassA}, // 159
    {"Pellan_PL_130", 0, 9, ccClassA}, // 160
    {"Pellan_PL_160", 0, 9, ccClassA}, // 161
    {"Pellan_PLF_60", 0, 9, ccClassF}, // 162
    {"Pellan_PLF_75", 0, 9, ccClassF}, // 163
    {"Pellan_PLF_100", 0, 9, ccClassF}, // 164
    {"Pellan_PLF_130", 0, 9, ccClassF}, // 165
    {"Pellan_PLF_160", 0, 9, ccClassF}, // 166
    {"Norvik_NV_60", 0, 10, ccClassA}, // 167
    {"Norvik_NV_75", 0, 10, ccClassA}, // 168
    {"Norvik_NV_100", 0, 10, ccClassA}, // 169
    {"Norvik_NV_130", 0, 10, ccClassA}, // 170
    {"Norvik_NV_160", 0, 10, ccClassA}, // 171
    {"Norvik_NVE_60", 0, 10, ccClassE}, // 172
    {"Norvik_NVE_75", 0, 10, ccClassE}, // 173
    {"Norvik_NVE_100", 0, 10, ccClassE}, // 174
    {"Norvik_NVE_130", 0, 10, ccClassE}, // 175
    {"Norvik_NVE_160", 0, 10, ccClassE}, // 176
    {"xxxxxxxxxxxx", 0, TVarnoInfo::AllBrands, ccInvalid}, // 177: no model
};

// Indexed by the brand field of a model row. The last entry is the one AllBrands selects, and it
// is also the fallback for an out-of-range brand.
const char* const kBrands[TVarnoInfo::BrandCount] = {
    "Varno",
    "Signara",
    "Kestrel",
    "Tallow & Finch",
    "Brimcut",
    "Veloria",
    "Arvell",
    "Mistral",
    "Quillon",
    "Pellan",
    "Norvik",
    "All brands",
};

// Indexed by TCutterClass in enum order, Class A through Class F. The last entry is reached
// through ccInvalid and is the fallback for any value outside the table.
const char* const kClasses[TVarnoInfo::ClassCount] = {
    "Class A",
    "Class B",
    "Class C",
    "Class D",
    "Class E",
    "Class F",
    "Unknown class",
};

} // namespace

// Starts with the no-model row's name, the all-brands text and the invalid-class text, so a new
// object reads as "nothing selected". Model index, brand index, number and class take their
// defaults from the class declaration.
TVarnoInfo::TVarnoInfo(QObject* parent)
    : QObject(parent)
    , FModelName(QLatin1String(kModels[NoModel].Name))
    , FBrandName(BrandText(AllBrands))
    , FClassName(ClassText(ccInvalid))
{
    setObjectName(QStringLiteral("VarnoInfo1"));
}

// Returns a reference into the static table, which stays valid for the life of the program.
const TModelRow& TVarnoInfo::Row(int index)
{
    // Any index out of range gives the no-model row instead of reading past the array. For
    // example, Row(-1) and Row(ModelCount) both give that row.
    return kModels[index >= 0 && index < ModelCount ? index : NoModel];
}

QString TVarnoInfo::BrandText(int brand)
{
    return QLatin1String(kBrands[brand >= 0 && brand < BrandCount ? brand : AllBrands]);
}

// The enum is converted to int so that a value cast in from outside the enum's range can still be
// bounds-checked.
QString TVarnoInfo::ClassText(TCutterClass cutterClass)
{
    const int c = int(cutterClass);
    return QLatin1String(kClasses[c >= 0 && c < ClassCount ? c : int(ccInvalid)]);
}

// Compares the name exactly, case and underscores included, so a name with blanks must be
// converted first, as SetModel does. If the table held the same name twice, the first row would
// win.
TModelIndex TVarnoInfo::FindModel(const QString& name)
{
    // The loop stops before NoModel, so the no-model row's name never matches and an unknown name
    // falls through to NoModel.
    for (int i = 0; i < NoModel; ++i) {
        if (name == QLatin1String(kModels[i].Name))
            return TModelIndex(i);
    }
    return NoModel;
}

// Copies index, name, brand and number from the same row so they never disagree. The class is left
// alone, and each caller decides whether to set it.
void TVarnoInfo::TakeRow(TModelIndex index)
{
    const TModelRow& row = Row(index);
    FModelIndex = index;
    FModelName = QLatin1String(row.Name);
    FBrandIndex = row.Brand;
    FBrandName = BrandText(row.Brand);
    FModelNumber = row.Number;
}

// Turns a display name such as "Varno CX 600" into the table key "Varno_CX_600". FindModel returns
// row 0, and the selection becomes number 1, brand 0 ("Varno") and class A. An unknown name
// selects the no-model row, with brand AllBrands and the invalid class.
void TVarnoInfo::SetModel(const QString& name)
{
    QString key = name;
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    TakeRow(FindModel(key));
    // Read back through FModelIndex, which TakeRow has just set, so the class belongs to the same
    // row as the name.
    FCutterClass = Row(FModelIndex).Class;
    FClassName = ClassText(FCutterClass);
}

// Only indices below NoModel are taken, so asking for the no-model row or any invalid index both
// lead to NoModel. The class held before the call stays unchanged, even if it belongs to another
// model.
void TVarnoInfo::SetModelIndex(int index)
{
    TakeRow(index >= 0 && index < NoModel ? TModelIndex(index) : NoModel);
}

// Clears the model first, because a model from another brand would contradict the new brand.
// TakeRow(NoModel) sets the brand to AllBrands, and the next line then replaces it. An
// out-of-range brand leaves AllBrands.
void TVarnoInfo::SetBrandIndex(int brand)
{
    TakeRow(NoModel);
    FBrandIndex = brand >= 0 && brand < BrandCount ? TBrandIndex(brand) : AllBrands;
    FBrandName = BrandText(FBrandIndex);
}

// Clears the model and, through the no-model row, resets the brand to AllBrands before the class
// is set.
void TVarnoInfo::SetCutterClass(int cutterClass)
{
    TakeRow(NoModel);
    // Accepts 0 to ccClassF. Any other value, ccInvalid included, becomes class A here, whereas
    // ClassText maps such values to the invalid entry. For example, SetCutterClass(9) gives "Class
    // A".
    FCutterClass = cutterClass >= 0 && cutterClass <= int(ccClassF) ? TCutterClass(cutterClass) : ccClassA;
    FClassName = ClassText(FCutterClass);
}

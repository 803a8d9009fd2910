/*
 * Checks the shipped cutter profiles and the profile loader. A parameterised fixture starts a
 * virtual cutter for each entry of kProfiles and opens the line with kOpen. It then compares the
 * menus, the model reply, the optional items, the serial number and the error report against the
 * flags in that entry. MenuLines parses whole-menu replies and collects the item types they use. A
 * second test feeds malformed JSON to TCutterProfile and expects each refusal to name the
 * offending field, then tries an unknown profile name and an oversized file.
 */
#include "simfixture.h"

#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

// One shipped profile and what it must offer. Configurations is the top of the CONFIGUSER range.
// Each flag says whether its probe in the test must succeed (true) or answer ERROR (false):
// NameItems probes USER01NAME, CalibrationItems probes X_CALIBRATION, and Sensors probes
// FRONT_SENSOR_LEVEL and READ_MEDIA_SENSORS.
struct TProfileCase {
    const char* Name;
    const char* Model;
    int Configurations;
    bool NameItems;
    bool CalibrationItems;
    bool Media;
    bool Sensors;
};

// Name is both the profile passed to Start and the suffix of the test name, so each one must be
// unique and made only of letters, digits or underscores.
const TProfileCase kProfiles[] = {
    {"current", "Varno_CX_1300", 8, true, true, true, true},
    {"older", "Varno_LX_1000", 6, true, false, true, true},
    {"fourusers", "Varno_SX_600", 4, false, true, true, true},
    {"classf", "Varno_FX_1800", 8, true, true, true, true},
    {"nomedia", "Varno_CX_900", 8, true, true, false, true},
    {"nosensors", "Varno_PX_500", 8, true, true, true, false},
};

class ShippedProfile : public CutterTest, public ::testing::WithParamInterface<TProfileCase> {
protected:
    // The lines of a whole-menu reply, checked against the description grammar.
    QList<QByteArray> MenuLines(const QByteArray& request, QSet<QByteArray>* kinds)
    {
        // The reply must end with CR, LF and the prompt; chopped(3) drops those three bytes so
        // that the last split line is not empty.
        const QByteArray reply = Ask(request);
        EXPECT_TRUE(reply.endsWith("\r\n>"));
        QList<QByteArray> lines = reply.chopped(3).split('\n');
        for (QByteArray& l : lines)
            l = l.trimmed();
        // The first line is the count header: 42 item lines must come after "42 ITEMS-". takeFirst
        // runs before the comparison, so lines.size() counts only the items.
        const QByteArray count = lines.takeFirst();
        EXPECT_EQ(count, QByteArray::number(lines.size()) + " ITEMS-");
        // Each item line reads KEY : type{range} = value, and the capture is the type. The pattern
        // is static, so it is compiled once for every call.
        static const QRegularExpression grammar(QStringLiteral("^[A-Z0-9_]+ : (numeric|enumtext|string|array)\\{[^}]*\\} = \\S.*$"));
        for (const QByteArray& l : lines) {
            const auto m = grammar.match(QString::fromLatin1(l));
            EXPECT_TRUE(m.hasMatch()) << l.toStdString();
            // When the match fails, captured(1) is empty and an empty kind is inserted, so the set
            // comparison in the test fails as well.
            kinds->insert(m.captured(1).toLatin1());
        }
        return lines;
    }
};

} // namespace

TEST_P(ShippedProfile, ServesWhatItDescribes)
{
    const TProfileCase& p = GetParam();
    Start(QString::fromLatin1(p.Name));
    ASSERT_EQ(Ask(kOpen), kReady);
    QSet<QByteArray> kinds;
    // The user menu needs at least 40 items and the system menu at least 10. kinds collects from
    // both menus, so each of the four types must appear in one or the other.
    EXPECT_GE(MenuLines("MENU.", &kinds).size(), 40);
    EXPECT_GE(MenuLines("SYS_MENU.", &kinds).size(), 10);
    EXPECT_EQ(kinds, (QSet<QByteArray>{"numeric", "enumtext", "string", "array"}));

    const QByteArray model = Ask("QUERY.");
    EXPECT_TRUE(model.startsWith(QByteArray(p.Model) + "\r\n")) << model.toStdString();
    // Items that every profile must describe, whatever its flags say.
    for (const char* key : {"TOOL", "EMULATION", "SPECIAL_LOAD", "BAUD_RATE", "RECUT_OFFSET", "MARKER_X_DIS", "MARKER_Y_DIS",
             "MARKER_X_SIZE", "MARKER_Y_SIZE", "MARKER_X_N", "CONFIGUSER", "KNIFE_PRESSURE", "DRAG_OFFSET", "POUNC_PRESSURE"})
        EXPECT_FALSE(Ask("MENU " + QByteArray(key) + ".").contains("ERROR")) << key;
    const QByteArray tool = Ask("MENU TOOL.");
    for (const char* word : {"DRAG_KNIFE", "POUNCER", "TANGENTIAL_KNIFE", "EXTRA_PEN"})
        EXPECT_TRUE(tool.contains(word)) << word;
    EXPECT_TRUE(Ask("MENU EMULATION.").contains("DMPL"));
    EXPECT_TRUE(Ask("MENU SPECIAL_LOAD.").contains("ZILO"));

    // For example, Configurations 6 expects {1..6} in the CONFIGUSER description.
    EXPECT_EQ(Ask("MENU CONFIGUSER.").contains("{1.." + QByteArray::number(p.Configurations) + "}"), true);
    EXPECT_EQ(Ask("MENU USER01NAME.").contains("ERROR"), !p.NameItems);
    EXPECT_EQ(Ask("MENU X_CALIBRATION.").contains("ERROR"), !p.CalibrationItems);
    EXPECT_EQ(Ask("MENU FRONT_SENSOR_LEVEL.").contains("ERROR"), !p.Sensors);
    EXPECT_EQ(Ask("READ_MEDIA_SENSORS.").contains("ERROR"), !p.Sensors);

    // The serial number item and memory words 0 to 2 agree.
    const QVector<quint16> m = Cutter.Memory();
    // The ASSERT stops the test before words 0 to 2 are indexed when the memory is too short.
    ASSERT_GE(m.size(), 200);
    EXPECT_LE(m.size(), 400);
    // Word 0 carries extra high bits: bits 4 to 7 extend word 1, and bits 2 and 3 extend word 2.
    // For example, m[0]=0x0014, m[1]=1 and m[2]=5 give high 1*65536+1=65537 and low
    // 1*65536+5=65541, printed as 065537-65541, which is 12 characters.
    const uint high = ((m[0] >> 4) & 0xF) * 65536u + m[1];
    const uint low = ((m[0] >> 2) & 0x3) * 65536u + m[2];
    const QByteArray serial = QByteArray::number(high).rightJustified(6, '0') + "-" + QByteArray::number(low).rightJustified(5, '0');
    EXPECT_EQ(Ask("SYS_MENU SERIAL_NUMBER."), "SERIAL_NUMBER : string{12} = " + serial + "\r\n>");

    // END. must answer READY before the report is requested. The report ends with a carriage
    // return rather than the prompt, so it is read up to '\r'.
    ASSERT_EQ(Ask("END."), kReady);
    const QByteArray report = Ask(";: ECM ER", '\r');
    // A profile without media reports zeros in the last two fields of its report.
    EXPECT_EQ(report.endsWith(",0,0)\r"), !p.Media) << report.toStdString();
}

// Each instance is named after its profile, for example
// Sim/ShippedProfile.ServesWhatItDescribes/nomedia.
INSTANTIATE_TEST_SUITE_P(Sim, ShippedProfile, ::testing::ValuesIn(kProfiles),
    [](const ::testing::TestParamInfo<TProfileCase>& info) { return std::string(info.param.Name); });

// Each fault is refused with a message that names the field.
TEST(CutterProfile, RejectsBrokenProfiles)
{
    struct TCase {
        const char* Json;
        const char* Field; // the message names it
    };
    // Each entry breaks one rule: a wrong JSON shape, a value out of range or of the wrong type, a
    // clash between fields, or a duplicate key. The expected text is the field path as the loader
    // reports it, with array indices; for example, userMenu[1].key is the second of two items that
    // are both keyed A.
    const TCase cases[] = {
        {"[1]", "JSON object"},
        {"{\"model\": ", "not valid JSON"},
        {R"({"baudRate": 1200})", "baudRate"},
        {R"({"serviceCode": "01 02"})", "serviceCode"},
        {R"({"serviceCode": "1FF 02 03 04"})", "serviceCode"},
        {R"({"userConfigurations": 0})", "userConfigurations"},
        {R"({"userConfigurations": 2000000000})", "userConfigurations"},
        {R"({"userConfigurations": "8"})", "userConfigurations"},
        {R"({"userConfigurations": 2, "activeConfiguration": 3})", "activeConfiguration"},
        {R"({"model": "CX\r\n>"})", "model"},
        {R"({"serialNumber": "12-34-56"})", "serialNumber"},
        {R"({"queryAll": ["A", 7]})", "queryAll[1]"},
        {R"({"media": {"length": -1}})", "media.length"},
        {R"({"media": {"width": 1e12}})", "media.width"},
        {R"({"media": {"loaded": "yes"}})", "media.loaded"},
        {R"({"sensors": {"front": {"onMedia": 70000}}})", "sensors.front.onMedia"},
        {R"({"sensors": 1})", "sensors"},
        {R"({"ntReport": [1]})", "ntReport"},
        {R"({"memory": ["0000 12345"]})", "memory[0]"},
        {R"({"userMenu": {"key": "A"}})", "userMenu"},
        {R"({"systemMenu": [5]})", "systemMenu[0]"},
        {R"({"userMenu": [{"key": "A", "type": "float", "value": 1}]})", "userMenu[0].type"},
        {R"({"userMenu": [{"key": "a b", "type": "numeric", "value": 1}]})", "userMenu[0].key"},
        {R"({"userMenu": [{"key": "A", "type": "numeric", "range": [0, 9], "value": "x"}]})", "userMenu[0].value"},
        {R"({"userMenu": [{"key": "A", "type": "numeric", "range": [0, 9], "value": 1e300}]})", "userMenu[0].value"},
        {R"({"userMenu": [{"key": "A", "type": "numeric", "range": [9, 0], "value": 1}]})", "userMenu[0].range"},
        {R"({"userMenu": [{"key": "A", "type": "numeric", "range": [0, 9]}]})", "userMenu[0].value"},
        {R"({"userConfigurations": 2, "userMenu": [{"key": "A", "type": "numeric", "range": [0, 9], "values": [1, 2, 3]}]})",
         "userMenu[0].values"},
        {R"({"userMenu": [{"key": "A", "type": "enumtext", "options": ["ON"], "value": "OFF"}]})", "userMenu[0].value"},
        {R"({"userMenu": [{"key": "A", "type": "enumtext", "options": [], "value": "OFF"}]})", "userMenu[0].options"},
        {R"({"userMenu": [{"key": "A", "type": "string", "length": 100000, "value": "x"}]})", "userMenu[0].length"},
        {R"({"userMenu": [{"key": "A", "type": "numeric", "value": 1}, {"key": "A", "type": "numeric", "value": 2}]})", "userMenu[1].key"},
        {R"({"memory": ["0000"], "userMenu": [{"key": "A", "type": "numeric", "value": 1, "memoryWord": 5}]})", "userMenu[0].memoryWord"},
    };
    for (const TCase& c : cases) {
        // A fresh profile for each case, so that a failed load cannot leave state behind for the
        // next one.
        TCutterProfile p;
        QString error;
        EXPECT_FALSE(p.LoadFromJson(c.Json, &error)) << c.Json;
        EXPECT_TRUE(error.contains(QLatin1String(c.Field)))
            << c.Json << " -> " << error.toStdString();
    }
    TCutterProfile p;
    QString error;
    // An unknown name must fail with a message that lists the known profiles, so "current" has to
    // appear in it.
    EXPECT_FALSE(p.Load(QStringLiteral("no-such-profile"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("current"))) << "the message lists the known profiles";

    // A file far larger than any profile is not read whole.
    QTemporaryFile big;
    ASSERT_TRUE(big.open());
    // Whitespace alone would fail parsing with a different message, so the "too large" text shows
    // that the size is refused before the content is parsed.
    big.write(QByteArray(5 * 1024 * 1024, ' '));
    big.close();
    EXPECT_FALSE(p.Load(big.fileName(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
}

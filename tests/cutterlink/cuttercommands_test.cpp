/*
 * Checks CutterCommands' pure functions: the bytes each command builder produces, the tests and
 * trims applied to cutter replies, the scanf-like report scanner, and the service code kept in
 * settings. Each case compares built or parsed bytes with literal expectations, so a change of
 * spacing or terminator in any builder shows up here. Only the service-code test touches the
 * settings store, and it does so inside a TempConfig.
 */
#include "cuttercommands.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace CutterCommands;

TEST(CutterCommands, OpenerForms)
{
    // The opener forms differ only in their last character, and Direct has none, so the command
    // follows it at once.
    EXPECT_EQ(Opener(), QByteArray("\x1b;@:\n"));
    EXPECT_EQ(Opener(TOpener::CarriageReturn), QByteArray("\x1b;@:\r"));
    EXPECT_EQ(Opener(TOpener::Blank), QByteArray("\x1b;@: "));
    EXPECT_EQ(Opener(TOpener::Direct) + Menu("TOOL"), QByteArray("\x1b;@:MENU TOOL."));
}

TEST(CutterCommands, CommandsAsSent)
{
    // Spacing differs by builder and must match byte for byte: Set uses " = " by default and "="
    // with Tight, SetConfigUser(4, false) drops the '=', SetUserName ends with ". ", and StoreSys
    // is padded with blanks.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {Menu(), "MENU."},
        {Menu("TOOL"), "MENU TOOL."},
        {SysMenu("SERIAL_NUMBER"), "SYS_MENU SERIAL_NUMBER."},
        {MenuUserName(3), "MENU USER03NAME."},
        {MenuUserName(12), "MENU USER12NAME."},
        {MenuConfigUser(), "MENU CONFIGUSER."},
        {Set("PRESSURE", 120), "SET PRESSURE = 120."},
        {Set("PRESSURE", -5, TSpacing::Tight), "SET PRESSURE=-5."},
        {SetSys("LANGUAGE", "GERMAN"), "SETSYS LANGUAGE=GERMAN."},
        {SetUserName(2, "VINYL"), "SET USER02NAME = VINYL. "},
        {SetConfigUser(4), "SET CONFIGUSER=4."},
        {SetConfigUser(4, false), "SET CONFIGUSER 4."},
        {SetOrigin(-100, 2500), "SET_ORIGIN = -100,2500."},
        {SetEmulation("DMPL"), "SET EMULATION=DMPL."},
        {SetEmulation("DMPL", TSpacing::Spaced), "SET EMULATION = DMPL."},
        {Set("BAUD_RATE", 38400), "SET BAUD_RATE = 38400."},
        {SetSpecialLoad("ZILO"), "SET SPECIAL_LOAD=ZILO."},
        {SetSpecialLoad("ZILO_BARCODE", false), "SET SPECIAL_LOAD ZILO_BARCODE."},
        {SetSensorLevel(true, 55), "SET FRONT_SENSOR_LEVEL = 55."},
        {SetSensorLevel(false, 60), "SET BACK_SENSOR_LEVEL = 60."},
        {Recut(2), "RECUT 2."},
        {StoreSys(), "STORE SYS.      "},
        {SweepMediaSensors(false) + End(), "SWEEP_MEDIA_SENSORS OFF.END."},
        {Query("MODEL_7"), "QUERY MODEL_7."},
        {Dmpl::Point(-10, 20), "-10,20"},
        {Dmpl::Advance(880), "F880"},
        {Dmpl::ReportRequest(), ";: ECM ER"},
    };
    // Each built command is compared with its expected bytes exactly.
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
}

TEST(CutterCommands, ReplyTests)
{
    EXPECT_TRUE(IsReady("READY\r\n>"));
    EXPECT_TRUE(IsError("ERROR : BAD COMMAND.\r\n>"));
    EXPECT_TRUE(IsError("BAD COMMAND>"));
    EXPECT_TRUE(IsAlive("ERROR : BAD COMMAND.>"));
    EXPECT_TRUE(IsAlive("READY>"));
    // An empty reply does not count as alive, and neither does a reply that holds a control
    // character.
    EXPECT_FALSE(IsAlive(""));
    EXPECT_FALSE(IsAlive("garbage\x7f>"));

    // Blanks and control characters are trimmed at both ends, while the prompt '>' inside the
    // reply stays.
    EXPECT_EQ(TrimReply(" \r\n\tREADY\r\n>\r\n\x01"), QByteArray("READY\r\n>"));
    // Characters above 127 are text, not blanks.
    EXPECT_EQ(TrimReply("\xe9t\xe9 "), QByteArray("\xe9t\xe9"));
    EXPECT_EQ(TrimReply("\r\n"), QByteArray());
}

TEST(CutterCommands, LeftoverAcknowledgementIsStripped)
{
    EXPECT_EQ(StripAcknowledgement("READY\r\n>MODEL_X\r\n9910 A\r\n>"), QByteArray("MODEL_X\r\n9910 A\r\n>"));
    EXPECT_EQ(StripAcknowledgement("BAD COMMAND>X\r\n>"), QByteArray("X\r\n>"));
    // No acknowledgement: the reply stays whole even with a prompt in it.
    EXPECT_EQ(StripAcknowledgement("MODEL_X\r\n>"), QByteArray("MODEL_X\r\n>"));

    TQueryReply q;
    // The acknowledgement is stripped first; then the model and firmware lines come out without
    // their surrounding blanks.
    ASSERT_TRUE(ParseQuery("READY\r\n>\r\n  VINYL_CUTTER_60 \r\n9910 V1.2\r\n>", &q));
    EXPECT_EQ(q.Model, QByteArray("VINYL_CUTTER_60"));
    EXPECT_EQ(q.Firmware, QByteArray("9910 V1.2"));
    // A reply that is only an acknowledgement holds no query data.
    EXPECT_FALSE(ParseQuery("READY>", &q));
}

TEST(CutterCommands, StatusLines)
{
    for (const char* line : {"STORING TO NVRAM", "STORING TO RAM", "RESTORING FROM NVRAM", "READY.",
             "ERROR : BAD COMMAND.", "42 ITEMS-"})
        EXPECT_TRUE(IsStatusLine(line)) << line;
    EXPECT_FALSE(IsStatusLine("PRESSURE : NUMERIC{0,250,1} = 120"));
}

TEST(CutterCommands, ReportsScanLikeScanf)
{
    QList<qint64> n;
    // The return value is the count of numbers scanned, here all 8, and negative numbers are kept.
    EXPECT_EQ(ScanReport("(0,0,12,-3, 100,200,15000,6100)\r", 8, &n, TReportForm::WithParen), 8);
    EXPECT_EQ(n.at(6), 15000);
    EXPECT_EQ(n.at(3), -3);
    // The whole-reply form wants "(" first; the other drops everything up to it.
    EXPECT_EQ(ScanReport("READY (1,2)", 2, &n, TReportForm::WithParen), 0);
    EXPECT_EQ(ScanReport("READY (1,2)", 2, &n, TReportForm::AfterParen), 2);
    // A blank before a comma ends the scan, as with scanf.
    EXPECT_EQ(ScanReport("(1 ,2)", 2, &n, TReportForm::WithParen), 1);
    EXPECT_EQ(ScanReport("(1,x)", 2, &n, TReportForm::WithParen), 1);
    // Eleven numbers are scanned when eleven are asked for.
    EXPECT_EQ(ScanReport("(11,22,33,44,55,66,77,88,99,10,11)", 11, &n, TReportForm::WithParen), 11);
}

TEST(CutterCommands, ServiceCodeIsASetting)
{
    TempConfig config;
    TSettingsStore store(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    EXPECT_EQ(LoadServiceCode(store), DefaultServiceCode());
    // The code is 4 bytes, which is the eight hexadecimal digits the stored form requires.
    EXPECT_EQ(DefaultServiceCode().size(), 4);
    EXPECT_EQ(NvramRead(DefaultServiceCode()), ";: NR" + DefaultServiceCode());
    EXPECT_EQ(NvramTest(DefaultServiceCode()), "NT" + DefaultServiceCode());

    StoreServiceCode(store, QByteArray("\x01\x02\xfe\x7f", 4));
    // Any 4 bytes survive the round trip, including bytes above 127.
    EXPECT_EQ(LoadServiceCode(store), QByteArray("\x01\x02\xfe\x7f", 4));
    // Anything but eight hexadecimal digits falls back to the built-in code.
    for (const char* bad : {"0102FE", "0102FE7G", "0102FE7F00"}) {
        // Six digits, a non-hexadecimal digit and ten digits each fall back to the default.
        store.WriteString(QStringLiteral("Service"), QStringLiteral("Access Code"), QString::fromLatin1(bad));
        EXPECT_EQ(LoadServiceCode(store), DefaultServiceCode()) << bad;
    }
}

TEST(CutterCommands, OnlyTheCuttersErrorLineIsARefusal)
{
    // The cutter's error line counts wherever it appears, even after an earlier READY.
    for (const char* reply : {"ERROR : BAD VALUE.\r\n>", "READY.\r\n>ERROR : NO MEDIA.\r\n>", ">BAD COMMAND"})
        EXPECT_TRUE(IsError(reply)) << reply;
    // The word ERROR or ERRORS inside a setting's value or its list of choices is not a refusal.
    for (const char* reply : {"USER01NAME : STRING{8} = NO_ERRORS\r\n>", "MODE : ENUM{TEXT,ERRORS} = TEXT\r\n>",
             "READY.\r\n>"})
        EXPECT_FALSE(IsError(reply)) << reply;
}

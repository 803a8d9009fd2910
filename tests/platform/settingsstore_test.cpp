/*
 * Checks TSettingsStore, which keeps values in named sections under a backslash-separated key
 * path. TempConfig from test support gives each test its own config folder. The tests cover
 * defaults, values surviving a reopen, how booleans and integers are read from stored text, and
 * stores for different keys staying apart. They also check that key paths with .. and value names
 * with slashes stay inside the config folder.
 */
#include "settingsstore.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

TEST(SettingsStore, MissingValuesTakeTheirDefaults)
{
    TempConfig config;
    // Reopening the same values needs this exact key text.
    TSettingsStore s(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    EXPECT_EQ(s.ReadInteger("Main", "Menu View", 3), 3);
    EXPECT_EQ(s.ReadString("Main", "Spooler File Extension", "sdc"), QString("sdc"));
    EXPECT_TRUE(s.ReadBool("Main", "Sync Cutter Menu", true));
    EXPECT_FALSE(s.ReadBool("Main", "Show Time", false));
    // Reading with a default does not create the value.
    EXPECT_FALSE(s.ValueExists("Main", "Menu View"));
}

TEST(SettingsStore, ValuesSurviveAReopenAndLiveUnderTheConfigFolder)
{
    TempConfig config;
    {
        // This store is destroyed at the closing brace, before a new store opens the same key and
        // reads back what it left.
        TSettingsStore s(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
        s.WriteInteger("Main", "Last Action", 7);
        s.WriteString("Main", "Barcode Root Folder", "c:\\");
        s.WriteBool("Main", "Show Num", true);
        s.WriteString("ComPort1", "Port", "/dev/ttyUSB0");
        EXPECT_TRUE(s.FileName().startsWith(config.Path()));
    }
    TSettingsStore s(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    EXPECT_EQ(s.ReadInteger("Main", "Last Action", 0), 7);
    EXPECT_EQ(s.ReadString("Main", "Barcode Root Folder", ""), QString("c:\\"));
    EXPECT_TRUE(s.ReadBool("Main", "Show Num", false));
    EXPECT_EQ(s.ReadString("ComPort1", "Port", ""), QString("/dev/ttyUSB0"));
    EXPECT_TRUE(s.SectionExists("ComPort1"));
    EXPECT_TRUE(s.ReadSection("Main").contains("Show Num"));
}

TEST(SettingsStore, BooleansAreStoredAsZeroOrOneAndAnyNonZeroNumberIsTrue)
{
    TempConfig config;
    TSettingsStore s(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    s.WriteBool("Main", "Show Caps", true);
    EXPECT_EQ(s.ReadInteger("Main", "Show Caps", -1), 1);
    s.WriteBool("Main", "Show Caps", false);
    EXPECT_EQ(s.ReadInteger("Main", "Show Caps", -1), 0);

    // Stored text that parses as a number decides the result: 0 is false and any other number is
    // true. Text that is not a number yields the default, whichever it is.
    const struct { const char* stored; bool def; bool expected; } cases[] = {
        {"0", true, false}, {"1", false, true}, {"2", false, true}, {"-1", false, true},
        {"not a number", true, true}, {"not a number", false, false},
    };
    for (const auto& c : cases) {
        s.WriteString("Main", "Flag", QString::fromLatin1(c.stored));
        EXPECT_EQ(s.ReadBool("Main", "Flag", c.def), c.expected) << c.stored;
    }
    s.WriteString("Main", "Count", "abc");
    // Integers follow the same rule: unparsable text gives the default.
    EXPECT_EQ(s.ReadInteger("Main", "Count", 42), 42);
}

TEST(SettingsStore, SeparateKeysDoNotSeeEachOther)
{
    TempConfig config;
    TSettingsStore program(QStringLiteral("\\Software\\Varno\\Orvanta\\"));
    TSettingsStore station(QStringLiteral("\\Software\\Varno\\Pelgrade\\"));
    program.WriteString("Main", "Flash File 0", "program");
    station.WriteString("Main", "Flash File 0", "station");
    station.WriteString("Validation", "Machine Settings File", "m.txt");
    // Different keys map to different files.
    EXPECT_NE(program.FileName(), station.FileName());
    EXPECT_EQ(program.ReadString("Main", "Flash File 0", ""), QString("program"));
    EXPECT_EQ(station.ReadString("Main", "Flash File 0", ""), QString("station"));
    EXPECT_FALSE(program.ValueExists("Validation", "Machine Settings File"));
}

TEST(SettingsStore, NamesWithSlashesAndKeysWithDotsStayInside)
{
    TempConfig config;
    // A key with .. segments still maps to a file under the config folder.
    TSettingsStore s(QStringLiteral("\\..\\..\\Escape\\"));
    EXPECT_TRUE(s.FileName().startsWith(config.Path()));
    s.WriteString("Recent Files", "a/b\\c", "x");
    // Flush writes the value out while this store is still alive, so a second store on the same
    // key can read it.
    s.Flush();
    TSettingsStore again(QStringLiteral("\\..\\..\\Escape\\"));
    EXPECT_EQ(again.ReadString("Recent Files", "a/b\\c", ""), QString("x"));
    EXPECT_EQ(again.ReadSection("Recent Files"), QStringList{"a/b\\c"});
    again.EraseSection("Recent Files");
    EXPECT_FALSE(again.SectionExists("Recent Files"));
}

/*
 * Checks host detection and path mapping against Wine prefixes. A prefix comes either from a
 * captured registry or from keys and folders written by TPrefixBuilder. The order is always the
 * same: build the prefix (or Write it), construct TWinePrefix on its folder and Load it, then ask
 * THostDetection about installed hosts, root folders and label states. Root lookups that find
 * nothing return the text "0", not an empty string, and the tests compare against that.
 */
#include "hostdetection.h"
#include "prefixbuilder.h"
#include "qtprint.h"
#include "wineprefix.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Registry class IDs of the scripting component. The table below shows version 10 accepting only
// Vba10, while the other versions take Vba.
const QString Vba = QStringLiteral("{8F0D99C5-14DB-48B0-8674-12996627496E}");
const QString Vba10 = QStringLiteral("{CB472525-5C11-11D3-A6B5-00105AC594F0}");

// Setup key of one version under the 32-bit view, e.g. "12" gives "...\\CorelDRAW\\12.0\\Setup".
QString CorelSetup(const QString& version)
{
    return QStringLiteral("Software\\Wow6432Node\\Corel\\CorelDRAW\\") + version + QStringLiteral(".0\\Setup");
}

} // namespace

// The registry captured from a real prefix, with the programs' folders in other cases on disk
// than the registry names them.
TEST(HostDetection, FindsTheHostsOfACapturedPrefix)
{
    TPrefixBuilder b;
    b.UseCapturedRegistry();
    // The folders on disk differ in case from the registry's paths, so the roots compared below
    // must come back in the disk's spelling.
    b.MakeFile("drive_c/program files/ADOBE/Adobe Illustrator CS2/Support Files/Contents/windows/Illustrator.exe");
    b.MakeDir("drive_c/program files/corel/Corel Graphics 12/config");
    TWinePrefix prefix(b.Folder());
    prefix.Load();
    THostDetection hosts(prefix);

    EXPECT_FALSE(hosts.IllustratorInstalled("11"));
    EXPECT_TRUE(hosts.IllustratorInstalled("12"));
    EXPECT_FALSE(hosts.IllustratorInstalled("13"));
    EXPECT_EQ(hosts.IllustratorRoot("12"), b.Folder() + "/drive_c/program files/ADOBE/Adobe Illustrator CS2");
    // An absent host gives "0" as its root.
    EXPECT_EQ(hosts.IllustratorRoot("11"), QString("0"));

    TLabelState warning{"Visual Basic for Applications is installed with your CorelDRAW!", false, false};
    // The label starts disabled with the plain caption; checking 12 (installed) and then 11
    // (absent) leaves it disabled.
    EXPECT_TRUE(hosts.CorelInstalled("12", true, &warning));
    EXPECT_FALSE(hosts.CorelInstalled("11", true, &warning));
    EXPECT_FALSE(warning.Enabled);
    EXPECT_EQ(hosts.CorelRoot("12"), b.Folder() + "/drive_c/program files/corel/Corel Graphics 12");
    EXPECT_EQ(hosts.CorelProgram("12"), QString("C:\\Program Files\\Corel\\Corel Graphics 12\\Programs\\CorelDRW.exe"));
    // Read from the captured registry for version 11 even though 11 is not installed.
    EXPECT_EQ(hosts.LastWorkspaceUsed("11"),
        QString("C:\\users\\root\\AppData\\Roaming\\Corel\\Graphics11\\User Workspace\\Default.cw_"));

    TLabelState lumora;
    hosts.ShowLumoraState(&lumora);
    EXPECT_EQ(lumora.Caption, QString("Lumora is installed."));
    EXPECT_FALSE(lumora.Red);
}

TEST(HostDetection, CorelDrawNeedsYesAndTheScriptingComponentOfItsVersion)
{
    struct {
        const char* what;
        const char* version;
        const char* installed; // nullptr: no value
        QString scriptingKey;  // in HKLM, empty for none
        bool user;             // the component registered for the user only
        bool expected;
        bool warned;
    } const cases[] = {
        {"installed", "12", "Yes", "Software\\Classes\\Wow6432Node\\CLSID\\" + Vba, false, true, false},
        {"Installed = No", "12", "No", "Software\\Classes\\Wow6432Node\\CLSID\\" + Vba, false, false, false},
        {"no Installed value", "13", nullptr, "Software\\Classes\\CLSID\\" + Vba, false, false, false},
        {"the case of Yes counts", "12", "yes", "Software\\Classes\\CLSID\\" + Vba, false, false, false},
        {"Yes inside a longer text", "13", "Yes (full)", "Software\\Classes\\CLSID\\" + Vba, false, true, false},
        {"11 without the component", "11", "Yes", QString(), false, false, true},
        {"10 has a component of its own", "10", "Yes", "Software\\Classes\\CLSID\\" + Vba, false, false, true},
        {"10 with its own", "10", "Yes", "Software\\Classes\\CLSID\\" + Vba10, false, true, false},
        {"registered for the user", "11", "Yes", "Software\\Classes\\CLSID\\" + Vba, true, true, false},
    };
    for (const auto& c : cases) {
        TPrefixBuilder b;
        if (c.installed)
            b.Machine(CorelSetup(c.version), "Installed", c.installed);
        else
            b.Machine(CorelSetup(c.version), "Other", "x");
        // An empty key means no scripting component at all; otherwise it is registered under the
        // machine or the user hive, and both count.
        if (!c.scriptingKey.isEmpty()) {
            if (c.user)
                b.User(c.scriptingKey, "", "VBA");
            else
                b.Machine(c.scriptingKey, "", "VBA");
        }
        b.Write();
        TWinePrefix prefix(b.Folder());
        prefix.Load();
        TLabelState warning{"Visual Basic for Applications is installed with your CorelDRAW!", false, false};
        // Installed must contain "Yes" with that exact case: "yes" fails, while "Yes (full)"
        // passes. A missing component makes the call false and turns the label enabled, red and
        // reworded.
        EXPECT_EQ(THostDetection(prefix).CorelInstalled(c.version, true, &warning), c.expected) << c.what;
        EXPECT_EQ(warning.Enabled, c.warned) << c.what;
        EXPECT_EQ(warning.Red, c.warned) << c.what;
        EXPECT_EQ(warning.Caption, c.warned ? QString("Please, make sure Visual Basic for Applications is installed with your CorelDRAW!")
                                            : QString("Visual Basic for Applications is installed with your CorelDRAW!"))
            << c.what;
        // Without the scripting check only the Setup key counts.
        EXPECT_EQ(THostDetection(prefix).CorelInstalled(c.version, false, nullptr), c.expected || c.warned) << c.what;
    }
}

TEST(HostDetection, NoLumoraKeyMakesTheStatusRed)
{
    TPrefixBuilder b;
    b.Machine("Software\\Kavex\\VarnoLumora", "x", "y"); // the program's key, not its settings
    b.Write();
    TWinePrefix prefix(b.Folder());
    prefix.Load();
    TLabelState label;
    THostDetection(prefix).ShowLumoraState(&label);
    EXPECT_EQ(label.Caption, QString("Lumora is NOT installed!"));
    EXPECT_TRUE(label.Red);
}

TEST(HostDetection, FolderLookupsStopAtTheDriveAndFailForMissingFolders)
{
    TPrefixBuilder b;
    const QString server = "Software\\Classes\\Adobe.Illustrator.%1\\protocol\\StdFileEditing\\server";
    b.Machine(server.arg(11), "", "C:\\Adobe\\Gone\\Support Files\\Contents\\Windows\\Illustrator.exe");
    // IllustratorRoot climbs three folders up from the program. With only one folder above it the
    // climb stops at the drive, giving drive_c.
    b.Machine(server.arg(12), "", "C:\\a\\Illustrator.exe"); // shallower than three levels
    b.Machine(server.arg(13), "", "Illustrator.exe");          // no folder at all
    b.Machine("Software\\Corel\\CorelDRAW\\12.0", "ConfigDir", "D:\\Corel12\\Config\\");
    b.Machine("Software\\Corel\\CorelDRAW\\13.0", "ConfigDir", "C:\\Corel13\\Missing");
    b.MakeDir("drive_c/Adobe");
    b.MakeDir("drive_c/a");
    b.MakeDir("elsewhere/corel12/CONFIG");
    // Drive D: of the prefix is linked to "elsewhere", where the config folder is spelled CONFIG.
    // The ConfigDir value with its trailing backslash must still resolve to its parent, corel12.
    QFile::link(b.Folder() + "/elsewhere", b.Folder() + "/dosdevices/d:");
    b.Write();
    TWinePrefix prefix(b.Folder());
    prefix.Load();
    THostDetection hosts(prefix);
    // Version 11 points into a folder that does not exist on disk, and 13 has no folder at all;
    // both give "0".
    EXPECT_EQ(hosts.IllustratorRoot("11"), QString("0"));
    EXPECT_EQ(hosts.IllustratorRoot("12"), b.Folder() + "/drive_c");
    EXPECT_EQ(hosts.IllustratorRoot("13"), QString("0"));
    EXPECT_EQ(hosts.CorelRoot("12"), b.Folder() + "/dosdevices/d:/corel12");
    EXPECT_EQ(hosts.CorelRoot("13"), QString("0"));
    EXPECT_EQ(hosts.CorelRoot("11"), QString("0"));
    // No registry key for 11 gives an empty program path rather than "0".
    EXPECT_TRUE(hosts.CorelProgram("11").isEmpty());
}

TEST(WinePrefix, MapsWindowsPathsIntoThePrefix)
{
    TPrefixBuilder b;
    b.MakeDir("drive_c/Program Files/Mixed Case/Sub");
    b.MakeDir("other");
    QFile::link(b.Folder() + "/other", b.Folder() + "/dosdevices/e:");
    // z: is linked to the file system root so ToWindowsPath can name paths outside any drive.
    QFile::link("/", b.Folder() + "/dosdevices/z:");
    TWinePrefix prefix(b.Folder());
    const QString p = b.Folder();
    struct {
        const char* windows;
        QString unix;
    } const cases[] = {
        {"C:\\Program Files\\Mixed Case\\Sub\\file.txt", p + "/drive_c/Program Files/Mixed Case/Sub/file.txt"},
        {"c:\\PROGRAM FILES\\mixed case\\SUB", p + "/drive_c/Program Files/Mixed Case/Sub"},
        {"C:/program files/MIXED CASE/missing/Deeper", p + "/drive_c/Program Files/Mixed Case/missing/Deeper"},
        {"C:\\Program Files\\..\\program files\\.\\mixed case", p + "/drive_c/Program Files/Mixed Case"},
        {"C:\\..\\..", p + "/drive_c"},
        {"E:\\data\\x", p + "/dosdevices/e:/data/x"},
        {"\\\\?\\C:\\Program Files", p + "/drive_c/Program Files"},
        {"\\\\server\\share\\file", QString()},
        {"relative\\file", QString()},
        {"C:relative", QString()},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefix.ToUnixPath(c.windows), c.unix) << c.windows;

    // The reverse mapping uses the disk's drive links, with anything outside every drive going to
    // Z:.
    EXPECT_EQ(prefix.ToWindowsPath(p + "/drive_c/Program Files/Mixed Case"), QString("C:\\Program Files\\Mixed Case"));
    EXPECT_EQ(prefix.ToWindowsPath(p + "/other/x.cdt"), QString("E:\\x.cdt"));
    EXPECT_EQ(prefix.ToWindowsPath("/usr/share/file.txt"), QString("Z:\\usr\\share\\file.txt"));
}

/*
 * Runs the shipped SetupOrvanta script against a temporary Corvel folder and checks what it
 * installs under a chosen home. TSetupFolder lays out the program files, the list of files and a
 * copy of the real script. Run starts that script with HOME, and optionally XDG_DATA_HOME, set and
 * returns its exit code. The tests read the installed files, the link and the desktop entry, run
 * the installed program, and give the script missing or unsafe file names to see it refuse them.
 */
#include "prefixbuilder.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A Corvel folder as the build lays it out: the program files beside Corvel, the setup script,
// its list of files and the icon in Orvanta/.
class TSetupFolder {
public:
    TSetupFolder()
    {
        // The program prints one known line, so running the installed link can be checked by its
        // output.
        Write("orvanta", "#!/bin/sh\necho orvanta ran\n", true);
        Write("menu_e.rcc", "resources");
        Write("Orvanta/orvanta.png", "icon");
        // The list names orvanta.png, which lies in Orvanta/ rather than beside the other files;
        // the first test expects it installed all the same.
        Write("Orvanta/SetupOrvanta.files", "orvanta\norvanta.png\nmenu_e.rcc\n");
        // QFile::copy leaves an existing target alone, which is fine here because each
        // TSetupFolder gets a new temporary folder.
        QFile::copy(QStringLiteral(CORVEL_SHIPPED) + "/Orvanta/SetupOrvanta", Path("Orvanta/SetupOrvanta"));
    }

    QString Path(const QString& relative) const { return QDir(FDir.path()).filePath(relative); }

    void Write(const QString& relative, const QByteArray& content, bool executable = false) const
    {
        // Parent folders are made first so names such as "Orvanta/orvanta.png" can be opened.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile f(Path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The owner execute bit is added after closing, on top of the permissions the new file
        // already has.
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // Runs the setup with HOME (and XDG_DATA_HOME when given); its exit code.
    int Run(const QString& home, const QString& dataHome = QString(), QByteArray* errors = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // XDG_DATA_HOME is dropped from the inherited environment so the desktop entry lands under
        // HOME unless a data folder is passed.
        env.remove("XDG_DATA_HOME");
        if (!dataHome.isEmpty())
            env.insert("XDG_DATA_HOME", dataHome);
        p.setProcessEnvironment(env);
        p.start(Path("Orvanta/SetupOrvanta"), {});
        // A script still running after 30 s gives -1, which matches no expected exit code.
        if (!p.waitForFinished(30000))
            return -1;
        if (errors)
            *errors = p.readAllStandardError();
        return p.exitCode();
    }

private:
    QTemporaryDir FDir;
};

} // namespace

TEST(SetupOrvanta, InstallsTheProgramForTheUserWithADesktopEntry)
{
    TSetupFolder setup;
    QTemporaryDir temp;
    // The space and "$x" in the home path check that the script quotes paths and does not let the
    // shell split or expand them.
    const QString home = temp.path() + "/my home $x";
    QDir().mkpath(home);
    ASSERT_EQ(setup.Run(home), 0);

    const QString lib = home + "/.local/lib/orvanta";
    for (const char* file : {"orvanta", "menu_e.rcc"})
        EXPECT_EQ(ReadFile(lib + "/" + file), ReadFile(setup.Path(QString::fromLatin1(file)))) << file;
    EXPECT_EQ(ReadFile(lib + "/orvanta.png"), QByteArray("icon"));
    EXPECT_TRUE(QFileInfo(lib + "/orvanta").isExecutable());
    EXPECT_EQ(QFileInfo(home + "/.local/bin/orvanta").symLinkTarget(), lib + "/orvanta");

    // In the Exec line each "$" of the path must be preceded by two backslashes, while the Icon
    // line keeps the path unchanged.
    const QString quoted = QString(lib).replace("$", "\\\\$");
    EXPECT_EQ(QString::fromUtf8(ReadFile(home + "/.local/share/applications/orvanta.desktop")),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Orvanta\n"
        "GenericName=Vinyl cutter control\n"
        "Comment=Settings, tests and cut files for Varno vinyl cutters\n"
        "Exec=\"" + quoted + "/orvanta\" %F\n"
        "Icon=" + lib + "/orvanta.png\n"
        "Terminal=false\n"
        "Categories=Graphics;Engineering;\n");

    // The installed program runs, and a second setup replaces the first.
    QProcess installed;
    installed.start(home + "/.local/bin/orvanta", {});
    ASSERT_TRUE(installed.waitForFinished(30000));
    EXPECT_EQ(installed.readAllStandardOutput(), QByteArray("orvanta ran\n"));
    // Changing one shipped file before a second run shows that the setup overwrites an installed
    // copy.
    setup.Write("menu_e.rcc", "newer resources");
    ASSERT_EQ(setup.Run(home), 0);
    EXPECT_EQ(ReadFile(lib + "/menu_e.rcc"), QByteArray("newer resources"));
}

TEST(SetupOrvanta, FollowsTheDataFolderAndRefusesAnIncompleteSet)
{
    TSetupFolder setup;
    QTemporaryDir home;
    QTemporaryDir data;
    ASSERT_EQ(setup.Run(home.path(), data.path()), 0);
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/applications/orvanta.desktop"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.local/share/applications/orvanta.desktop"));

    // With a listed file gone, the setup must stop with exit code 1 and name that file on standard
    // error.
    QFile::remove(setup.Path("menu_e.rcc"));
    QByteArray errors;
    EXPECT_EQ(setup.Run(home.path(), data.path(), &errors), 1);
    EXPECT_TRUE(errors.contains("menu_e.rcc is missing")) << errors.constData();

    // An entry that climbs out of the folder is refused, also with exit code 1.
    setup.Write("Orvanta/SetupOrvanta.files", "orvanta\n../outside\n");
    EXPECT_EQ(setup.Run(home.path(), data.path(), &errors), 1);
    EXPECT_TRUE(errors.contains("refusing the file name ../outside")) << errors.constData();
}

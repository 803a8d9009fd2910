/*
 * Checks how InstallLayout tells an installed tree from a build tree. A program folder counts as
 * installed only when its private library path exists as a folder. Then the library and data
 * folders resolve relative to it; otherwise both are the program folder itself. Each case builds
 * its prefix in a temporary directory that is removed with the fixture.
 */
#include "installlayout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A prefix with a program folder; the private library folder made as asked.
struct TLayoutCase {
    const char* name;
    // None creates nothing, Folder creates a directory, and File puts a regular file where the
    // library folder would be.
    enum { None, Folder, File } library;
    bool installed;
};

class InstallLayoutTest : public testing::TestWithParam<TLayoutCase> {
protected:
    // cleanPath merges doubled separators and relative steps, so the expected paths compare equal
    // to what InstallLayout returns.
    QString Prefix(const QString& relative) const { return QDir::cleanPath(FRoot.path() + "/prefix/" + relative); }
    QString Bin() const { return Prefix(QStringLiteral("bin")); }
    QString FromBin(const char* relative) const { return QDir::cleanPath(Bin() + "/" + QString::fromUtf8(relative)); }

    QTemporaryDir FRoot;
};

TEST_P(InstallLayoutTest, FindsThePrivateFoldersOnlyInAnInstalledLayout)
{
    const TLayoutCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(Bin()));
    const QString library = FromBin(ORVANTA_RELATIVE_LIBRARY_DIR);
    if (c.library == TLayoutCase::Folder) {
        ASSERT_TRUE(QDir().mkpath(library));
    }
    if (c.library == TLayoutCase::File) {
        // Only the parent is created as a folder; opening the file for writing then creates it
        // empty under the library's name.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(library).path()));
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    EXPECT_EQ(InstallLayout::Installed(Bin()), c.installed);
    // With or without a trailing separator, as the program's folder may come.
    EXPECT_EQ(InstallLayout::Installed(Bin() + "/"), c.installed);
    if (c.installed) {
        EXPECT_EQ(InstallLayout::LibraryFolder(Bin()), library);
        EXPECT_EQ(InstallLayout::DataFolder(Bin()), FromBin(ORVANTA_RELATIVE_DATA_DIR));
    } else {
        // When the layout is not installed, both folders fall back to the program folder.
        EXPECT_EQ(InstallLayout::LibraryFolder(Bin()), Bin());
        EXPECT_EQ(InstallLayout::DataFolder(Bin()), Bin());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallLayoutTest,
    testing::Values(TLayoutCase{"BuildTree", TLayoutCase::None, false},
        TLayoutCase{"Installed", TLayoutCase::Folder, true},
        TLayoutCase{"LibraryNameTakenByAFile", TLayoutCase::File, false}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.name); });

TEST(InstallLayout, AnUnknownProgramFolderIsNoInstallation)
{
    // An empty program folder is never taken for an installation.
    EXPECT_FALSE(InstallLayout::Installed(QString()));
}

TEST(InstallLayout, TheBuildTreeIsNoInstallation)
{
    // The tests run from the build tree, beside the programs: everything lies there.
    EXPECT_FALSE(InstallLayout::Installed());
    // With no argument the running program's folder is used, and here that folder is the build
    // tree.
    EXPECT_EQ(InstallLayout::LibraryFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

} // namespace

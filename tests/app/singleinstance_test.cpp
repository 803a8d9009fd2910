#include "messagepump.h"
#include "singleinstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(SingleInstance, SecondHandsItsParametersToTheFirst)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run"));
    TSingleInstance first(QStringLiteral("Orvanta"), folder);
    ASSERT_TRUE(first.TryBecomeFirst());
    int messages = 0;
    first.OnMessage = [&] { ++messages; };

    TSingleInstance second(QStringLiteral("Orvanta"), folder);
    EXPECT_FALSE(second.TryBecomeFirst());
    const QStringList params = {QStringLiteral("/Flash"), QStringLiteral("MD 1.02 \u00e9.0a"), QString(), QStringLiteral("x")};
    ASSERT_TRUE(second.HandOff(params));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return messages == 1; }, 5000));
    EXPECT_EQ(first.ReadParams(), params);

    QFile file(first.HandOffFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("/Flash\r\nMD 1.02 \xc3\xa9.0a\r\n\r\nx\r\n"));
    file.close();

    // The reader empties the file once it has acted; an empty file means nothing to do.
    ASSERT_TRUE(first.ClearParams());
    EXPECT_TRUE(first.ReadParams().isEmpty());
    EXPECT_EQ(QFileInfo(first.HandOffFile()).size(), 0);

    // A second start without parameters only sends the message.
    ASSERT_TRUE(second.HandOff({}));
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return messages == 2; }, 5000));
    EXPECT_TRUE(first.ReadParams().isEmpty());
}

TEST(SingleInstance, LivesInAPrivateFolderAndIsFreedWithItsOwner)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run"));
    {
        TSingleInstance first(QStringLiteral("Orvanta"), folder);
        ASSERT_TRUE(first.TryBecomeFirst());
        EXPECT_TRUE(first.HandOffFile().startsWith(folder));
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup),
            QFileDevice::Permissions());
    }
    TSingleInstance next(QStringLiteral("Orvanta"), folder);
    EXPECT_TRUE(next.TryBecomeFirst());
    // Nobody listens for a first instance that is gone.
    TSingleInstance orphan(QStringLiteral("Other"), folder);
    EXPECT_FALSE(orphan.HandOff({QStringLiteral("a")}, 500));
}

TEST(SingleInstance, UnusableFolderDoesNotStopTheProgram)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can never be created.
    TSingleInstance instance(QStringLiteral("Orvanta"), dir.filePath(QStringLiteral("file/run")));
    EXPECT_TRUE(instance.TryBecomeFirst());
}

// A handler that waits in the event loop (as a link exchange does) while the sender
// disconnects must not find its socket deleted under it.
TEST(SingleInstance, AHandlerThatWaitsOutlivesTheSendersDisconnect)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run"));
    TSingleInstance first(QStringLiteral("Orvanta"), folder);
    ASSERT_TRUE(first.TryBecomeFirst());
    int messages = 0;
    first.OnMessage = [&] {
        ++messages;
        MessagePump::PumpDelay(20);
    };
    TSingleInstance second(QStringLiteral("Orvanta"), folder);
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(second.HandOff({QString::number(i)}));
        ASSERT_TRUE(MessagePump::PumpUntil([&] { return messages == i + 1; }, 5000)) << "message " << i;
    }
}

// The hand-off file is read only when it is a regular file of a sane size: a symlink to a
// device, or a huge file, would make the first instance read for ever.
TEST(SingleInstance, OnlyARegularHandOffFileOfSaneSizeIsRead)
{
    QTemporaryDir dir;
    TSingleInstance first(QStringLiteral("Orvanta"), dir.filePath(QStringLiteral("run")));
    ASSERT_TRUE(first.TryBecomeFirst());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), first.HandOffFile()));
    EXPECT_TRUE(first.ReadParams().isEmpty());
    ASSERT_TRUE(QFile::remove(first.HandOffFile()));

    QFile huge(first.HandOffFile());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(8 * 1024 * 1024));
    huge.close();
    EXPECT_TRUE(first.ReadParams().isEmpty());

    ASSERT_TRUE(first.WriteParams({QStringLiteral("a.plt")}));
    EXPECT_EQ(first.ReadParams(), QStringList({QStringLiteral("a.plt")}));
}

// A runtime folder shared by everybody keeps its mode; ours is a private one inside it.
TEST(SingleInstance, ASharedRuntimeFolderKeepsItsMode)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    qputenv("ORVANTA_RUNTIME_DIR", dir.path().toLocal8Bit());
    TSingleInstance instance(QStringLiteral("Orvanta"));
    qunsetenv("ORVANTA_RUNTIME_DIR");
    struct stat shared {};
    struct stat own {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &shared), 0);
    ASSERT_EQ(::stat(QFile::encodeName(instance.Folder()).constData(), &own), 0);
    EXPECT_EQ(shared.st_mode & 07777, 01777u);
    EXPECT_EQ(own.st_mode & 07777, 0700u);
    EXPECT_TRUE(instance.Folder().startsWith(dir.path() + QLatin1Char('/')));
}

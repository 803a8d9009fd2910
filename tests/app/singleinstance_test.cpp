#include "messagepump.h"
#include "singleinstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

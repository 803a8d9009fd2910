#pragma once

#include "simclient.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

constexpr int kDeadlineMs = 5000;

inline const QByteArray kOpen("\x1b;@:\n");
inline const QByteArray kReady("READY.\r\n>");
inline const QByteArray kBad("ERROR : BAD COMMAND.\r\n>");
inline const QByteArray kBadValue("ERROR : BAD VALUE.\r\n>");

// A virtual cutter and a client on the slave side at the cutter's speed.
class CutterTest : public ::testing::Test {
protected:
    void Start(const QString& profile = QStringLiteral("current"), int baud = 0)
    {
        ASSERT_TRUE(Cutter.Start(profile, baud)) << Cutter.ErrorString().toStdString();
        ASSERT_TRUE(Client.Open(Cutter.SlavePath(), Cutter.Speed()));
    }

    // Sends a request and reads its reply up to the end character.
    QByteArray Ask(const QByteArray& request, char end = '>')
    {
        EXPECT_TRUE(Client.Write(request));
        return Client.ReadUntil(end, kDeadlineMs);
    }

    // Everything the cutter has put on the line so far.
    QByteArray Sent() const
    {
        QByteArray out;
        for (const TTranscriptEntry& e : Cutter.Transcript())
            if (e.Direction == TTranscriptEntry::FromCutter && !e.Ignored)
                out += e.Bytes;
        return out;
    }

    TVirtualCutter Cutter;
    TSimClient Client;
};

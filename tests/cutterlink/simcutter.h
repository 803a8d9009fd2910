/*
 * Gives each test a virtual cutter on a pseudo-terminal, a serial port aimed at its slave side at
 * the simulator's speed, and a cutter object driving that port, with every error code it raises
 * collected in errors. Tests call Start first. WaitForRestore then polls the simulator's engine
 * until its last two commands are the closing restore and end and it has left command mode.
 */
#pragma once

#include "comport.h"
#include "cuttercommands.h"
#include "varnocutter.h"
#include "virtualcutter.h"

#include <gtest/gtest.h>

// The connection on a virtual cutter's pseudo-terminal, opened at the cutter's own speed.
class CutterOnSim : public ::testing::Test {
protected:
    static constexpr int kDeadlineMs = 10000;

    void Start(const QString& profile = QStringLiteral("current"))
    {
        TCutterProfile p;
        QString error;
        ASSERT_TRUE(p.Load(profile, &error)) << error.toStdString();
        Start(p);
    }

    void Start(const TCutterProfile& profile)
    {
        ASSERT_TRUE(sim.Start(profile)) << sim.ErrorString().toStdString();
        port.SetPort(sim.SlavePath());
        port.SetBaudRate(sim.Speed());
        cutter.SetComPort(&port);
        // Speed detection is off, so the link opens straight at the speed the port was given.
        cutter.SetAutoDetectBaudrate(false);
        cutter.OnError = [this](int e) { errors << e; };
    }

    static TCutterProfile Profile(const QString& name)
    {
        TCutterProfile p;
        QString error;
        EXPECT_TRUE(p.Load(name, &error)) << error.toStdString();
        return p;
    }

    // The cutter has carried out a closing "RESTORE NVRAM." and "END." (sent without waiting).
    bool WaitForRestore()
    {
        return sim.WaitUntil(
            [](const TCutterEngine& e) {
                const QList<QByteArray> c = e.Commands();
                return c.size() >= 2 && c.last() == "END" && c.at(c.size() - 2) == "RESTORE NVRAM" && !e.InCommandMode();
            },
            kDeadlineMs);
    }

    QByteArray Code() const { return CutterCommands::DefaultServiceCode(); }
    std::string Dump() const { return sim.TranscriptText().toStdString(); }

    TVirtualCutter sim;
    TComPort port;
    TVarnoCutter cutter;
    QList<int> errors;
};

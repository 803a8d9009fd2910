// The bridge between USB endpoints and sockets: unplugging and unloading.
#include "fakeusb.h"
#include "nodes.h"
#include "usbbridge.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <csignal>

using namespace VarnoUsb;

namespace {

constexpr int kDeadlineMs = 5000;

struct FakeHandleOwner : TUsbHandle {
    explicit FakeHandleOwner(FakeUsbDevice* d)
        : Device(d)
    {
        Device->HandleOpened();
    }
    ~FakeHandleOwner() override { Device->HandleClosed(); }
    int Transfer(const TUsbEndpoint& e, unsigned char* data, int length, int* transferred, unsigned ms) override
    {
        return Device->Transfer(e, data, length, transferred, ms);
    }
    FakeUsbDevice* Device;
};

} // namespace

TEST(UsbBridge, AnUnpluggedDeviceClosesItsPipesAndIsReleased)
{
    FakeUsbDevice cutter;
    cutter.Info = FakeUsbDevice::Cutter(0x2DBA, 1, 3);
    TUsbBridge bridge;
    {
        auto handle = std::make_shared<FakeHandleOwner>(&cutter);
        const TFd read(bridge.Start(handle, cutter.Info.Endpoints[0], false));
        const TFd write(bridge.Start(handle, cutter.Info.Endpoints[1], true));
        const TFd status(bridge.Start(handle, cutter.Info.Endpoints[2], false));
        handle.reset();
        ASSERT_TRUE(read.Valid() && write.Valid() && status.Valid());
        ASSERT_EQ(::write(write.Get(), "PA0,0;", 6), 6);
        ASSERT_TRUE(cutter.WaitReceived(0x01, 6, kDeadlineMs));

        cutter.FailTransfers(LIBUSB_ERROR_NO_DEVICE);
        // The read pipe ends: the reader sees its end, not silence.
        EXPECT_EQ(TestNodes::ReadSome(read.Get(), kDeadlineMs), "");
        // The next bytes to the device find the pipe closed; no signal ends the program.
        ssize_t n = 0;
        for (int i = 0; i < 100 && n >= 0; ++i) {
            n = ::send(write.Get(), "PA1,1;", 6, MSG_NOSIGNAL);
            if (n >= 0)
                TestNodes::Readable(write.Get(), 50);
        }
        EXPECT_EQ(n, -1);
        EXPECT_EQ(errno, EPIPE);
        ASSERT_EQ(::write(status.Get(), "?", 1), 1);
        EXPECT_EQ(TestNodes::ReadSome(status.Get(), kDeadlineMs), "");
    }
    EXPECT_TRUE(cutter.WaitClosed(1, kDeadlineMs));
}

TEST(UsbBridge, UnloadingEndsPipesStillOpen)
{
    FakeUsbDevice cutter;
    cutter.Info = FakeUsbDevice::Cutter(0x2DBA, 1, 3);
    TFd read;
    {
        TUsbBridge bridge;
        read = TFd(bridge.Start(std::make_shared<FakeHandleOwner>(&cutter), cutter.Info.Endpoints[0], false));
        ASSERT_TRUE(read.Valid());
        EXPECT_EQ(bridge.Running(), 1);
    }
    // The caller's end is still open, but the device was released and the pipe reads its end.
    EXPECT_EQ(cutter.Closes(), 1);
    EXPECT_EQ(TestNodes::ReadSome(read.Get(), kDeadlineMs), "");
}

TEST(UsbBridge, StatusReportsBecomeDecimalText)
{
    struct Case {
        std::string report;
        const char* text;
    };
    for (const Case& c : {Case{std::string("\x00", 1), "0\r\n"}, Case{"\x7f", "127\r\n"}, Case{std::string("\x00\x20", 2), "8192\r\n"},
             Case{std::string("\xff\xff\x00\x00", 4), "65535\r\n"}, Case{"\x01\x02\x03\x04", "67305985\r\n"},
             Case{"\x01\x00\x00\x00\x09", "1\r\n"}, Case{"", "0\r\n"}}) {
        EXPECT_EQ(StatusText(reinterpret_cast<const unsigned char*>(c.report.data()), int(c.report.size())), c.text);
    }
}

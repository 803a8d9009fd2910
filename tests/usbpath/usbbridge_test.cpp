// The bridge between USB endpoints and sockets: unplugging and unloading.
#include "fakeusb.h"
#include "nodes.h"
#include "usbbridge.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <csignal>
#include <functional>
#include <sys/ioctl.h>
#include <linux/sockios.h>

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

// Bytes the caller wrote that the device has not taken yet.
int Unsent(int fd)
{
    int n = -1;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

bool Until(const std::function<bool()>& done)
{
    for (int waited = 0; waited < kDeadlineMs; waited += 10) {
        if (done())
            return true;
        ::poll(nullptr, 0, 10);
    }
    return done();
}

bool HungUp(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = char(i * 13 + i / 251);
    return data;
}

// Writes everything into a non-blocking socket.
bool SendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN)
            return false;
        if (n > 0)
            sent += std::size_t(n);
        else
            ::poll(nullptr, 0, 10);
    }
    return true;
}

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

// What the caller wrote before closing still arrives at a device busy at the time.
TEST(UsbBridge, BytesWrittenBeforeACloseStillReachABusyDevice)
{
    FakeUsbDevice cutter;
    cutter.Info = FakeUsbDevice::Cutter(0x2DBA, 1, 3);
    TUsbBridge bridge;
    const std::string data = Pattern(48 * 1024);
    {
        TFd write(bridge.Start(std::make_shared<FakeHandleOwner>(&cutter), cutter.Info.Endpoints[1], true));
        ASSERT_TRUE(write.Valid());
        cutter.HoldOut(true);
        ASSERT_TRUE(SendAll(write.Get(), data));
        ASSERT_TRUE(cutter.WaitHeld(kDeadlineMs));
        write.Reset();
    }
    cutter.HoldOut(false);
    ASSERT_TRUE(cutter.WaitReceived(0x01, data.size(), kDeadlineMs)) << cutter.Received(0x01).size();
    EXPECT_TRUE(cutter.Received(0x01) == data);
    EXPECT_TRUE(cutter.WaitClosed(1, kDeadlineMs));
    EXPECT_TRUE(Until([&] { return bridge.Running() == 0; }));
}

// The device fails while it holds bytes of the caller: until then they count as unsent, then
// the caller sees every pipe end; the threads end and the device is released.
TEST(UsbBridge, ATransferErrorEndsThePipeWithTheBytesCountedUnsent)
{
    for (const int code : {LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_IO, LIBUSB_ERROR_PIPE, LIBUSB_ERROR_OVERFLOW}) {
        SCOPED_TRACE(libusb_error_name(code));
        FakeUsbDevice cutter;
        cutter.Info = FakeUsbDevice::Cutter(0x2DBA, 1, 3);
        TUsbBridge bridge;
        auto handle = std::make_shared<FakeHandleOwner>(&cutter);
        const TFd write(bridge.Start(handle, cutter.Info.Endpoints[1], true));
        const TFd read(bridge.Start(handle, cutter.Info.Endpoints[0], true));
        const TFd status(bridge.Start(handle, cutter.Info.Endpoints[2], true));
        handle.reset();
        ASSERT_TRUE(write.Valid() && read.Valid() && status.Valid());
        cutter.HoldOut(true);
        ASSERT_TRUE(SendAll(write.Get(), "PA0,0;PD10,10;"));
        ASSERT_TRUE(cutter.WaitHeld(kDeadlineMs));
        EXPECT_GT(Unsent(write.Get()), 0) << "bytes the device has not taken count as unsent";
        ASSERT_EQ(::send(status.Get(), "?", 1, MSG_NOSIGNAL), 1);
        cutter.FailTransfers(code);
        ASSERT_TRUE(Until([&] { return HungUp(write.Get()); }));
        EXPECT_EQ(::send(write.Get(), "PU;", 3, MSG_NOSIGNAL), -1);
        EXPECT_EQ(errno, EPIPE);
        EXPECT_EQ(cutter.Received(0x01), "");
        EXPECT_EQ(TestNodes::ReadSome(read.Get(), kDeadlineMs), "");
        EXPECT_EQ(TestNodes::ReadSome(status.Get(), kDeadlineMs), "");
        EXPECT_TRUE(Until([&] { return bridge.Running() == 0; }));
        EXPECT_EQ(cutter.Closes(), 1);
    }
}

// A pipe opened again right after it was closed gets all the device sends afterwards: the
// closed one, still in its last transfer, takes none of it.
TEST(UsbBridge, APipeOpenedAgainGetsEverythingAfterwards)
{
    FakeUsbDevice cutter;
    cutter.Info = FakeUsbDevice::Cutter(0x2DBA, 1, 3);
    TUsbBridge bridge;
    auto handle = std::make_shared<FakeHandleOwner>(&cutter);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TFd read(bridge.Start(handle, cutter.Info.Endpoints[0], false));
        ASSERT_TRUE(read.Valid());
        read.Reset();
        const TFd again(bridge.Start(handle, cutter.Info.Endpoints[0], false));
        ASSERT_TRUE(again.Valid());
        cutter.QueueIn(0x81, "READY");
        EXPECT_EQ(TestNodes::ReadSome(again.Get(), kDeadlineMs), "READY");
    }
}

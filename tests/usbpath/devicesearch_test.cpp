// The device search: device folders first, then USB devices through a fake USB stack.
#include "devicesearch.h"
#include "fakeusb.h"
#include "nodes.h"
#include "usbbridge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <libusb.h>

using namespace VarnoUsb;

namespace {

constexpr int kDeadlineMs = 5000;
constexpr uint16_t kVendor = TDeviceSearch::kDefaultVendor;

class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The fake backend's node folder lies inside the temporary root, so the node paths of USB
        // devices are compared under it and removed with it.
        backend.NodeFolder = Path("usb").toStdString();
    }

    QString Path(const QString& name) const { return root.filePath(name); }

    // A folder whose device answers on its status node (and its read pipe).
    struct TLive {
        TFd Status;
        TFd Read;
        bool Valid() const { return Status.Valid() && Read.Valid(); }
        // Picks the listener that should see the connection for a pipe: the status socket for
        // PIPE02 and the read socket for any other name.
        int Listener(const char* pipe) const { return std::string(pipe) == "PIPE02" ? Status.Get() : Read.Get(); }
    };
    TLive LiveFolder(const QString& name)
    {
        QDir().mkpath(Path(name));
        // Only PIPE02 and PIPE00 get listening nodes; no other pipe name has a node in this
        // folder.
        return {TestNodes::Listen(Path(name + "/PIPE02")), TestNodes::Listen(Path(name + "/PIPE00"))};
    }

    void SearchFolders(const QString& folders, unsigned vendor = kVendor, unsigned product = 0)
    {
        // The folder list is passed in the file system's encoding. With an empty list the tests
        // expect only USB devices to be found.
        search.SetSearch(QFile::encodeName(folders).constData(), vendor, product);
    }

    // Lives longer than the bridge, whose threads may still be using it.
    FakeUsbDevice* AddDevice(const TUsbDeviceInfo& info, int openResult = 0)
    {
        devices.push_back(std::make_unique<FakeUsbDevice>());
        devices.back()->Info = info;
        devices.back()->OpenResult = openResult;
        backend.Devices_.push_back(devices.back().get());
        return devices.back().get();
    }

    QTemporaryDir root;
    FakeUsbBackend backend;
    std::vector<std::unique_ptr<FakeUsbDevice>> devices;
    TUsbBridge bridge;
    // Declared last and given pointers to backend and bridge, so it is built after them and
    // destroyed before them.
    TDeviceSearch search{&backend, &bridge};
};

struct FolderCase {
    const char* name;
    bool firstLive; // "a" has a listening status node
    bool firstHasNodes; // "a" holds pipe nodes at all
    bool listFolders; // the search path names the two folders, not their parent
    // With "b" as the winner, a is left as an empty TLive and is never used.
    const char* winner; // "a", "b" or nothing
};

class FolderOrder : public Search, public ::testing::WithParamInterface<FolderCase> { };

} // namespace

TEST_P(FolderOrder, TheFirstFolderThatOpensWinsForEveryPipe)
{
    const FolderCase& c = GetParam();
    TLive a;
    QDir().mkpath(Path("dev/a"));
    if (c.firstLive) {
        a = LiveFolder("dev/a");
    } else if (c.firstHasNodes) {
        // A socket node with nothing listening on it: the node exists but connecting fails, so the
        // search has to move on to b.
        ASSERT_TRUE(TestNodes::StaleSocket(Path("dev/a/PIPE02")));
    }
    const TLive b = LiveFolder("dev/b");
    ASSERT_TRUE(b.Valid());
    // The folders are named either as a colon-separated list or through their parent, and both
    // ways must give the same winner.
    SearchFolders(c.listFolders ? Path("dev/a") + ":" + Path("dev/b") : Path("dev"));

    const QString winner = Path(QStringLiteral("dev/") + c.winner);
    const TLive& w = QLatin1String(c.winner) == QLatin1String("a") ? a : b;
    // Both pipes must come from the one winning folder, checked both by the reported path and by
    // which listener sees the connection.
    for (const char* pipe : {"PIPE00", "PIPE02"}) {
        const TFd fd(search.OpenFile(pipe, 0));
        ASSERT_TRUE(fd.Valid()) << search.LastError();
        EXPECT_EQ(QString::fromLocal8Bit(search.Path()), winner + "/" + pipe);
        EXPECT_TRUE(TestNodes::Accepts(w.Listener(pipe), kDeadlineMs)) << pipe;
    }
    // OpenDev on a folder opens the folder itself, and Path then names it without a pipe.
    const TFd dev(search.OpenDev());
    ASSERT_TRUE(dev.Valid());
    struct stat st{};
    ASSERT_EQ(::fstat(dev.Get(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a folder's device is its folder";
    EXPECT_EQ(QString::fromLocal8Bit(search.Path()), winner);
}

INSTANTIATE_TEST_SUITE_P(Search, FolderOrder,
    ::testing::Values(FolderCase{"BothLive", true, true, false, "a"}, FolderCase{"FirstStale", false, true, false, "b"},
        FolderCase{"FirstEmpty", false, false, false, "b"}, FolderCase{"ListedBothLive", true, true, true, "a"},
        FolderCase{"ListedFirstStale", false, true, true, "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Search, AFifoCarriesDataToTheDeviceAndOpensOnlyWhileItReads)
{
    const TLive live = LiveFolder("cutter");
    ASSERT_TRUE(TestNodes::Fifo(Path("cutter/PIPE01")));
    SearchFolders(Path("cutter"));
    // A FIFO with no reader must fail with ENXIO, and the message must name the pipe.
    EXPECT_EQ(search.OpenFile("PIPE01", 0), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_NE(search.LastError().find("PIPE01"), std::string::npos) << search.LastError();

    // Opening the reading end first, without blocking, lets the search's write-side open succeed.
    const TFd reader(::open(QFile::encodeName(Path("cutter/PIPE01")).constData(), O_RDONLY | O_NONBLOCK));
    const TFd writer(search.OpenFile("PIPE01", 0));
    ASSERT_TRUE(writer.Valid()) << search.LastError();
    EXPECT_EQ(::write(writer.Get(), "PA0,0;", 6), 6);
    EXPECT_EQ(TestNodes::ReadSome(reader.Get(), kDeadlineMs), "PA0,0;");
}

TEST_F(Search, NothingThereIsNoDeviceAndNamesItsSearch)
{
    QDir().mkpath(Path("empty"));
    SearchFolders(Path("empty"));
    // An empty folder gives ENODEV and a message saying nothing was found; OpenDev fails too.
    EXPECT_EQ(search.OpenFile("PIPE00", 0), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_NE(search.LastError().find("no cutter found"), std::string::npos) << search.LastError();
    EXPECT_EQ(search.OpenDev(), -1);
}

TEST_F(Search, BadPipeNamesOpenNothing)
{
    const TLive live = LiveFolder("cutter");
    SearchFolders(Path("cutter"));
    // Empty names, dot names, names with a slash or a space, and overlong names must all fail with
    // EINVAL.
    for (const char* name : {"", ".", "..", "../PIPE02", "a/b", "PIPE02/", "PIPE 02", "PIPE0000000000000000000000000000002"}) {
        EXPECT_EQ(search.OpenFile(name, 0), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    // A null name is refused as well; errno is not checked for it.
    EXPECT_EQ(search.OpenFile(nullptr, 0), -1);
}

TEST_F(Search, ThePathBufferNeverOverflows)
{
    // Socket paths are short; a FIFO status node lets a long folder's device answer.
    QString folder = root.path();
    // Builds the folder from pieces of at most 60 'd' characters and stops at kPathSize - 4
    // characters. The folder and its terminator then fit, but adding "/PIPE02" (7 bytes) does not.
    while (folder.size() < int(TDeviceSearch::kPathSize) - 5)
        folder += QStringLiteral("/") + QString(std::min<qsizetype>(60, TDeviceSearch::kPathSize - 5 - folder.size()), QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestNodes::Fifo(folder + "/PIPE02"));
    const TFd reader(::open(QFile::encodeName(folder + "/PIPE02").constData(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.Valid());
    SearchFolders(folder);

    // The full pipe path would overflow, so OpenFile fails with ENAMETOOLONG while Path() stays
    // terminated inside the buffer.
    EXPECT_EQ(search.OpenFile("PIPE02", 0), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_LT(std::strlen(search.Path()), TDeviceSearch::kPathSize);
    // The device itself still fits.
    const TFd dev(search.OpenDev());
    EXPECT_TRUE(dev.Valid()) << search.LastError();

    // A folder longer than the buffer is passed over.
    QString longer = folder + "/" + QString(40, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(longer));
    ASSERT_TRUE(TestNodes::Fifo(longer + "/PIPE02"));
    SearchFolders(longer);
    EXPECT_EQ(search.OpenDev(), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_LT(std::strlen(search.Path()), TDeviceSearch::kPathSize);
}

// --- USB devices ---

TEST_F(Search, PipesOfOneDeviceShareOneClaimAndBridgeTheirEndpoints)
{
    // Cutter takes vendor, product and address; the UsbCase table relies on the same order.
    FakeUsbDevice& cutter = *AddDevice(FakeUsbDevice::Cutter(kVendor, 0x0007, 5));
    SearchFolders(QString());
    {
        const TFd write(search.OpenFile("PIPE01", 0));
        const TFd read(search.OpenFile("PIPE00", 0));
        const TFd status(search.OpenFile("PIPE02", 0));
        const TFd bulk(search.OpenFile("PIPE03", 0));
        ASSERT_TRUE(write.Valid() && read.Valid() && status.Valid() && bulk.Valid()) << search.LastError();
        // Path() names the last pipe opened, under the backend's node folder for this device.
        EXPECT_EQ(std::string(search.Path()), backend.NodePath(cutter.Info) + "/PIPE03");
        EXPECT_EQ(cutter.Opens(), 1) << "one claim of the interface serves every pipe";

        // The write pipe feeds OUT endpoint 0x01 and the bulk pipe feeds 0x02. The read pipe is
        // fed from IN endpoint 0x81 and the status pipe from 0x82.
        ASSERT_EQ(::write(write.Get(), "\x1b;@:\n", 5), 5);
        ASSERT_EQ(::write(bulk.Get(), "PA100,100;", 10), 10);
        EXPECT_TRUE(cutter.WaitReceived(0x01, 5, kDeadlineMs));
        EXPECT_TRUE(cutter.WaitReceived(0x02, 10, kDeadlineMs));
        EXPECT_EQ(cutter.Received(0x01), "\x1b;@:\n");
        EXPECT_EQ(cutter.Received(0x02), "PA100,100;");

        cutter.QueueIn(0x81, "READY.\r\n>");
        EXPECT_EQ(TestNodes::ReadSome(read.Get(), kDeadlineMs), "READY.\r\n>");

        // Each request on the status pipe gets one report, in decimal.
        cutter.QueueIn(0x82, std::string("\x00\x40", 2));
        ASSERT_EQ(::write(status.Get(), "?", 1), 1);
        EXPECT_EQ(TestNodes::ReadSome(status.Get(), kDeadlineMs), "16384\r\n");
        cutter.QueueIn(0x82, std::string("\x10\x00", 2));
        ASSERT_EQ(::write(status.Get(), "?", 1), 1);
        EXPECT_EQ(TestNodes::ReadSome(status.Get(), kDeadlineMs), "16\r\n");
    }
    // Once every pipe is closed the device is released.
    EXPECT_TRUE(cutter.WaitClosed(1, kDeadlineMs));
    const TFd again(search.OpenFile("PIPE00", 0));
    EXPECT_TRUE(again.Valid());
    // Opening after the release claims the interface again, which brings the open count to 2.
    EXPECT_EQ(cutter.Opens(), 2);
}

TEST_F(Search, ADeviceFolderComesBeforeUsbDevices)
{
    FakeUsbDevice& cutter = *AddDevice(FakeUsbDevice::Cutter(kVendor, 1, 5));
    const TLive live = LiveFolder("cutter");
    SearchFolders(Path("cutter"));
    const TFd fd(search.OpenFile("PIPE02", 0));
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(QString::fromLocal8Bit(search.Path()), Path("cutter/PIPE02"));
    // The folder answered, so the USB device is never opened.
    EXPECT_EQ(cutter.Opens(), 0);
}

namespace {

struct UsbCase {
    const char* name;
    std::vector<std::pair<VarnoUsb::TUsbDeviceInfo, int>> devices; // description, result of opening
    unsigned vendor;
    unsigned product;
    // What the fake backend's device listing returns; a non-zero value stands for a failing USB
    // stack.
    int listResult;
    int expectErrno; // 0: a device opens
    int expectAddress; // the device that opens
    const char* words; // in LastError
};

class UsbChoice : public Search, public ::testing::WithParamInterface<UsbCase> { };

// A device that matches the vendor but has no vendor interface or endpoints; the search is
// expected to pass it over.
VarnoUsb::TUsbDeviceInfo WithoutVendorInterface(uint8_t address)
{
    VarnoUsb::TUsbDeviceInfo d = FakeUsbDevice::Cutter(kVendor, 1, address);
    d.Interface = -1;
    d.Endpoints.clear();
    return d;
}

} // namespace

TEST_P(UsbChoice, FindsTheCutterOrSaysWhyNot)
{
    const UsbCase& c = GetParam();
    for (const auto& [info, result] : c.devices)
        AddDevice(info, result);
    backend.ListResult = c.listResult;
    SearchFolders(QString(), c.vendor, c.product);
    const TFd fd(search.OpenFile("PIPE00", 0));
    if (c.expectErrno == 0) {
        ASSERT_TRUE(fd.Valid()) << search.LastError();
        for (const auto& d : devices)
            EXPECT_EQ(d->Opens(), d->Info.Address == c.expectAddress ? 1 : 0) << int(d->Info.Address);
        return;
    }
    EXPECT_FALSE(fd.Valid());
    EXPECT_EQ(errno, c.expectErrno);
    EXPECT_NE(search.LastError().find(c.words), std::string::npos) << search.LastError();
}

// The first matching device wins unless a product is named, and a busy device is skipped. Access
// denial outweighs busy in both errno and message. A wrong vendor or a missing vendor interface
// gives ENODEV, and a failing listing gives EIO.
INSTANTIATE_TEST_SUITE_P(Search, UsbChoice,
    ::testing::Values(
        UsbCase{"FirstOfTwo", {{FakeUsbDevice::Cutter(kVendor, 1, 5), 0}, {FakeUsbDevice::Cutter(kVendor, 2, 6), 0}},
            kVendor, 0, 0, 0, 5, ""},
        UsbCase{"ProductChosen", {{FakeUsbDevice::Cutter(kVendor, 1, 5), 0}, {FakeUsbDevice::Cutter(kVendor, 2, 6), 0}},
            kVendor, 2, 0, 0, 6, ""},
        UsbCase{"BusyFirstIsPassedOver", {{FakeUsbDevice::Cutter(kVendor, 1, 5), LIBUSB_ERROR_BUSY}, {FakeUsbDevice::Cutter(kVendor, 1, 6), 0}},
            kVendor, 0, 0, 0, 6, ""},
        UsbCase{"PermissionDenied", {{FakeUsbDevice::Cutter(kVendor, 1, 5), LIBUSB_ERROR_ACCESS}},
            kVendor, 0, 0, EACCES, 0, "permission denied for the USB device"},
        UsbCase{"PermissionOutweighsBusy", {{FakeUsbDevice::Cutter(kVendor, 1, 5), LIBUSB_ERROR_ACCESS}, {FakeUsbDevice::Cutter(kVendor, 1, 6), LIBUSB_ERROR_BUSY}},
            kVendor, 0, 0, EACCES, 0, "permission denied"},
        UsbCase{"Busy", {{FakeUsbDevice::Cutter(kVendor, 1, 5), LIBUSB_ERROR_BUSY}},
            kVendor, 0, 0, EBUSY, 0, "in use by another program"},
        UsbCase{"OtherVendor", {{FakeUsbDevice::Cutter(0x1234, 1, 5), 0}}, kVendor, 0, 0, ENODEV, 0, "no cutter found"},
        UsbCase{"NoVendorInterface", {{WithoutVendorInterface(5), 0}}, kVendor, 0, 0, ENODEV, 0, "no cutter found"},
        UsbCase{"NoUsbStack", {}, kVendor, 0, LIBUSB_ERROR_OTHER, EIO, 0, "cannot list the USB devices"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Search, APipeTheDeviceDoesNotHaveOpensNothing)
{
    AddDevice(FakeUsbDevice::Cutter(kVendor, 1, 5));
    SearchFolders(QString());
    // A pipe the device has no endpoint for fails with ENOENT, unlike the EINVAL returned for
    // malformed names.
    for (const char* name : {"PIPE04", "PIPE99", "STATUS"}) {
        EXPECT_EQ(search.OpenFile(name, 0), -1) << name;
        EXPECT_EQ(errno, ENOENT) << name;
    }
}

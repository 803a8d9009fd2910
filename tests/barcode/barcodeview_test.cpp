// The "Barcode Server" view with its server on the virtual cutter: the folder browser and its
// filter, the buttons as the server's state allows them, and logs that stay bounded.
#include "barcodeserver.h"
#include "barcodeview.h"
#include "folderbrowser.h"
#include "messagepump.h"
#include "simcutter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

class View : public CutterOnSim {
protected:
    // The files go straight into folder, which the browser shows. The server's folder is not set
    // here, so the server learns the folder and filter through the view, as the later send of
    // 77.hpgl shows.
    void Open(const QString& profile = QStringLiteral("current"))
    {
        ASSERT_TRUE(folder.isValid());
        Start(profile);
        cutter.SetLanguage(lngEncapsulated);
        server = std::make_unique<BarcodeServer>(cutter);
        server->SetIntervals(10, 30);
        view = std::make_unique<TBarcodeView>();
        view->SetServer(server.get());
        view->Browser()->SetFolder(folder.path());
        // Only complete sends are recorded, so a partial one shows up as a missing entry.
        server->OnFileSent = [this](const QString& path, qint64, bool complete) {
            if (complete)
                sent << QFileInfo(path).fileName();
        };
    }

    void TearDown() override
    {
        if (server)
            server->StopServer();
    }

    // Looks up a control by object name. A missing one records a failure naming it.
    template <typename T>
    T* Find(const char* name) const
    {
        T* control = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    QByteArray File(const QString& name, char tag)
    {
        // Each file carries 30 copies of its tag byte, so files written with different tags have
        // different contents.
        const QByteArray content = "IN;PA" + QByteArray(30, tag) + ";";
        QFile f(folder.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return content;
    }

    bool Until(const std::function<bool()>& done) { return MessagePump::PumpUntil(done, kDeadlineMs); }
    // Empty lines are dropped, so an empty log gives an empty list.
    QStringList Lines(const char* log) const { return Find<QPlainTextEdit>(log)->toPlainText().split('\n', Qt::SkipEmptyParts); }
    // Clicks the start button and waits until the view reports the server online.
    bool Started()
    {
        Find<QPushButton>("btnBarcodeStartServer")->click();
        return Until([&] { return view->Online(); });
    }

    QTemporaryDir folder;
    std::unique_ptr<BarcodeServer> server;
    std::unique_ptr<TBarcodeView> view;
    QStringList sent;
};

TEST_F(View, TheFilterChoosesTheFilesOfBarcodesAndOfTheSendButton)
{
    Open();
    EXPECT_TRUE(TFolderBrowser::Drives().contains(QDir::rootPath()));
    EXPECT_EQ(Find<QLabel>("lnlBarcodeRoot")->text(), QDir::toNativeSeparators(folder.path()));
    File("77.hpgl", 'h');
    File("12.hpgl", 'i');
    File("77.plt", 'p');
    view->Browser()->Refresh();
    // Of the three files, the default filter shows only the .plt one.
    EXPECT_EQ(view->Browser()->Files(), QStringList {"77.plt"});
    // The filter is chosen by its position in the browser's filter list.
    view->Browser()->SetFilterIndex(int(TFolderBrowser::Filters().indexOf("*.hpgl")));
    EXPECT_EQ(view->Browser()->Files(), (QStringList {"12.hpgl", "77.hpgl"}));

    ASSERT_TRUE(Started()) << Dump();
    sim.InjectMessage("<BC>77</BC>");
    // After the filter change, barcode 77 sends 77.hpgl, not 77.plt.
    ASSERT_TRUE(Until([&] { return sent == QStringList {"77.hpgl"} && !server->Busy(); })) << Dump();
    EXPECT_EQ(Lines("mBarcodeBC"), QStringList {"77"});

    // By hand: every selected file, in the list's order.
    auto* files = Find<QListWidget>("filelbBarcodeRoot");
    // Item 1 is selected before item 0, yet 12.hpgl goes out first. Clicking order does not set
    // the sending order. The leading 77.hpgl in the expected list is the earlier barcode send.
    files->item(1)->setSelected(true);
    files->item(0)->setSelected(true);
    Find<QPushButton>("btnBarcodeSendFile")->click();
    ASSERT_TRUE(Until([&] { return sent.size() == 3 && !server->Busy(); })) << Dump();
    EXPECT_EQ(sent, (QStringList {"77.hpgl", "12.hpgl", "77.hpgl"}));
}

TEST_F(View, ACutterWithoutBarcodeModeLeavesTheServerOffline)
{
    Open(QStringLiteral("older"));
    // changed starts true, so the test passes only if OnServerChange was called with false.
    bool changed = true;
    view->OnServerChange = [&](bool online) { changed = online; };
    Find<QPushButton>("btnBarcodeStartServer")->click();
    // The refusal shows up in the cutter-message log, mBarcodeEC.
    ASSERT_TRUE(Until([&] { return !Lines("mBarcodeEC").isEmpty(); }));
    EXPECT_EQ(Lines("mBarcodeEC"), QStringList {"SERVER: Cutter does not support ZILO Barcode!"});
    EXPECT_FALSE(changed);
    EXPECT_FALSE(view->Online());
    EXPECT_FALSE(Find<QPushButton>("btnBarcodeStartCutter")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnBarcodeSendFile")->isEnabled());
    EXPECT_TRUE(Find<QLabel>("imgBarcodeOffline")->isVisibleTo(view.get()));
    EXPECT_FALSE(Find<QLabel>("imgBarcodeOnline")->isVisibleTo(view.get()));
}

TEST_F(View, ManyBarcodesInARowKeepTheLogsBounded)
{
    Open();
    // 50 barcode-and-message pairs go into logs limited to 20 lines each.
    constexpr int kLines = 20;
    constexpr int kBarcodes = 50;
    view->SetLogLines(kLines);
    ASSERT_TRUE(Started()) << Dump();
    EXPECT_TRUE(Find<QPushButton>("btnBarcodeStartCutter")->isEnabled());
    QByteArray burst;
    for (int i = 0; i < kBarcodes; ++i)
        burst += "<BC>" + QByteArray::number(i) + "</BC><EC>M" + QByteArray::number(i) + "</EC>";
    sim.InjectMessage(burst);
    const QString last = QString::number(kBarcodes - 1);
    ASSERT_TRUE(Until([&] { return Lines("mBarcodeBC").value(kLines - 1) == last && !server->Busy(); })) << Dump();
    EXPECT_EQ(Find<QPlainTextEdit>("mBarcodeBC")->blockCount(), kLines);
    EXPECT_EQ(Find<QPlainTextEdit>("mBarcodeEC")->blockCount(), kLines);
    EXPECT_EQ(Lines("mBarcodeEC").last(), QStringLiteral("SERVER: File not found!"));
    EXPECT_TRUE(server->Buffer().isEmpty());
    EXPECT_TRUE(server->Running());
}

} // namespace

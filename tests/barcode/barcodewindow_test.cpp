// The barcode server in the main window: started by the command line keyword, its browser
// taken from and given back to the stored options, and the window's state while it serves.
#include "barcodeserver.h"
#include "barcodeview.h"
#include "folderbrowser.h"
#include "mainunit.h"
#include "messagepump.h"
#include "settingsstore.h"
#include "varnocutter.h"
#include "virtualcutter.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

namespace {

// The settings section in which the window keeps its barcode options.
const QString Main = QStringLiteral("Main");
constexpr int kDeadlineMs = 20000;

class BarcodeWindow : public TCutterWindowFixture {
protected:
    // The options are stored before any window is made, and the test expects the window to pick
    // them up when it is built.
    void SetUp() override
    {
        TCutterWindowFixture::SetUp();
        StartCutter();
        ASSERT_TRUE(Store("Barcode Root Folder", jobs.path()));
        ASSERT_TRUE(Store("Barcode File Extension", 4)); // *.hpgl
        // The cutter on the serial line (the virtual one), not on USB.
        ASSERT_TRUE(Store("FormVersion", 1));
        ASSERT_TRUE(Store("VarnoCutter1.Port", int(prtSerial)));
    }

    // The server's intervals are set on the form's own server after the window has settled.
    std::unique_ptr<TMainForm> Show(const QStringList& params)
    {
        auto form = Make(params, TErrorSink::Messages);
        EXPECT_TRUE(ShowSettled(form.get(), kDeadlineMs));
        form->Barcode()->SetIntervals(10, 30);
        return form;
    }

    static bool Until(const std::function<bool()>& done) { return MessagePump::PumpUntil(done, kDeadlineMs); }
    // Missing reads as -1, which keeps an absent key apart from a stored 0.
    static int StoredRunning()
    {
        return TSettingsStore(TProgramSettings::BuiltInKey()).ReadInteger(Main, "Barcode Server Running", -1);
    }

    QTemporaryDir jobs;
};

TEST_F(BarcodeWindow, TheKeywordStartsTheServerOnTheStoredFolderUntilTheButtonStopsIt)
{
    const QByteArray job = "IN;PU;PD10,10;";
    {
        QFile f(QDir(jobs.path()).filePath("77.hpgl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job);
    }
    auto form = Show({QStringLiteral("/Barcode")});
    TBarcodeView* view = form->BarcodeView();
    EXPECT_EQ(view->Browser()->Folder(), jobs.path());
    EXPECT_EQ(view->Browser()->Filter(), QStringLiteral("*.hpgl"));

    // Once online, the window must also have switched to its last item node, the barcode page.
    ASSERT_TRUE(Until([&] { return view->Online() && form->SelectedIndex() == form->ItemNodes.size() - 1; }))
        << dialogs->Messages.join('\n').toStdString();
    EXPECT_TRUE(view->isVisible());
    // The toolbar's stop action is hidden while the server serves.
    EXPECT_FALSE(form->findChild<QAction*>("tbbStop")->isVisible());
    EXPECT_EQ(StoredRunning(), 1);

    sim.InjectMessage("<BC>77</BC>");
    ASSERT_TRUE(Until([&] { return sim.PlotData() == job && !form->Barcode()->Busy(); }))
        << view->findChild<QPlainTextEdit*>("mBarcodeEC")->toPlainText().toStdString() << "\n"
        << "running " << form->Barcode()->Running() << " online " << view->Online() << " state "
        << form->Cutter()->State() << " connected " << form->Cutter()->Connected() << " buffer "
        << form->Barcode()->Buffer().constData() << " pending " << form->Barcode()->PendingFiles() << "\n"
        << sim.TranscriptText().constData();
    EXPECT_EQ(view->findChild<QPlainTextEdit*>("mBarcodeBC")->toPlainText(), QStringLiteral("77"));
    // The link stays the server's: nothing else may start meanwhile, and closing is refused.
    EXPECT_TRUE(form->Cutter()->Connected());
    // close() returns false while the server holds the link.
    EXPECT_FALSE(form->close());

    // The start button doubles as the stop button while the view is online.
    view->findChild<QPushButton*>("btnBarcodeStartServer")->click();
    ASSERT_TRUE(Until([&] { return !view->Online(); }));
    EXPECT_FALSE(form->Cutter()->Connected());
    EXPECT_TRUE(form->findChild<QAction*>("tbbStop")->isVisible());
    // Stopping stores 0, so a later start with the keyword is what turns serving on again.
    EXPECT_EQ(StoredRunning(), 0);
    EXPECT_TRUE(dialogs->Messages.isEmpty()) << dialogs->Messages.join('\n').toStdString();

    // The browser's choice is stored with the other options.
    view->Browser()->SetFilterIndex(1);
    form.reset();
    EXPECT_EQ(TSettingsStore(TProgramSettings::BuiltInKey()).ReadInteger(Main, "Barcode File Extension", -1), 1);
    EXPECT_EQ(TSettingsStore(TProgramSettings::BuiltInKey()).ReadString(Main, "Barcode Root Folder", {}), jobs.path());
}

} // namespace

// The cut-file preview: the Transmit File dialog draws the file selected in its list, the
// drawing thins itself when zoomed out, and the text tells the cutter's figures in the
// window's language and units.
#include "fakehost.h"
#include "messagepump.h"
#include "plotfile.h"
#include "plotpreview.h"
#include "resourcelibrary.h"
#include "transmitfiledialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

namespace {

constexpr int kDeadlineMs = 10000;

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// As a user picks a file: the dialog takes a name only while its name field has no focus.
void Pick(TTransmitFileDialog& dialog, const QString& path)
{
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    dialog.selectFile(path);
}

bool AwaitShown(TPlotPreview* preview, const QString& path)
{
    return MessagePump::PumpUntil(
        [&] { return !preview->Pending() && preview->FileName() == QFileInfo(path).absoluteFilePath(); }, kDeadlineMs);
}

// A window as the preview finds it among its parents: texts from one of the language tables,
// and a choice of units.
class TWordingWindow : public QWidget, public FakeHost {
public:
    TWordingWindow(const char* language, bool metric)
        : FakeHost(nullptr)
    {
        QFile table(QStringLiteral(ORVANTA_RESOURCES_DIR "/menu_%1/strings.txt").arg(QLatin1String(language)));
        EXPECT_TRUE(table.open(QIODevice::ReadOnly)) << language;
        FTexts = TResourceLibrary::ParseStringTable(table.readAll());
        Metric = metric;
    }
    QString Text(int number) const override { return FTexts.value(number); }

private:
    QHash<int, QString> FTexts;
};

} // namespace

// 100 x 50 mm, 150 mm cut in one stroke.
const QByteArray kSign = "IN;SP1;PU0,0;PD4000,0,4000,2000;";

struct TWordingCase {
    const char* Name;
    const char* Language; // the window's table; null: the preview stands alone
    bool Metric;
    bool InDialog; // in a dialog the window opened rather than in the window itself
    TCutterContext Cutter;
    QByteArray Job;
    const char* Text;
};

class PlotPreviewWording : public ::testing::TestWithParam<TWordingCase> {};

TEST_P(PlotPreviewWording, TellsTheFiguresInTheWindowsLanguageAndUnits)
{
    const TWordingCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = Write(dir, "job.plt", c.Job);
    std::unique_ptr<TWordingWindow> window;
    std::unique_ptr<QDialog> dialog;
    QWidget* parent = nullptr;
    if (c.Language) {
        window = std::make_unique<TWordingWindow>(c.Language, c.Metric);
        parent = window.get();
        if (c.InDialog) {
            dialog = std::make_unique<QDialog>(window.get());
            parent = dialog.get();
        }
    }
    auto* preview = new TPlotPreview(parent);
    std::unique_ptr<TPlotPreview> alone(parent ? nullptr : preview);
    preview->SetCutter(c.Cutter);
    preview->ShowFile(path);
    ASSERT_TRUE(AwaitShown(preview, path));
    EXPECT_EQ(preview->InfoText(), QString::fromUtf8(c.Text)) << preview->InfoText().toStdString();
}

// English in millimetres reads the same with the English table as without any; the times
// stay clear of rounding halves.
INSTANTIATE_TEST_SUITE_P(Cases, PlotPreviewWording,
    ::testing::Values(
        TWordingCase {"Alone", nullptr, true, false, {10, 20}, kSign,
            "job.plt\n100.0 x 50.0 mm (HPGL)\ncut 150.0 mm, moved 0.0 mm with the tool up\n"
            "about 15 s at 10 mm/s (the cutter's setting)\n"
            "Wider than the loaded media (50.0 mm across, the media 20.0 mm)"},
        TWordingCase {"EnglishMetric", "e", true, false, {10, 20}, kSign,
            "job.plt\n100.0 x 50.0 mm (HPGL)\ncut 150.0 mm, moved 0.0 mm with the tool up\n"
            "about 15 s at 10 mm/s (the cutter's setting)\n"
            "Wider than the loaded media (50.0 mm across, the media 20.0 mm)"},
        TWordingCase {"EnglishUnits", "e", false, false, {1000, 20}, kSign,
            "job.plt\n3.94 x 1.97 inch (HPGL)\ncut 5.91 inch, moved 0.00 inch with the tool up\n"
            "about 0.2 s at 40 in/s (the cutter's setting)\n"
            "Wider than the loaded media (1.97 inch across, the media 0.79 inch)"},
        TWordingCase {"GermanInADialog", "g", true, true, {0, 20}, "IN;SP1;ZZ;PU0,0;YY1;PD4000,0,4000,2000;",
            "job.plt\n100.0 x 50.0 mm (HPGL)\nSchnitt 150.0 mm, Leerfahrt 0.0 mm mit angehobenem Werkzeug\n"
            "etwa 0.4 s bei 400 mm/s (Standardgeschwindigkeit, Plotter nicht gelesen)\n"
            "2 unbekannte Befehle übersprungen\n"
            "Breiter als das eingelegte Material (Auftrag 50.0 mm breit, Material 20.0 mm)"},
        TWordingCase {"GermanFileSpeed", "g", true, false, {}, "IN;VS20;" + kSign,
            "job.plt\n100.0 x 50.0 mm (HPGL)\nSchnitt 150.0 mm, Leerfahrt 0.0 mm mit angehobenem Werkzeug\n"
            "etwa 0.8 s bei 200 mm/s (von der Datei vorgegeben)"},
        TWordingCase {"GermanRefusal", "g", true, false, {}, "ZZ;YY;XX;IN;",
            "job.plt: keine Plotdatei: überwiegend unbekannte Befehle (3 von 4)"},
        TWordingCase {"GermanEmpty", "g", true, false, {}, "", "job.plt: die Datei ist leer"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TransmitFileDialog, ThePreviewFollowsTheSelection)
{
    QTemporaryDir dir;
    const QString hpgl = Write(dir, "sign.plt", "IN;SP1;PU0,0;PD4000,0,4000,2000;");
    const QString dmpl = Write(dir, "frame.dmp", ";: ECM U A 0,0 D 0,1000 1000,1000 U Z");
    QByteArray binary(2048, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 37 % 256);
    const QString noise = Write(dir, "firmware.plt", binary);

    TTransmitFileDialog dialog(nullptr, "Transmit File", dir.path(),
        "DMPL cutfiles (*.dmp)|*.dmp|HPGL cutfiles (*.hgl)|*.hgl|General cutfiles (*.plt)|*.plt|"
        "All cutfiles|*.dmp;*.hgl;*.plt|All files (*.*)|*.*",
        "Transmit", TCutterContext {250, 0});
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.selectedNameFilter(), QString("All cutfiles (*.dmp *.hgl *.plt)"));
    dialog.show();
    TPlotPreview* preview = dialog.Preview();
    ASSERT_TRUE(preview && preview->isVisible());
    // The list is read on a thread of its own; a file is selected once it is listed.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(MessagePump::PumpUntil([&] { return model->rowCount(model->index(dir.path())) >= 3; }, kDeadlineMs));

    Pick(dialog, hpgl);
    ASSERT_TRUE(AwaitShown(preview, hpgl));
    ASSERT_TRUE(preview->Plot() && preview->Plot()->Valid());
    EXPECT_TRUE(preview->InfoText().contains("100.0 x 50.0 mm (HPGL)\ncut 150.0 mm")) << preview->InfoText().toStdString();
    EXPECT_TRUE(preview->InfoText().contains("250 mm/s (the cutter's setting)")) << preview->InfoText().toStdString();

    Pick(dialog, dmpl);
    ASSERT_TRUE(AwaitShown(preview, dmpl));
    EXPECT_EQ(preview->Plot()->Language(), TPlotFile::plDmpl);

    Pick(dialog, noise);
    ASSERT_TRUE(AwaitShown(preview, noise));
    EXPECT_FALSE(preview->Plot()->Valid());
    EXPECT_TRUE(preview->InfoText().contains("binary data")) << preview->InfoText().toStdString();
}

TEST(PlotPreview, ZoomedOutTheDrawingIsThinnedAndTheMediaIsChecked)
{
    QTemporaryDir dir;
    // A dense scribble: 60000 points 0.1 mm apart.
    // A metre-long stroke makes the view's scale below a pixel per millimetre.
    QByteArray job = "IN;SP1;PU0,0;PD40000,0;PU2000,2000;PD";
    int x = 2000, y = 2000;
    for (int i = 0; i < 60000; ++i) {
        x = (i / 200) % 2 ? x - 4 : x + 4;
        y += (i % 200 == 199) ? 4 : 0;
        job += QByteArray::number(x) + ',' + QByteArray::number(y) + (i + 1 < 60000 ? "," : ";");
    }
    const QString path = Write(dir, "dense.plt", job);

    TPlotPreview preview;
    preview.resize(300, 260);
    preview.show();
    preview.ShowFile(path);
    ASSERT_TRUE(AwaitShown(&preview, path));
    ASSERT_TRUE(preview.Plot()->Valid());
    const qsizetype points = qsizetype(preview.Plot()->Points().size());
    ASSERT_EQ(points, 60003);
    EXPECT_LT(preview.CachedElements(), points / 4) << "zoomed out, points nearer than a pixel are left out";
    preview.SetZoom(1000);
    EXPECT_EQ(preview.CachedElements(), points) << "zoomed in, every point is drawn";
    preview.SetZoom(1);
    EXPECT_LT(preview.CachedElements(), points / 4);

    EXPECT_FALSE(preview.InfoText().contains("Wider"));
    preview.SetCutter({0, 20});
    EXPECT_TRUE(preview.InfoText().contains("Wider than the loaded media")) << preview.InfoText().toStdString();
    EXPECT_TRUE(preview.InfoText().contains("default speed")) << preview.InfoText().toStdString();
}

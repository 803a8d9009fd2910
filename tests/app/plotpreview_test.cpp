// The cut-file preview: the Transmit File dialog draws the file selected in its list, the
// drawing thins itself when zoomed out, and the text tells the cutter's figures.
#include "messagepump.h"
#include "plotfile.h"
#include "plotpreview.h"
#include "transmitfiledialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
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

} // namespace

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

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures of cutter models: "<data folder>/Cutters/<model>.bmp", else the same name with
// ".jpg"; failing both, the same names among the pictures installed with the program. JPEG
// pictures are decoded by libjpeg directly.
namespace CutterPicture {

// The model's picture; a null image when neither file loads or the name could leave the
// folder (the name comes from the cutter).
QImage Load(const QString& dataFolder, const QString& model);

// A JPEG picture decoded into an RGB image; null when the data is no JPEG or is damaged.
QImage DecodeJpeg(const QByteArray& data);
QImage DecodeJpegFile(const QString& fileName);

} // namespace CutterPicture

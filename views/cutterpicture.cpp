#include "cutterpicture.h"

#include "installlayout.h"

#include <QDir>
#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to
// the call that started the step. Only plain C data lives in the frames it jumps over.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

void NoMessage(j_common_ptr) { }

// Owns one decompressor from creation to destruction.
class TJpegDecompressor {
public:
    TJpegDecompressor()
    {
        FInfo.err = jpeg_std_error(&FError.Manager);
        FError.Manager.error_exit = ErrorExit;
        FError.Manager.output_message = NoMessage;
        if (setjmp(FError.Jump) == 0) {
            jpeg_create_decompress(&FInfo);
            FCreated = true;
        }
    }
    ~TJpegDecompressor()
    {
        if (FCreated)
            jpeg_destroy_decompress(&FInfo);
    }
    TJpegDecompressor(const TJpegDecompressor&) = delete;
    TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

    bool Created() const { return FCreated; }

    // Reads the header and starts decompression into 8-bit RGB.
    bool Start(const unsigned char* data, unsigned long size)
    {
        if (setjmp(FError.Jump) != 0)
            return false;
        jpeg_mem_src(&FInfo, data, size);
        if (jpeg_read_header(&FInfo, TRUE) != JPEG_HEADER_OK)
            return false;
        FInfo.out_color_space = JCS_RGB;
        return jpeg_start_decompress(&FInfo) && FInfo.output_components == 3;
    }
    int Width() const { return int(FInfo.output_width); }
    int Height() const { return int(FInfo.output_height); }

    // Decodes every line into rows of bytesPerLine bytes.
    bool ReadLines(unsigned char* bits, qsizetype bytesPerLine)
    {
        if (setjmp(FError.Jump) != 0)
            return false;
        while (FInfo.output_scanline < FInfo.output_height) {
            JSAMPROW row = bits + qsizetype(FInfo.output_scanline) * bytesPerLine;
            if (jpeg_read_scanlines(&FInfo, &row, 1) != 1)
                return false;
        }
        jpeg_finish_decompress(&FInfo);
        return true;
    }

private:
    jpeg_decompress_struct FInfo{};
    TJpegError FError{};
    bool FCreated = false;
};

// A model name that would name another folder or file is not looked up.
bool SafeFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

namespace CutterPicture {

QImage DecodeJpeg(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    TJpegDecompressor jpeg;
    if (!jpeg.Created())
        return {};
    if (!jpeg.Start(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size())))
        return {};
    QImage image(jpeg.Width(), jpeg.Height(), QImage::Format_RGB888);
    if (image.isNull() || !jpeg.ReadLines(image.bits(), image.bytesPerLine()))
        return {};
    return image;
}

QImage DecodeJpegFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DecodeJpeg(file.readAll());
}

static QImage LoadFrom(const QString& dataFolder, const QString& model)
{
    const QDir folder(QDir(dataFolder).filePath(QStringLiteral("Cutters")));
    QImage picture(folder.filePath(model + QStringLiteral(".bmp")), "BMP");
    if (picture.isNull())
        picture = DecodeJpegFile(folder.filePath(model + QStringLiteral(".jpg")));
    return picture;
}

QImage Load(const QString& dataFolder, const QString& model)
{
    if (!SafeFileName(model))
        return {};
    QImage picture = LoadFrom(dataFolder, model);
    // The pictures shipped with the program, for a model the user's folder has none of.
    const QString shipped = InstallLayout::DataFolder();
    if (picture.isNull() && !shipped.isEmpty() && QDir(shipped) != QDir(dataFolder))
        picture = LoadFrom(shipped, model);
    return picture;
}

} // namespace CutterPicture

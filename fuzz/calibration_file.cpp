// The calibration data file (".scd") as the Tests menu reads it: two factors that go to the
// cutter only when both are there and fit 16 bits.
#include "calibrationfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TCalibrationFile::TContents read = TCalibrationFile::ParseText(FuzzBytes(data, size));
    if (!read.Error.isEmpty())
        FUZZ_CHECK(!read.Complete(), "a file with an unreadable value counts as complete");
    if (!read.Complete())
        return 0;
    FUZZ_CHECK(read.X != TCalibrationFile::NoCalibration && read.Y != TCalibrationFile::NoCalibration,
        "a complete file without a factor");
    // What is written from the factors reads back as the same factors.
    const TCalibrationFile::TContents again = TCalibrationFile::ParseText(TCalibrationFile::Text(read.X, read.Y));
    FUZZ_CHECK(again.Complete() && again.X == read.X && again.Y == read.Y, "the written factors read back differently");
    return 0;
}

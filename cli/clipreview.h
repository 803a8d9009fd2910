#pragma once

#include <QString>

// orvanta-cli preview: a cut file's size, lengths and time estimate, read without a cutter.
class TCliPreview {
public:
    // Prints key=value lines; writes the paths as SVG when svg names a file. An exit status
    // of TCliSession.
    static int Run(const QString& file, const QString& svg);
};

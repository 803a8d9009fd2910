// Build-time tool: writes a version block, either as a raw file (for resource bundles) or as a
// C++ source that places it in the section the version reader looks for (for programs).
//   mkversionblock --out FILE [--cpp] --version A.B.C.D [--lang 0409] [--codepage 04b0] KEY=VALUE...
#include "versioninfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    // The application object is created so that arguments() can be used; mid(1) drops the
    // program's own name.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    TVersionInfo::TFields fields;
    QString out;
    bool cpp = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // next consumes the following argument and moves i past it; at the end of the list it
        // yields an empty string, so a trailing "--out" leaves out empty and fails the check
        // below.
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--out")) {
            out = next();
        } else if (a == QLatin1String("--cpp")) {
            cpp = true;
        } else if (a == QLatin1String("--version")) {
            // Only the first four parts are read, and missing or non-numeric parts become 0:
            // "--version 2.5" gives 2.5.0.0.
            const QStringList parts = next().split(QLatin1Char('.'));
            for (int k = 0; k < 4; ++k)
                fields.Version[k] = quint16(k < parts.size() ? parts[k].toUInt() : 0);
        } else if (a == QLatin1String("--lang")) {
            // Language and code page are parsed as hexadecimal, so "0409" gives 0x409; text that
            // is not hexadecimal gives 0.
            fields.Language = quint16(next().toUInt(nullptr, 16));
        } else if (a == QLatin1String("--codepage")) {
            fields.CodePage = quint16(next().toUInt(nullptr, 16));
        } else if (a.contains(QLatin1Char('='))) {
            const int eq = a.indexOf(QLatin1Char('='));
            fields.Strings.append({a.left(eq), a.mid(eq + 1)});
        } else {
            std::fprintf(stderr, "mkversionblock: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "mkversionblock: --out is required\n");
        return 2;
    }
    const QByteArray block = TVersionInfo::Build(fields);
    QByteArray content;
    // The --cpp form wraps the block in a C++ byte array that is placed in the named section, kept
    // by the linker and 4-byte aligned, which is where BlockFromElf searches.
    if (cpp) {
        content = "// Generated at build time: the program's version block.\n"
                  "extern \"C\" __attribute__((section(\".orvanta_version\"), used, aligned(4)))\n"
                  "const unsigned char orvanta_version_block[] = {";
        for (int i = 0; i < block.size(); ++i) {
            // Sixteen bytes per line, each written as a decimal number followed by a comma.
            if (i % 16 == 0)
                content += "\n   ";
            content += ' ' + QByteArray::number(uchar(block[i])) + ',';
        }
        content += "\n};\n";
    } else {
        content = block;
    }
    QFile f(out);
    // A failed read or differing content falls through to the truncating rewrite below.
    if (f.exists()) {
        if (f.open(QIODevice::ReadOnly) && f.readAll() == content)
            return 0; // unchanged: keep the time stamp
        f.close();
    }
    // Exit codes: 2 for bad arguments, 1 when opening fails or fewer bytes are written than the
    // content holds, 0 otherwise.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        std::fprintf(stderr, "mkversionblock: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

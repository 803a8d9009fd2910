#pragma once

#include <QByteArray>

// A minimal 32-bit PE image whose resource section holds one version resource
// (type 16 -> name 1 -> language 0x409 -> data).
inline QByteArray MakePe(const QByteArray& block)
{
    const quint32 sectionRva = 0x1000, sectionOffset = 0x200;
    QByteArray img(0x200, '\0');
    auto put16 = [&](QByteArray& d, int off, quint16 v) { d[off] = char(v); d[off + 1] = char(v >> 8); };
    auto put32 = [&](QByteArray& d, int off, quint32 v) { put16(d, off, quint16(v)); put16(d, off + 2, quint16(v >> 16)); };
    img[0] = 'M';
    img[1] = 'Z';
    put32(img, 0x3c, 0x80);
    img.replace(0x80, 4, QByteArray("PE\0\0", 4));
    put16(img, 0x84, 0x14c);  // machine
    put16(img, 0x86, 1);      // one section
    put16(img, 0x94, 0xE0);   // size of the optional header
    const int opt = 0x98;
    put16(img, opt, 0x10b);
    put32(img, opt + 96 + 2 * 8, sectionRva);  // resource directory
    put32(img, opt + 96 + 2 * 8 + 4, 0x100);
    const int sec = opt + 0xE0;
    img.replace(sec, 5, ".rsrc");

    QByteArray rsrc(0x60, '\0');
    // level 1 at 0: one id entry, type 16 -> directory at 0x18
    put16(rsrc, 14, 1);
    put32(rsrc, 16, 16);
    put32(rsrc, 20, 0x80000000u | 0x18);
    // level 2 at 0x18: id 1 -> directory at 0x30
    put16(rsrc, 0x18 + 14, 1);
    put32(rsrc, 0x18 + 16, 1);
    put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // level 3 at 0x30: language 0x409 -> data entry at 0x48
    put16(rsrc, 0x30 + 14, 1);
    put32(rsrc, 0x30 + 16, 0x409);
    put32(rsrc, 0x30 + 20, 0x48);
    // data entry: RVA of the block, size
    put32(rsrc, 0x48, sectionRva + 0x60);
    put32(rsrc, 0x4c, quint32(block.size()));
    rsrc += block;
    put32(img, sec + 8, quint32(rsrc.size()));
    put32(img, sec + 12, sectionRva);
    put32(img, sec + 16, quint32(rsrc.size()));
    put32(img, sec + 20, sectionOffset);
    img += rsrc;
    return img;
}


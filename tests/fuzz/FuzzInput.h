#pragma once

// The fuzzer's bytes as the texts the program reads: UTF-8 (what files and the keyboard give)
// or, when the first byte is odd, raw UTF-16 (lone surrogates included, as pasted text may be).

#include <QString>

#include <cstddef>
#include <cstdint>

inline QString fuzzText(const uint8_t* data, size_t size)
{
    if (size == 0)
        return QString();
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
}

// Format, Val, CDate and DateSerial over any text, number and format string.

#include "FuzzInput.h"

#include "platform/vb/Format.h"

#include <cstring>

// Fails only through a crash, a sanitizer report or an escaped exception, since every result is
// discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double number = 0;
    int ints[3] = {0, 0, 0};
    // Shorter inputs keep the zeros. The numbers are copied with memcpy because the input may be
    // unaligned, and their bytes also feed the text.
    if (size >= sizeof number + sizeof ints) {
        std::memcpy(&number, data, sizeof number);
        std::memcpy(ints, data + sizeof number, sizeof ints);
    }
    const QString text = fuzzText(data, size);
    (void)vb::Format(number, text);
    (void)vb::Format(qlonglong(ints[0]) * ints[1], text);
    (void)vb::Format(vb::Val(text), text);
    (void)vb::Format(QDate(2024, 2, 29), text);
    (void)vb::Format(text, text);
    (void)vb::CDate(text);
    (void)vb::DateSerial(ints[0], ints[1], ints[2]);
    return 0;
}

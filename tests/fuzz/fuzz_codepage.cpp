// The code pages: every byte decodes, and what decodes encodes back to the same bytes.

#include "FuzzInput.h"

#include "platform/os/CodePage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const os::CodePage page : {os::CodePage::Windows1252, os::CodePage::Cp850, os::CodePage::Latin1}) {
        const QString text = os::decodifica(bytes, page);
        bool ok = false;
        if (os::codifica(text, page, &ok) != bytes || !ok)
            abort();
        (void)os::codifica(fuzzText(data, size), page, &ok);
    }
    return 0;
}

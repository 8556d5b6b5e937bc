// INI files: read, written back, and edited with names taken from the input; a name accepted
// must never add a section or key of its own.

#include "FuzzInput.h"

#include "platform/os/Ini.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    os::Ini ini;
    ini.fromText(text);
    (void)ini.toText();
    const QStringList parts = text.split(u'|');
    if (parts.size() >= 3) {
        os::Ini clean;
        clean.fromText(QStringLiteral("[A]\nk=1\n"));
        if (clean.setValue(parts[0], parts[1], parts[2])) {
            os::Ini again;
            again.fromText(clean.toText());
            if (again.sections().size() > 2 || again.keys(parts[0]).size() > 2)
                abort();
        }
    }
    return 0;
}

// The translation of the program's SQL dialect into SQLite's.

#include "FuzzInput.h"

#include "platform/db/Internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    for (const bool forExecute : {false, true}) {
        try {
            (void)dao::detail::translateSql(text, forExecute, size % 2 == 0);
        } catch (const dao::DaoError&) {
        }
    }
    return 0;
}

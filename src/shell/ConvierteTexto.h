#pragma once
// The conversion lives with the database layer, since the comma record reader below the
// feature folders uses it too; the shell keeps its name for its callers.

#include "db/ConvierteTexto.h"

namespace shell {
using db::ConvierteTextoDOS;
}  // namespace shell

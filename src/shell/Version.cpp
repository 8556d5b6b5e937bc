/*
 * Gives the APP_VERSION text set by the build as a QString.
 */
#include "shell/Version.h"

namespace shell {

QString versionPrograma() { return QStringLiteral(APP_VERSION); }

}  // namespace shell

#pragma once
// The program's version as the build states it ("10.0.0": major, minor and revision).

#include <QString>

namespace shell {

QString versionPrograma();

}  // namespace shell

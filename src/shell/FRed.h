#pragma once
// "Control de Red": the modal notice that another user is running a process that keeps the
// one asked for from starting.

#include "platform/forms/FormBase.h"

namespace shell {

class FRed : public forms::DialogBase {
    Q_OBJECT
public:
    // `usuario` and `proceso`: the other user's code and his process title (either may be
    // empty when the registry has no row to name).
    FRed(const QString& usuario, const QString& proceso);
};

}  // namespace shell

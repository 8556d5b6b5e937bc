#pragma once
// A fresh installation in a temporary folder (VORNSOFT_ROOT points there, so VornSoft.ini and
// the data folder never touch the user's home) and the start-up of the principal window with a
// scripted sign-on through the real sign-on window.
//
//   ArranquePrueba a;
//   QVERIFY(a.instala());
//   a.firmaCon("VUDEDU", a.claveSupervisor);   // answered inside the modal sign-on
//   shell::fMenu* menu = a.arranca();          // nullptr when the start-up ended

#include <QString>
#include <QTemporaryDir>

namespace shell {
class fMenu;
class fPresen;
}  // namespace shell

class ArranquePrueba {
public:
    ArranquePrueba();
    ~ArranquePrueba();

    QString claveSupervisor = QStringLiteral("Sup3rvisor");
    QString raiz() const { return m_raiz.path(); }
    QString carpetaDatos() const { return m_raiz.path() + QStringLiteral("/Datos"); }

    // Installs the data folder and its VornSoft.ini; false (with the reason in error()) when
    // the installation failed.
    bool instala();
    QString error() const { return m_error; }

    // The next sign-on window picks `usuario` in its grid, types `clave` and presses
    // "Aceptar" (or, with aceptar false, leaves the password typed for the test to go on).
    static void firmaCon(const QString& usuario, const QString& clave);
    // Selects a user's row in the sign-on grid (false when the user is not listed).
    static bool eligeUsuario(shell::fPresen* presen, const QString& usuario);

    // Builds the principal window and runs its start-up; the end of the program is recorded
    // instead of leaving the test (see terminado()).
    shell::fMenu* arranca();
    // instala(), the supervisor VUDEDU signed on and arranca(); nullptr when any step failed.
    shell::fMenu* arrancaComoSupervisor();
    // What a test registers before opening windows from the principal window's menu: the
    // shell's windows and key behaviour, the look-ups, the agenda and the process registry.
    static void registraShell();
    // The program's exit status when the last arranca() gave nullptr.
    int codigoSalidaArranque() const { return m_codigoSalida; }
    bool terminado() const { return m_codigoFin >= 0; }
    int codigoFin() const { return m_codigoFin; }

    // The user's row as stored: UseEmp and UseEst.
    QString campoUsuario(const QString& usuario, const QString& campo) const;
    // Rows of the process registry of the company that belong to `usuario`.
    int filasLisErr(const QString& usuario, const QString& empresa = QStringLiteral("PRUEBA")) const;

private:
    QTemporaryDir m_raiz;
    QString m_error;
    int m_codigoFin = -1;
    int m_codigoSalida = -1;
};

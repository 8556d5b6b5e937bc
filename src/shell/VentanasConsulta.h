#pragma once
// The look-up pop-ups. All are modal and read estadoConsulta(); the choice goes to
// sesion().CodigoElegido / NombreElegido.
//   FQueryF6      rows whose code or name begins with the text (or the rows of a statement)
//   FQueryF11     rows whose name contains the text
//   FQueryF11Alm  articles of a warehouse by part of the name, with stock and minimum
//   FQueryF12     articles of a warehouse by part of the code, with stock
//   FQuery        the list look-up: 70-character lines, code and name
//   FQryDoc       the document pick list

#include "platform/forms/FormBase.h"

#include <QStringList>

class QLabel;
class QListWidget;

namespace forms {
class Rejilla;
}

namespace shell {

// Grid pop-ups share their handling: the first key only focuses the grid, a click highlights,
// Enter chooses the row, Esc closes without a choice.
class VentanaConsultaRejilla : public forms::DialogBase {
    Q_OBJECT
public:
    VentanaConsultaRejilla(const QString& nombre, const QString& rejilla);
    forms::Rejilla* rejilla() const { return m_rejilla; }

protected:
    void formKeyDown(forms::Evento& e) override;
    virtual void elige(int fila) = 0;
    forms::Rejilla* m_rejilla;
    QLabel* m_pie;
};

class FQueryF6 : public VentanaConsultaRejilla {
    Q_OBJECT
public:
    FQueryF6();

protected:
    FQueryF6(const QString& nombre);
    void formLoad() override;
    void elige(int fila) override;
    virtual QString sentencia(QVariantList& params) const;
};

class FQueryF11 : public FQueryF6 {
    Q_OBJECT
public:
    FQueryF11();

protected:
    QString sentencia(QVariantList& params) const override;
};

class FQueryF12 : public VentanaConsultaRejilla {
    Q_OBJECT
public:
    FQueryF12();

protected:
    FQueryF12(const QString& nombre);
    void formLoad() override;
    void elige(int fila) override;
    virtual bool porNombre() const { return false; }
};

class FQueryF11Alm : public FQueryF12 {
    Q_OBJECT
public:
    FQueryF11Alm();

protected:
    bool porNombre() const override { return true; }
};

// The list pop-ups: lines in a fixed-pitch font under a header; Enter or a double click on a
// line chooses it, Esc closes without a choice.
class VentanaLista : public forms::DialogBase {
    Q_OBJECT
public:
    VentanaLista(const QString& nombre, const QString& lista, const QString& cabecera,
                 const QString& pie);
    // The lines prepared for the next opening (ConsultaLista, ConsultaDocumentos).
    static QStringList& lineasPendientes();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    // The choice of a line, and of none.
    virtual void elige(const QString& linea) = 0;
    virtual void anula() = 0;

private:
    void eligeActual();
    QListWidget* m_lista;
    QLabel* m_pie;
};

// What a look-up without rows shows in its foot.
inline constexpr const char* kConsultaSinFilas = "No hay registros que mostrar.      Esc: salir";

class FQuery : public VentanaLista {
    Q_OBJECT
public:
    FQuery();

protected:
    void elige(const QString& linea) override;
    void anula() override;
};

class FQryDoc : public VentanaLista {
    Q_OBJECT
public:
    FQryDoc();

protected:
    void elige(const QString& linea) override;
    void anula() override;
};

}  // namespace shell

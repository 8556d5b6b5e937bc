#pragma once
// FObsDoc "Control de Documentos Obsoletos": pending supplier and customer orders, quotes,
// proformas and open delivery notes within a range of dates, one tab each, and the deletion of
// the ticked ones with their lines taken back.

#include <QList>

#include "tools/VentanaPurga.h"

class QTabWidget;

namespace tools {

struct PestanaDocumentos;

class FObsDoc : public VentanaPurga {
    Q_OBJECT
public:
    FObsDoc();
    int pestana() const;

protected:
    void seleccion(QVBoxLayout* v) override;
    void lista(QVBoxLayout* v) override;
    void formLoad() override;
    bool ejecutaBusqueda() override;
    QStringList ejecutaBorrado() override;
    forms::Rejilla* rejilla() const override;
    QString tablaLista() const override { return QStringLiteral("CabAux"); }
    QString campoId() const override { return QStringLiteral("IdAux"); }
    QString campoMarca() const override { return QStringLiteral("AuxMar"); }
    QString condicionLista() const override {
        return QStringLiteral("AuxUsu = ? AND AuxTip = ? AND AuxDef = ? AND AuxEst = ?");
    }
    QVariantList valoresLista() const override;
    QString columnasLista() const override;
    QString ordenLista() const override { return QStringLiteral("IdAux"); }
    QHash<QString, QString> ordenables() const override;
    QString primerCampo() const override { return QStringLiteral("Fecha1"); }
    bool ocultaListaConEsc() const override { return false; }

private:
    bool fechas(QDate& desde, QDate& hasta);
    const PestanaDocumentos& actual() const;
    QTabWidget* m_tabs = nullptr;
    QList<forms::Rejilla*> m_rejillas;
};

} // namespace tools

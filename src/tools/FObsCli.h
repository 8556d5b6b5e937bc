#pragma once
// The purge windows of obsolete customers (FObsCli) and warehouse articles (FObsArt): a range
// of years (and of families), the list of candidates in EtiArt, the deletion of the ticked ones.

#include "tools/VentanaPurga.h"

namespace tools {

class ListaEtiquetas : public VentanaPurga {
    Q_OBJECT
protected:
    ListaEtiquetas(const QString& nombre, const QString& caption, const QString& titulo,
                   const QString& tipo, const QString& textoBusca, const QStringList& explicacion,
                   const QStringList& avisos);
    void lista(QVBoxLayout* v) override;
    forms::Rejilla* rejilla() const override { return m_rejilla; }
    QString tablaLista() const override { return QStringLiteral("EtiArt"); }
    QString campoId() const override { return QStringLiteral("IdEti"); }
    QString campoMarca() const override { return QStringLiteral("EtiPun"); }
    QString condicionLista() const override {
        return QStringLiteral("EtiUsu = ? AND EtiPro = ?");
    }
    QVariantList valoresLista() const override;
    QString primerCampo() const override { return QStringLiteral("Ano1"); }
    void anos(QVBoxLayout* v);
    // Years checked before a search.
    bool anosCorrectos();
    // The list frame hidden and the focus in the first year (a search that found no balance).
    void sinSaldos();
    QString m_tipo;
    forms::Rejilla* m_rejilla = nullptr;
};

class FObsCli : public ListaEtiquetas {
    Q_OBJECT
public:
    FObsCli();

protected:
    void seleccion(QVBoxLayout* v) override { anos(v); }
    void formLoad() override;
    bool ejecutaBusqueda() override;
    QStringList ejecutaBorrado() override;
    QString columnasLista() const override;
    QString ordenLista() const override { return QStringLiteral("EtiCli, EtiRef, IdEti"); }
    QHash<QString, QString> ordenables() const override;
};

class FObsArt : public ListaEtiquetas {
    Q_OBJECT
public:
    FObsArt();

protected:
    void seleccion(QVBoxLayout* v) override;
    void extrasBorrado(QVBoxLayout* v) override;
    void formLoad() override;
    bool ejecutaBusqueda() override;
    QStringList ejecutaBorrado() override;
    QString columnasLista() const override;
    QString ordenLista() const override { return QStringLiteral("EtiAlm, EtiRef, IdEti"); }
    QHash<QString, QString> ordenables() const override;
};

} // namespace tools

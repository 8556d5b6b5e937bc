#pragma once
// "Listado de Saldos Anuales" of warehouse articles ("Almacen", from FAlma) or of services
// ("Servicio", from FServi): the SalAnuRef rows of kind "A" whose Almacen row is of that kind,
// for a range of warehouses, articles and years.

#include "masters/FLisSalAnu.h"

namespace masters {

class FLisSalAnu2 : public ListadoSaldosAnuales {
    Q_OBJECT
public:
    FLisSalAnu2();
    void preparaPeticion() override;

protected:
    void formLoad() override;

private:
    void rangoCompleto();

    QString m_ser;      // AlmSer of the rows listed: "N" warehouse articles, "S" services
    QString m_informe;  // "" for a kind word this window does not list
    bool m_encontrado = false;
};

}  // namespace masters

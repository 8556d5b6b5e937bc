#pragma once
// The records the posting routines work on. The editors fill them from their own line and
// header (or from a stored Histo row with desdeHisto) and hand them over, so that the engine
// never reads another window's controls and can be driven from tests and tools alike.

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace dao {
class Recordset;
}

namespace engine {

// One document line or stock movement, as the postings read it.
struct LineaHisto {
    qint64 IdHis = 0;
    QString HisTip;  // side: "C", "P", "I"
    QString HisDef;  // class
    QString HisEst;  // state
    QString HisLin;  // origin ("ALB", "PCL", "INT" ...)
    QString HisTLin; // "1" article, "2" free amount, "3" text
    QString HisTMov; // movement code
    QString HisSer;
    QString HisPer;  // party of the document
    QString HisPer2; // counterpart of an internal movement
    QString HisZon;
    QString HisFam;
    QString HisAlm;
    QString HisRef;
    QString HisMat;
    QDate HisFec;
    double HisCan = 0;
    double HisPre = 0;
    double HisDto = 0;
    double HisImp = 0;
    double HisIva = 0;
    double HisMed = 0; // average cost at the movement (the posting's cost is HisMed x HisCan)

    // The current row of a Histo recordset (or its pending edit buffer).
    static LineaHisto desdeHisto(const dao::Recordset& rsHisto);
    // Writes these fields into the row being added or edited in a Histo recordset.
    void aHisto(dao::Recordset& rsHisto) const;
    // HisFec as a read of the field gives it (a date, or a date and time).
    static QDate fechaDe(const QVariant& v) {
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    }

    bool esArticulo() const { return HisTLin == QLatin1String("1"); }
    bool esTexto() const { return HisTLin == QLatin1String("3"); }
    double coste() const { return HisMed * HisCan; }
};

// What the postings read besides the line: the running option code and the choices of the
// window that posts. actual() takes them from the session.
struct ContextoContable {
    QString programa;               // ProgramaActivo of the posting window
    bool conversionAPedido = false; // a quote or proforma converted into an order
    int modoRiesgo = 0;             // 0: limit warnings on; -1: silent
    // VAT % of the reverse-charge invoice editor (the Iva row it stands on); unset elsewhere.
    std::optional<double> ivaInversion;

    static ContextoContable actual();
};

} // namespace engine

#pragma once
// The records the totals, the print buffers and the numbering work on. The windows fill them
// from their own boxes (or take them from the session with actual()) and hand them over, so
// that the engine never reads a window and can be driven from tests and tools alike.

#include <QDate>
#include <QString>

namespace dao {
class Recordset;
}

namespace engine {

// The company block of every print row and the tax codes of carriage and expenses.
struct DatosEmpresa {
    QString EmpNom, EmpDom, EmpPob, EmpPro, EmpPos, EmpCIF;
    QString EmpIvaPor; // tax code of the carriage
    QString EmpIvaGas; // tax code of the expenses

    // The current row of the companies table of the session (empty when none is open).
    static DatosEmpresa actual();
};

// Which documents a request is about and who asks: the running option code, the user whose
// buffer rows are written, the side, class and series of the documents, whose VAT regime
// applies, and the choices of the invoicing windows.
struct ContextoDocumento {
    QString programa;    // ProgramaActivo of the calling window
    QString usuario;     // UsuarioActual: owner of the buffer rows
    QString tipo;        // TipoDocumento: side "C", "P", "I"
    QString clase;       // ClaseDocumento: "N", "E", "P", "A", "F"
    QString serie;       // SerieDocumento
    QString tipoTercero; // TipoTercero: "C" customer, "P" supplier, anything else none
    bool serieConIva = true; // SerieConIva: set by the totals, kept when the series is missing
    bool facturaISP = false; // a reverse-charge invoice is being handled
    // Invoice issue by selection ("PFACTU"): range of the customers' print codes.
    QString codigoImpresionDesde, codigoImpresionHasta;
    // One-customer invoicing ("PEMIFAC3"): the invoice date; later notes are left out.
    QDate fechaFactura;
    DatosEmpresa empresa;

    // From the session (option code, user, document values) and its current company row.
    static ContextoDocumento actual();
    // Writes back what the engine changed (TipoTercero, SerieConIva, ClaseDocumento,
    // SerieDocumento) into the session, for windows that read them there.
    void aSesion() const;
};

// A document header (one Cabece row).
struct CabeceraDocumento {
    qint64 IdCab = 0;
    QString CabTip, CabEst, CabDef, CabPer, CabNum, CabSer, CabFac;
    QDate CabFec, CabPre;
    QString CabAge, CabTar, CabPag, CabCon, CabTex, CabSPed, CabEnv, CabFis, CabIva, CabRet, CabISP;
    double CabBul = 0, CabKil = 0, CabPor = 0, CabGas = 0, CabTot = 0, CabDEsp = 0, CabDto2 = 0,
           CabEnt = 0;
    bool CabBlo = false;

    // The current row of a Cabece recordset.
    static CabeceraDocumento desdeCabece(const dao::Recordset& rsCabece);
    // Writes every field but the counter into the row being added or edited.
    void aCabece(dao::Recordset& rsCabece) const;
};

// Document numbers: the digits right-aligned in six characters ("     7"), so that text order
// is numeric order. A value of more than six digits is never stored (see Numeracion.h).
inline constexpr int kNumeroMaximo = 999999;
QString FormateaNumero(qint64 numero);
// The value of a stored number (blanks ignored); 0 when it holds no number.
qint64 ValorNumero(const QString& numero);

} // namespace engine

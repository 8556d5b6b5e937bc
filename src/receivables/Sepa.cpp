/*
 * Builds a pain.008 direct-debit file in memory and checks the identifiers that go into it.
 * EscribeSepa adds up the cents of the collections, writes the group header and then the payment
 * blocks through bloquePago and transaccion, with one Escritor collecting the text until bytes()
 * encodes it. bloquePago leaves its PmtInf element open, so its caller must add the transactions
 * and then close it. Names, addresses and remittance texts are cleaned to the SEPA set before
 * Escritor escapes them. The validators stand apart from the writer: EscribeSepa does not call
 * them and writes the IBAN and BIC it is given.
 */
#include "receivables/Sepa.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>


#include <cmath>
#include <mutex>

#include "platform/os/EsquemaXml.h"
#include "shell/Identificadores.h"

namespace receivables {

namespace {

// The characters a SEPA name or address may carry besides letters and digits.
bool enJuegoSepa(QChar c) {
    // Explicit ranges, because QChar::isLetter and isDigit also accept characters beyond ASCII
    // such as "é".
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return QStringView(u"/-?:().,'+ ").contains(c);
}

// One character in gives exactly one out, and LimpiaTextoSepa relies on that to keep the length.
// The stages run from the fixed table through the SEPA set and the Unicode decomposition to the
// table of bases; what none of them resolves becomes a space.
QChar limpiaCaracter(QChar c) {
    switch (c.unicode()) {
    case u'Ñ': return QLatin1Char('N');
    case u'ñ': return QLatin1Char('n');
    case u'á': return QLatin1Char('a');
    case u'é': return QLatin1Char('e');
    case u'í': return QLatin1Char('i');
    case u'ó': return QLatin1Char('o');
    case u'ú': return QLatin1Char('u');
    case u'ü': return QLatin1Char('u');
    case u'Ü': return QLatin1Char('U');
    case u'Á': return QLatin1Char('A');
    case u'É': return QLatin1Char('E');
    case u'Í': return QLatin1Char('I');
    case u'Ó': return QLatin1Char('O');
    case u'Ú': return QLatin1Char('U');
    case u'ç': return QLatin1Char('c');
    case u'Ç': return QLatin1Char('C');
    case u'º':
    case u'ª':
    case u'&':
    case u'<':
    case u'>':
    // The apostrophe belongs to the set in enJuegoSepa, but this case comes first: "D'OR" is
    // written "D OR".
    case u'\'': return QLatin1Char(' ');
    default: break;
    }
    if (enJuegoSepa(c)) return c;
    // Surrogate halves are not letters either, so a character outside the basic plane turns into
    // two spaces.
    if (!c.isLetter()) return QLatin1Char(' ');
    // Other accented letters lose every accent (also stacked ones: "ǖ" is "u").
    const QString d = QString(c).normalized(QString::NormalizationForm_KD);
    // Decomposition puts the base letter first: "à" becomes "a" plus a combining grave, and only
    // the "a" is kept. A Cyrillic "й" decomposes to a base that is not ASCII and goes on to the
    // table below.
    if (!d.isEmpty() && d.at(0).unicode() < 0x80 && d.at(0).isLetter()) return d.at(0);
    // Letters that Unicode does not write as a base letter and an accent still have one.
    static const QHash<char16_t, char> bases{
        {u'Ł', 'L'}, {u'ł', 'l'}, {u'Đ', 'D'}, {u'đ', 'd'}, {u'Ð', 'D'}, {u'ð', 'd'},
        {u'Ŀ', 'L'}, {u'ŀ', 'l'}, {u'Ħ', 'H'}, {u'ħ', 'h'}, {u'Ŧ', 'T'}, {u'ŧ', 't'},
        {u'Ŋ', 'N'}, {u'ŋ', 'n'}, {u'Ø', 'O'}, {u'ø', 'o'}, {u'Æ', 'A'}, {u'æ', 'a'},
        {u'Œ', 'O'}, {u'œ', 'o'}, {u'Þ', 'T'}, {u'þ', 't'}, {u'ß', 's'}, {u'ẞ', 'S'},
        {u'ı', 'i'}, {u'ĸ', 'k'}, {u'Ɖ', 'D'}, {u'ɖ', 'd'}, {u'Ƒ', 'F'}, {u'ƒ', 'f'},
        {u'ſ', 's'}};
    const auto b = bases.constFind(c.unicode());
    // A letter with no entry, such as a Greek or Cyrillic one, becomes a space.
    return b == bases.cend() ? QLatin1Char(' ') : QLatin1Char(*b);
}

QString quitaSignos(QString t) {
    for (const QChar c : {u'-', u'(', u')', u'/', u'\\', u'.'}) t.remove(c);
    return t;
}

// An invalid date gives an empty string, so its element is written empty.
QString fecha(const QDate& f) {
    return f.isValid() ? f.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Only the plain space is removed; a tab or another kind of blank stays in the text.
QString sinBlancos(QString t) {
    t.remove(QLatin1Char(' '));
    return t;
}

// Names and address lines longer than this are cut: the banks' rulebook allows no more.
constexpr int kLargoTexto = 70;

// The file being written: one element per line, two spaces per step, CR LF.
class Escritor {
public:
    // The indentation is a number of spaces, not of levels.
    void linea(int sangria, const QString& texto) {
        m_texto += QString(sangria, QLatin1Char(' ')) + texto + QStringLiteral("\r\n");
    }
    void abre(int sangria, const char* etiqueta) {
        linea(sangria, QStringLiteral("<%1>").arg(QLatin1String(etiqueta)));
    }
    void cierra(int sangria, const char* etiqueta) {
        linea(sangria, QStringLiteral("</%1>").arg(QLatin1String(etiqueta)));
    }
    // The three-argument arg() replaces all the places in one pass, so a "%1" inside the value is
    // left as it is. The attributes are not escaped and must bring their own leading space, as in
    // " Ccy=" for the amounts.
    void valor(int sangria, const char* etiqueta, const QString& v, const char* atributos = "") {
        linea(sangria, QStringLiteral("<%1%2>%3</%1>")
                           .arg(QLatin1String(etiqueta), QLatin1String(atributos), escapa(v)));
    }
    QByteArray bytes() const {
        // ISO-8859-1 as declared: anything beyond it goes as a character reference.
        QByteArray r;
        r.reserve(m_texto.size());
        for (const QChar c : m_texto) {
            // The first 256 Unicode values are those of ISO-8859-1, so "Ñ" (U+00D1) is the single
            // byte 0xD1, while "€" (U+20AC) goes out as &#8364;.
            if (c.unicode() < 0x100)
                r.append(char(c.unicode()));
            else
                r.append(QStringLiteral("&#%1;").arg(int(c.unicode())).toLatin1());
        }
        return r;
    }

private:
    static QString escapa(const QString& v) {
        QString r = v;
        // The ampersand has to go first: done last, it would turn the "&lt;" just made from "<"
        // into "&amp;lt;".
        r.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        r.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        r.replace(QLatin1Char('>'), QLatin1String("&gt;"));
        return r;
    }
    QString m_texto;
};

// Under DelCobro only the exact text "B2B", blanks at the ends aside, selects that scheme; an
// empty or different CobSEPA counts as Core.
bool esB2B(const DatosRemesaSepa& d, const EfectoSepa& e) {
    switch (d.esquema) {
    case EsquemaSepa::Core: return false;
    case EsquemaSepa::B2B: return true;
    case EsquemaSepa::DelCobro: return e.CobSEPA.trimmed() == QLatin1String("B2B");
    }
    return false;
}

// The creditor's texts, cleaned once per file and repeated in every payment block.
struct Textos {
    QString nombre, calle, provincia, cif;
};

// Cleaning comes before the cut, so the signs removed from a name do not use up its 70 places. The
// province is not cut here because direccion joins it to the postal code and cuts the whole line.
Textos textosEmpresa(const EmpresaSepa& e) {
    return {LimpiaNombreSepa(e.EmpNom).left(kLargoTexto), LimpiaTextoSepa(e.EmpDom).left(kLargoTexto),
            LimpiaTextoSepa(e.EmpPro), LimpiaTextoSepa(shell::CodigoFiscalSepa(e.EmpCIF))};
}

// The street and the province must arrive cleaned, and the street already cut; only the postal
// code is cleaned here. Without a province the second line is left out, and the postal code goes
// with it.
void direccion(Escritor& x, int s, const QString& pais, const QString& calle,
               const QString& postal, const QString& provincia) {
    x.abre(s, "PstlAdr");
    x.valor(s + 2, "Ctry", pais);
    if (!calle.isEmpty()) x.valor(s + 2, "AdrLine", calle);
    if (!provincia.isEmpty())
        x.valor(s + 2, "AdrLine",
                (LimpiaTextoSepa(postal) + QLatin1Char(' ') + provincia).left(kLargoTexto));
    x.cierra(s, "PstlAdr");
}

// Writes the block up to the creditor's identification and returns with PmtInf still open. The
// number and the sum are declared before the transactions, so they must describe exactly those the
// caller adds next.
void bloquePago(Escritor& x, const EmpresaSepa& emp, const BancoSepa& banco, const Textos& t,
                const QString& id, int numero, qint64 suma, int anchoSuma, bool b2b,
                const QDate& cargo) {
    x.abre(2, "PmtInf");
    x.valor(4, "PmtInfId", id);
    x.valor(4, "PmtMtd", QStringLiteral("DD"));
    // Padded to five digits: 12 transactions are written "00012".
    x.valor(4, "NbOfTxs", QStringLiteral("%1").arg(numero, 5, 10, QLatin1Char('0')));
    x.valor(4, "CtrlSum", ImporteSepa(suma, anchoSuma));
    x.abre(4, "PmtTpInf");
    x.abre(6, "SvcLvl");
    x.valor(8, "Cd", QStringLiteral("SEPA"));
    x.cierra(6, "SvcLvl");
    x.abre(6, "LclInstrm");
    x.valor(8, "Cd", b2b ? QStringLiteral("B2B") : QStringLiteral("CORE"));
    x.cierra(6, "LclInstrm");
    x.valor(6, "SeqTp", QStringLiteral("RCUR"));
    x.cierra(4, "PmtTpInf");
    x.valor(4, "ReqdColltnDt", fecha(cargo));
    x.abre(4, "Cdtr");
    x.valor(6, "Nm", t.nombre);
    direccion(x, 6, QStringLiteral("ES"), t.calle, emp.EmpPos, t.provincia);
    x.cierra(4, "Cdtr");
    x.abre(4, "CdtrAcct");
    x.abre(6, "Id");
    x.valor(8, "IBAN", sinBlancos(banco.BanIBAN));
    x.cierra(6, "Id");
    x.cierra(4, "CdtrAcct");
    x.abre(4, "CdtrAgt");
    x.abre(6, "FinInstnId");
    if (!banco.BanSWIFT.trimmed().isEmpty()) {
        x.valor(8, "BIC", banco.BanSWIFT.trimmed());
    } else {
        // A bank known by its IBAN alone: the rulebook's form instead of an empty BIC.
        x.abre(8, "Othr");
        x.valor(10, "Id", QStringLiteral("NOTPROVIDED"));
        x.cierra(8, "Othr");
    }
    x.cierra(6, "FinInstnId");
    x.cierra(4, "CdtrAgt");
    x.valor(4, "ChrgBr", QStringLiteral("SLEV"));
    x.abre(4, "CdtrSchmeId");
    x.abre(6, "Id");
    x.abre(8, "PrvtId");
    x.abre(10, "Othr");
    x.valor(12, "Id", banco.BanRef);
    x.abre(12, "SchmeNm");
    x.valor(12, "Prtry", QStringLiteral("SEPA"));
    x.cierra(12, "SchmeNm");
    x.cierra(10, "Othr");
    x.cierra(8, "PrvtId");
    x.cierra(6, "Id");
    x.cierra(4, "CdtrSchmeId");
}

void transaccion(Escritor& x, const Textos& t, const EfectoSepa& e, bool b2b) {
    x.abre(4, "DrctDbtTxInf");
    x.abre(6, "PmtId");
    // The blank between the two parts is trimmed away when either of them is empty.
    x.valor(8, "EndToEndId", LimpiaTextoSepa(e.CliDni + QLatin1Char(' ') + e.CliCod).trimmed());
    x.cierra(6, "PmtId");
    // Formatted once, so the B2B reporting section below repeats exactly the instructed amount.
    // 1234 cents give twelve zeros followed by "12.34", 17 characters in all.
    const QString importe = ImporteSepa(e.centimos(), 17);
    x.valor(6, "InstdAmt", importe, " Ccy=\"EUR\"");
    x.abre(6, "DrctDbtTx");
    x.abre(8, "MndtRltdInf");
    x.valor(10, "MndtId", e.mandato());
    x.valor(10, "DtOfSgntr",
            e.CliFechaMandato.isValid() ? fecha(e.CliFechaMandato) : QStringLiteral("2009-10-31"));
    x.cierra(8, "MndtRltdInf");
    x.cierra(6, "DrctDbtTx");
    x.abre(6, "DbtrAgt");
    x.abre(8, "FinInstnId");
    x.valor(10, "BIC", e.bic().trimmed());
    x.cierra(8, "FinInstnId");
    x.cierra(6, "DbtrAgt");
    x.abre(6, "Dbtr");
    x.valor(8, "Nm", LimpiaNombreSepa(e.CliNom).left(kLargoTexto));
    direccion(x, 8, e.CliNPaisBan.left(2), LimpiaTextoSepa(e.CliDom).left(kLargoTexto), e.CliPos,
              LimpiaTextoSepa(e.CliPro));
    x.cierra(6, "Dbtr");
    x.abre(6, "DbtrAcct");
    x.abre(8, "Id");
    x.valor(10, "IBAN", sinBlancos(e.iban()));
    x.cierra(8, "Id");
    x.cierra(6, "DbtrAcct");
    if (b2b) {
        x.abre(6, "RgltryRptg");
        x.valor(8, "DbtCdtRptgInd", QStringLiteral("CRED"));
        x.abre(8, "Dtls");
        x.valor(10, "Cd", QStringLiteral("NIF"));
        x.valor(10, "Amt", importe, " Ccy=\"EUR\"");
        x.valor(10, "Inf", t.cif);
        x.cierra(8, "Dtls");
        x.cierra(6, "RgltryRptg");
    }
    x.abre(6, "RmtInf");
    // Series A, invoice 15 of 5 March 2024 with receipt 2 reads "FACTURA A/15 FECHA FACTURA
    // 05/03/24 RECIBO 2". The fixed words and the slashes are all in the SEPA set, so the cleaning
    // at the end touches only the data.
    QString info = QStringLiteral("FACTURA ") + e.CobSer + QLatin1Char('/') + e.CobFac +
                   QStringLiteral(" FECHA FACTURA ") +
                   (e.CobFec.isValid() ? e.CobFec.toString(QStringLiteral("dd/MM/yy")) : QString());
    if (!e.CobRec.trimmed().isEmpty()) info += QStringLiteral(" RECIBO ") + e.CobRec;
    x.valor(8, "Ustrd", LimpiaTextoSepa(info));
    x.cierra(6, "RmtInf");
    x.cierra(4, "DrctDbtTxInf");
}

} // namespace

QString LimpiaTextoSepa(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) r.append(limpiaCaracter(c));
    return r;
}

QString LimpiaNombreSepa(const QString& texto) {
    // The signs must go first, because the cleaning would keep most of them: "PÉREZ (HIJOS), S.L."
    // becomes "PEREZ HIJOS, SL".
    return LimpiaTextoSepa(quitaSignos(texto));
}

QString LimpiaCifSepa(const QString& texto) {
    QString r = quitaSignos(texto);
    r.replace(u'Ñ', QLatin1Char('N'));
    r.replace(u'ñ', QLatin1Char('n'));
    return r;
}

QString EfectoSepa::mandato() const {
    // Written in the SEPA set like every text of the file: a bank refuses the whole file for
    // one "&" in a mandate reference.
    const QString m = CliMandato.trimmed().isEmpty() ? CliCod + QLatin1Char('/') + CliDni : CliMandato;
    // Trimmed after the cleaning, since a sign at either end turns into a blank there: "&12" gives
    // "12".
    return LimpiaTextoSepa(m).trimmed();
}

qint64 EfectoSepa::centimos() const {
    // Rounded, not truncated: 19.99 * 100 is 1998.9999999999998 in a double and would lose a cent.
    // The two parts are added first and rounded together.
    return std::llround((CobImp + CobCom) * 100.0);
}

// Whole-number arithmetic: 1205 is 12 and a remainder padded to "05", hence "12.05". A text
// already longer than the width is not cut.
QString ImporteSepa(qint64 centimos, int ancho) {
    const QString t = QStringLiteral("%1.%2")
                          .arg(centimos / 100)
                          .arg(centimos % 100, 2, 10, QLatin1Char('0'));
    return t.rightJustified(ancho, QLatin1Char('0'));
}

QByteArray EscribeSepa(const EmpresaSepa& empresa, const BancoSepa& banco,
                       const DatosRemesaSepa& datos, const QList<EfectoSepa>& efectos) {
    Escritor x;
    const Textos t = textosEmpresa(empresa);
    qint64 total = 0;
    // Adds the same rounded cents that each transaction writes, so the control sum cannot drift
    // from them.
    for (const EfectoSepa& e : efectos) total += e.centimos();
    const int numero = int(efectos.size());
    x.linea(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>"));
    x.linea(0, QStringLiteral("<Document xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                              "xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">"));
    x.abre(2, "CstmrDrctDbtInitn");
    x.abre(4, "GrpHdr");
    x.valor(6, "MsgId", datos.mensaje);
    x.valor(6, "CreDtTm", fecha(datos.fechaCon) + QLatin1Char('T') +
                              datos.hora.toString(QStringLiteral("HH:mm:ss")));
    x.valor(6, "NbOfTxs", QStringLiteral("%1").arg(numero, 5, 10, QLatin1Char('0')));
    x.valor(6, "CtrlSum", ImporteSepa(total, 18));
    x.abre(6, "InitgPty");
    x.valor(8, "Nm", t.nombre);
    x.abre(8, "Id");
    x.abre(10, "OrgId");
    if (!banco.BanSWIFT.trimmed().isEmpty()) x.valor(12, "BICOrBEI", banco.BanSWIFT.trimmed());
    x.abre(12, "Othr");
    x.valor(14, "Id", banco.BanRef);
    x.abre(14, "SchmeNm");
    x.valor(16, "Cd", QStringLiteral("CORE"));
    x.cierra(14, "SchmeNm");
    x.cierra(12, "Othr");
    x.cierra(10, "OrgId");
    x.cierra(8, "Id");
    x.cierra(6, "InitgPty");
    x.cierra(4, "GrpHdr");
    if (!datos.financiada) {
        // A sight remittance has one block and so one instrument code, taken from the first
        // collection, while each transaction decides its own reporting section. The test for an
        // empty list protects first().
        const bool b2b = !efectos.isEmpty() && esB2B(datos, efectos.first());
        bloquePago(x, empresa, banco, t, datos.mensaje, numero, total, 18, b2b, datos.fechaCar);
        for (const EfectoSepa& e : efectos) transaccion(x, t, e, esB2B(datos, e));
        // Closes the PmtInf that bloquePago opened, after the last transaction.
        x.linea(0, QStringLiteral("</PmtInf>"));
    } else {
        for (const EfectoSepa& e : efectos) {
            const bool b2b = esB2B(datos, e);
            // Each financed collection gets a block of its own with one transaction, its own
            // amount and its own due date. The block identifiers differ only as far as the receipt
            // numbers do.
            bloquePago(x, empresa, banco, t, datos.referencia + e.CobRec, 1, e.centimos(), 17,
                       b2b, e.CobVto);
            transaccion(x, t, e, b2b);
            x.cierra(2, "PmtInf");
        }
    }
    x.linea(0, QStringLiteral("</CstmrDrctDbtInitn>"));
    x.linea(0, QStringLiteral("</Document>"));
    return x.bytes();
}

// Eight characters, or eleven with the optional branch part. Lower-case letters are refused.
bool BicValido(const QString& bic) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Z]{6,6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3,3}){0,1}$"));
    return re.match(bic.trimmed()).hasMatch();
}

bool IbanValido(const QString& iban) {
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2,2}[0-9]{2,2}[a-zA-Z0-9]{1,30}$"));
    const QString t = sinBlancos(iban);
    if (!re.match(t).hasMatch()) return false;
    // The form is checked first, so the digits are computed only for a well-formed text. The
    // result is compared with the first four characters, which are the country and its two check
    // digits.
    return shell::DigitosControlIBAN(t) == t.left(4);
}

bool AcreedorValido(const QString& identificador) {
    const QString t = identificador.trimmed();
    static const QRegularExpression re(QStringLiteral("^ES[0-9]{2}[A-Z0-9]{3}[A-Z0-9]{1,28}$"));
    if (!re.match(t).hasMatch() || t.size() > 35) return false;
    // The check digits are at positions 2 and 3, and the tax code starts at 7. In
    // "ES12000B12345678" the computation takes "B12345678" and must give "12"; the business code
    // "000" takes no part.
    return shell::DigitosControlAcreedor(t.mid(7)) == t.mid(2, 2);
}

QString ValidaEsquemaSepa(const QByteArray& fichero) {
    return os::ValidaEsquemaXml(fichero, QString::fromLatin1(os::kEsquemaSepa));
}

} // namespace receivables

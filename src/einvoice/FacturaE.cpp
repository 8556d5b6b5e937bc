/*
 * Turns one posted invoice, given as field maps and lists of lines, into a FacturaE 3.2 XML file.
 * EscribeFacturaE asks ConstruyeFacturaE for the bytes, checks them against the schema and saves
 * them. ConstruyeFacturaE first refuses data that cannot make a valid invoice, then writes the
 * elements in order through Salida, a line buffer that escapes nothing. Free text therefore goes
 * through LimpiaTextoXml or TextoXmlPlano beforehand, and amounts through the FormatoImporte
 * functions. Checks and output round the same way, halves to the even digit, so the totals
 * compared are the totals printed.
 */
#include "einvoice/FacturaE.h"

#include "platform/os/EsquemaXml.h"

#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace einvoice {

namespace {

// Declared on the root element although no signature is written here.
constexpr const char* kNsFirma = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kNsFacturaE = "http://www.facturae.es/Facturae/2009/v3.2/Facturae";
constexpr const char* kLiteralLegal =
    "El proveedor de los bienes o servicios de la factura declara que los mismos no tienen "
    "relación con la financiación de actividades ilegales, ni son contrarios a las decisiones de "
    "los tribunales en los términos previstos en el Acuerdo CDGAE 15-09-2017";

// A character that the file can carry: control characters become blanks, one outside
// ISO-8859-1 its plain letter when it has one there, else a blank.
QChar seguro(QChar c) {
    // Works on one character and returns one, so cleaning keeps the length of a text. For example,
    // the Hungarian o with double acute (U+0151) decomposes to a plain o and is kept as that,
    // while the euro sign (U+20AC) has no decomposition and becomes a blank. A character whose
    // first part is itself accented also ends as a blank.
    const ushort u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return u' ';
    if (u <= 0xFF) return c;
    const QString d = c.decomposition();
    if (!d.isEmpty() && d.at(0).unicode() < 0x80 && d.at(0).isLetter()) return d.at(0);
    return u' ';
}

// A field missing from the map gives an empty string, and the numero functions below give 0. A
// misspelt field name therefore raises no error; it shows up as an empty element or a zero amount.
QString texto(const QVariantMap& fila, const char* campo) {
    return fila.value(QString::fromLatin1(campo)).toString();
}
double numero(const QVariantMap& fila, const QString& campo) {
    return fila.value(campo).toDouble();
}
double numero(const QVariantMap& fila, const char* campo) {
    return numero(fila, QString::fromLatin1(campo));
}
// An invalid date gives an empty string, and so an empty element.
QString fecha(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

// Compares with the plain digits 0 to 9 because QChar::isDigit also accepts digits of other
// scripts. Blanks are not trimmed, so a code with a trailing blank has six characters and fails.
bool cincoDigitos(const QString& t) {
    if (t.size() != 5) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The lines of the file with their indentation.
class Salida {
public:
    void abre(int n, const QString& tag) { linea(n, u'<' + tag + u'>'); }
    void cierra(int n, const QString& tag) { linea(n, "</" + tag + u'>'); }
    // The value goes in as it is, so the caller must have removed the markup characters already.
    void hoja(int n, const QString& tag, const QString& valor) {
        linea(n, u'<' + tag + u'>' + valor + "</" + tag + u'>');
    }
    // A container holding only a TotalAmount, one blank further in unless told otherwise.
    void total(int n, const QString& tag, double valor, int dentro = -1) {
        // The depth passed by callers only changes the layout: the batch totals use 6 under 4, the
        // rest one more than their parent.
        abre(n, tag);
        hoja(dentro < 0 ? n + 1 : dentro, QStringLiteral("TotalAmount"), FormatoImporte2(valor));
        cierra(n, tag);
    }
    void linea(int n, const QString& t) {
        m_texto += QString(n, u' ');
        m_texto += t;
        m_texto += QStringLiteral("\r\n");
    }
    // Matches the ISO-8859-1 encoding declared in the first line of the file. Nothing is lost in
    // the conversion because the cleaning functions leave no character above U+00FF.
    QByteArray bytes() const { return m_texto.toLatin1(); }

private:
    QString m_texto;
};

QString corta(const QString& t, int n) { return t.left(n); }

}  // namespace

// ---- value formats ---------------------------------------------------------------------------

double RedondeaPar(double valor, int decimales) {
    // Rounds a half to the even neighbour: 2.345 becomes 234.5 and then 2.34, while 2.355 becomes
    // 235.5 and then 2.36. Negative amounts mirror this, since floor(-234.5) is -235, which is
    // odd, and adding 1 gives -234. The remainder is compared with a tolerance because a product
    // such as 2.345 * 100 need not land exactly on the half.
    const double escala = std::pow(10.0, decimales);
    const double s = valor * escala;
    const double piso = std::floor(s);
    const double resto = s - piso;
    double entero;
    // A half within the noise of the binary fraction counts as a half.
    if (std::fabs(resto - 0.5) < 1e-7)
        entero = std::fmod(piso, 2.0) == 0.0 ? piso : piso + 1.0;
    else
        entero = std::round(s);
    return entero / escala;
}

// Writes the amount with a point and exactly the given decimals, whatever the system's regional
// settings. The rounding is that of RedondeaPar but stays in whole units, so the digits come from
// an integer: 1234.5 with 2 decimals is 123450, split into 1234 and 50. The scaled amount must fit
// in 64 bits.
QString FormatoImporte(double valor, int decimales) {
    if (valor == 0) return QStringLiteral("0.") + QString(decimales, u'0');
    const double escala = std::pow(10.0, decimales);
    const double s = valor * escala;
    const double piso = std::floor(s);
    const double resto = s - piso;
    double entero;
    if (std::fabs(resto - 0.5) < 1e-7)
        entero = std::fmod(piso, 2.0) == 0.0 ? piso : piso + 1.0;
    else
        entero = std::round(s);
    // The sign is taken after rounding, so -0.004 with two decimals comes out as 0.00 and not as
    // -0.00.
    const bool negativo = entero < 0;
    const qulonglong a = qulonglong(std::fabs(entero));
    const qulonglong e = qulonglong(escala);
    // The padding keeps the zeros of the fraction: 0.05 is 5 units, whose remainder "5" has to be
    // written as "05".
    return (negativo ? QStringLiteral("-") : QString()) + QString::number(a / e) + u'.' +
           QString::number(a % e).rightJustified(decimales, u'0');
}

QString FormatoImporte2(double valor) { return FormatoImporte(valor, 2); }
QString FormatoImporte4(double valor) { return FormatoImporte(valor, 4); }
QString FormatoImporte6(double valor) { return FormatoImporte(valor, 6); }

// Drops Spanish accents and turns markup characters into blanks, one for one, so "Muñoz & Cía"
// becomes "Munoz   Cia" with three blanks. The strings de and a are read in parallel: a letter
// added to one needs its partner at the same position in the other. Latin-1 letters not listed,
// such as ü, stay as they are.
QString LimpiaTextoXml(const QString& texto) {
    static const QString de = QString::fromUtf8("ÑñáéíóúÁÉÍÓÚçÇ");
    static const QString a = QStringLiteral("NnaeiouAEIOUcC");
    static const QString blancos = QString::fromUtf8("ºª&<>'");
    QString r = texto;
    for (QChar& c : r) {
        const int i = de.indexOf(c);
        if (i >= 0)
            c = a.at(i);
        else if (blancos.contains(c))
            c = u' ';
        else
            c = seguro(c);
    }
    return r;
}

// Keeps the accents, which ISO-8859-1 can carry, and blanks only the characters that would break
// or confuse the markup. Being replaced and not escaped, they take no extra room, so a later cut
// to a maximum length cannot split an entity.
QString TextoXmlPlano(const QString& texto) {
    QString r = texto;
    for (QChar& c : r) {
        if (c == u'&' || c == u'<' || c == u'>' || c == u'\'')
            c = u' ';
        else
            c = seguro(c);
    }
    return r;
}

// Removes the listed characters without putting anything in their place, so "A-1/23" becomes
// "A123". Two different codes can therefore end up equal.
QString CodigoParaFichero(const QString& codigo) {
    static const QString quita = QStringLiteral("-()/\\.:*?<>|");
    QString r;
    for (QChar c : codigo)
        if (!quita.contains(c)) r += c;
    return r;
}

// The number is padded with blanks on the left to six places, so 123 gives three blanks and "123".
// A longer number is kept whole.
QString IdentificadorLote(const QString& codigoParte, const QString& serie, const QString& numero) {
    return CodigoParaFichero(codigoParte) + u'-' + serie + numero.rightJustified(6, u' ');
}

// Goes by the first character of the tax number: a digit or one of X, Y, Z, K, L, M gives F,
// anything else J. So "12345678Z" is F and "B12345678" is J; an empty number counts as J. The
// caller trims first, since a leading blank would give J.
QString TipoPersona(const QString& dni) {
    if (dni.isEmpty()) return QStringLiteral("J");
    const QChar c = dni.at(0).toUpper();
    if (c.isDigit() || QStringLiteral("XYZKLM").contains(c)) return QStringLiteral("F");
    return QStringLiteral("J");
}

QString ReferenciaFactura(const QVariantMap& factura) {
    return texto(factura, "FacSer") + u'/' + texto(factura, "FacNum") + QStringLiteral("/Cliente: ") +
           texto(factura, "FacCli");
}

// ---- the file --------------------------------------------------------------------------------

QByteArray ConstruyeFacturaE(const DatosFacturaE& d, QString* error) {
    const QVariantMap& f = d.factura;
    const QVariantMap& v = d.vendedor;
    const QVariantMap& c = d.cliente;
    // Sets the message and gives back the empty result in one expression, so each check is a
    // single return.
    const auto falla = [&](const QString& que) {
        if (error) *error = que;
        return QByteArray();
    };

    // What the schema cannot take is refused here, with the field named.
    const QString pais = texto(c, "CliPais").trimmed().toUpper();
    QString residencia;
    if (pais == QLatin1String("N")) residencia = QStringLiteral("R");
    else if (pais == QLatin1String("I")) residencia = QStringLiteral("U");
    else if (pais == QLatin1String("O")) residencia = QStringLiteral("E");
    else return falla(QStringLiteral("El cliente no tiene origen (Nacional, Intracomunitario u Otros países)."));
    const QString dni = texto(c, "CliDni").trimmed();
    if (dni.size() < 3) return falla(QStringLiteral("El cliente no tiene C.I.F./N.I.F."));
    if (!cincoDigitos(texto(c, "CliPos")))
        return falla(QStringLiteral("El Código Postal del cliente no tiene 5 dígitos."));
    if (!cincoDigitos(texto(v, "EmpPos")))
        return falla(QStringLiteral("El Código Postal de la empresa no tiene 5 dígitos."));
    if (!cincoDigitos(texto(v, "EmpCNAE")))
        return falla(QStringLiteral("El CNAE de la empresa no tiene 5 dígitos."));
    // Counted over all the documents, so a document without lines is accepted as long as another
    // one has some.
    int lineas = 0;
    for (const DocumentoFacturaE& doc : d.documentos) lineas += int(doc.lineas.size());
    if (lineas == 0) return falla(QStringLiteral("La factura no tiene líneas."));

    // An invoice keeps its VAT in five numbered slots; unused slots are absent or zero and add
    // nothing.
    double bases = 0, cuotas = 0, recargos = 0;
    for (int i = 1; i <= 5; ++i) {
        bases += numero(f, QStringLiteral("FacBas%1").arg(i));
        cuotas += numero(f, QStringLiteral("FacCuoI%1").arg(i));
        recargos += numero(f, QStringLiteral("FacCuoR%1").arg(i));
    }
    const double retenido = numero(f, "FacRetI");
    const double neto = numero(f, "FacNet");
    const double antes = RedondeaPar(bases, 2), impuestos = RedondeaPar(cuotas + recargos, 2);
    // Bases plus taxes less retention must give the total: 100.00 + 21.00 - 15.00 matches 106.00.
    // Both sides are in whole cents, so the half-cent margin absorbs binary noise while a
    // difference of one cent is refused.
    if (std::fabs(antes + impuestos - RedondeaPar(retenido, 2) - RedondeaPar(neto, 2)) > 0.005)
        return falla(QStringLiteral("Los totales de la factura no cuadran: bases %1 + impuestos %2 - retención %3 "
                                    "no es el total %4.")
                         .arg(FormatoImporte2(bases), FormatoImporte2(cuotas + recargos),
                              FormatoImporte2(retenido), FormatoImporte2(neto)));
    // The payment block needs a payment form, the company's bank code and the bank's record. With
    // any of them missing the invoice is still built, without the block and without checking the
    // due dates.
    const bool conPago = !d.pago.trimmed().isEmpty() && !texto(v, "EmpBan").trimmed().isEmpty() &&
                         !d.banco.isEmpty();
    if (conPago) {
        double suma = 0;
        // Each instalment is rounded before adding because that is how it is printed. Three of
        // 33.33 against a total of 100.00 give 99.99 and are refused; the last one has to carry
        // the extra cent.
        for (const VencimientoFacturaE& x : d.vencimientos) suma += RedondeaPar(x.importe, 2);
        if (d.vencimientos.isEmpty() || std::fabs(suma - RedondeaPar(neto, 2)) > 0.005)
            return falla(QStringLiteral("Los vencimientos (%1) no suman el total de la factura (%2).")
                             .arg(FormatoImporte2(suma), FormatoImporte2(neto)));
    }

    // The cleaned values, taken once.
    const auto limpio = [](const QVariantMap& m, const char* campo, bool recorta) {
        const QString t = texto(m, campo);
        return LimpiaTextoXml(recorta ? t.trimmed() : t);
    };
    const auto plano = [](const QVariantMap& m, const char* campo) { return TextoXmlPlano(texto(m, campo)); };

    Salida s;
    s.linea(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    // Only the root carries the fe prefix. There is no default namespace, so the elements inside
    // belong to none.
    s.linea(0, QStringLiteral("<fe:Facturae xmlns:ds=\"%1\" xmlns:fe=\"%2\">")
                   .arg(QLatin1String(kNsFirma), QLatin1String(kNsFacturaE)));
    s.abre(0, "FileHeader");
    s.hoja(2, "SchemaVersion", "3.2");
    s.hoja(2, "Modality", "I");
    s.hoja(2, "InvoiceIssuerType", "EM");
    s.abre(2, "Batch");
    s.hoja(4, "BatchIdentifier", corta(TextoXmlPlano(d.lote), 70));
    s.hoja(4, "InvoicesCount", "1");
    // The batch holds a single invoice, so its three totals are all the invoice's own.
    s.total(4, "TotalInvoicesAmount", neto, 6);
    s.total(4, "TotalOutstandingAmount", neto, 6);
    s.total(4, "TotalExecutableAmount", neto, 6);
    s.hoja(4, "InvoiceCurrencyCode", "EUR");
    s.cierra(2, "Batch");
    s.cierra(0, "FileHeader");

    // Parties: the seller.
    s.abre(0, "Parties");
    s.abre(3, "SellerParty");
    s.abre(4, "TaxIdentification");
    s.hoja(5, "PersonTypeCode", plano(v, "EmpTipo"));
    s.hoja(5, "ResidenceTypeCode", plano(v, "EmpRes"));
    s.hoja(5, "TaxIdentificationNumber", corta(plano(v, "EmpCIF"), 30));
    s.cierra(4, "TaxIdentification");
    // Compared exactly, without trimming or changing case. Anything but "J" writes the seller as a
    // person, with name and surnames in place of the company and register data.
    const bool juridica = texto(v, "EmpTipo") == QLatin1String("J");
    const QString bloque = juridica ? QStringLiteral("LegalEntity") : QStringLiteral("Individual");
    s.abre(4, bloque);
    if (juridica) {
        // Cutting comes after cleaning and trimming, so leading blanks do not use up the 80
        // places.
        s.hoja(5, "CorporateName", corta(limpio(v, "EmpRaz", true), 80));
        s.hoja(5, "TradeName", corta(limpio(v, "EmpNom", false), 40));
        s.abre(5, "RegistrationData");
        s.hoja(6, "Book", corta(plano(v, "EmpLibro"), 20));
        s.hoja(6, "RegisterOfCompaniesLocation", corta(plano(v, "EmpRegistro"), 20));
        s.hoja(6, "Sheet", corta(plano(v, "EmpHoja"), 20));
        s.hoja(6, "Folio", corta(plano(v, "EmpFolio"), 20));
        s.hoja(6, "Section", corta(plano(v, "EmpSeccion"), 20));
        s.hoja(6, "Volume", corta(plano(v, "EmpTomo"), 20));
        s.hoja(6, "AdditionalRegistrationData", corta(plano(v, "EmpVar"), 20));
        s.cierra(5, "RegistrationData");
    } else {
        s.hoja(5, "Name", corta(limpio(v, "EmpNombre", true), 40));
        s.hoja(5, "FirstSurname", corta(limpio(v, "EmpApellido1", true), 40));
        s.hoja(5, "SecondSurname", corta(limpio(v, "EmpApellido2", true), 40));
    }
    s.abre(5, "AddressInSpain");
    s.hoja(6, "Address", corta(limpio(v, "EmpDom", false), 80));
    s.hoja(6, "PostCode", plano(v, "EmpPos"));
    s.hoja(6, "Town", corta(limpio(v, "EmpPob", false), 50));
    s.hoja(6, "Province", corta(limpio(v, "EmpPro", false), 20));
    s.hoja(6, "CountryCode", "ESP");
    s.cierra(5, "AddressInSpain");
    s.abre(5, "ContactDetails");
    s.hoja(6, "Telephone", corta(plano(v, "EmpTel"), 15));
    s.hoja(6, "TeleFax", corta(plano(v, "EmpFax"), 15));
    s.hoja(6, "WebAddress", corta(plano(v, "EmpWeb"), 60));
    s.hoja(6, "ElectronicMail", corta(plano(v, "EmpMail"), 60));
    s.hoja(6, "ContactPersons", corta(limpio(v, "EmpPer", true), 40));
    s.hoja(6, "CnoCnae", plano(v, "EmpCNAE"));
    s.hoja(6, "INETownCode", corta(plano(v, "EmpINE"), 9));
    s.hoja(6, "AdditionalContactDetails", corta(plano(v, "EmpOtros"), 60));
    s.cierra(5, "ContactDetails");
    s.cierra(4, bloque);
    s.cierra(3, "SellerParty");

    // The buyer.
    const QString nombreLimpio = corta(limpio(c, "CliNom", false), 40);
    const QString nombrePlano = corta(plano(c, "CliNom"), 40);
    s.abre(3, "BuyerParty");
    s.abre(4, "TaxIdentification");
    s.hoja(5, "PersonTypeCode", TipoPersona(dni));
    s.hoja(5, "ResidenceTypeCode", residencia);
    s.hoja(5, "TaxIdentificationNumber", corta(TextoXmlPlano(texto(c, "CliDni")), 30));
    s.cierra(4, "TaxIdentification");
    s.abre(4, "AdministrativeCentres");
    // Customer field, role code and description of each centre. All three are written for any
    // customer, also when a code is empty, and they share the customer's name and address.
    const struct {
        const char* campo;
        const char* rol;
        const char* descripcion;
    } centros[] = {{"CliUniTra", "03", "UNIDAD TRAMITADORA"},
                   {"CliOrgGes", "02", "ORGANO GESTOR"},
                   {"CliOfiCon", "01", "OFICINA CONTABLE"}};
    for (const auto& centro : centros) {
        s.abre(5, "AdministrativeCentre");
        s.hoja(6, "CentreCode", corta(plano(c, centro.campo), 10));
        s.hoja(6, "RoleTypeCode", QString::fromLatin1(centro.rol));
        s.hoja(6, "Name", nombreLimpio);
        s.abre(6, "AddressInSpain");
        s.hoja(7, "Address", corta(limpio(c, "CliDom", false), 80));
        s.hoja(7, "PostCode", plano(c, "CliPos"));
        s.hoja(7, "Town", corta(limpio(c, "CliPob", false), 50));
        s.hoja(7, "Province", corta(limpio(c, "CliPro", false), 20));
        s.hoja(7, "CountryCode", "ESP");
        s.cierra(6, "AddressInSpain");
        s.hoja(6, "CentreDescription", QString::fromLatin1(centro.descripcion));
        s.cierra(5, "AdministrativeCentre");
    }
    s.cierra(4, "AdministrativeCentres");
    s.abre(4, "LegalEntity");
    const QString razon = plano(c, "CliRaz");
    // A customer without a registered name goes under the ordinary one. The test trims but the
    // value written does not.
    s.hoja(5, "CorporateName", razon.trimmed().isEmpty() ? nombrePlano : corta(razon, 80));
    s.hoja(5, "TradeName", nombrePlano);
    s.abre(5, "AddressInSpain");
    s.hoja(6, "Address", corta(plano(c, "CliDom"), 80));
    s.hoja(6, "PostCode", plano(c, "CliPos"));
    s.hoja(6, "Town", corta(plano(c, "CliPob"), 50));
    s.hoja(6, "Province", corta(plano(c, "CliPro"), 20));
    s.hoja(6, "CountryCode", "ESP");
    s.cierra(5, "AddressInSpain");
    s.cierra(4, "LegalEntity");
    s.cierra(3, "BuyerParty");
    s.cierra(0, "Parties");

    // The invoice.
    s.abre(0, "Invoices");
    s.abre(3, "Invoice");
    s.abre(4, "InvoiceHeader");
    s.hoja(5, "InvoiceNumber", plano(f, "FacNum"));
    s.hoja(5, "InvoiceSeriesCode", plano(f, "FacSer"));
    s.hoja(5, "InvoiceDocumentType", "FC");
    s.hoja(5, "InvoiceClass", "OO");
    s.cierra(4, "InvoiceHeader");
    s.abre(4, "InvoiceIssueData");
    s.hoja(5, "IssueDate", fecha(f.value("FacFec").toDate()));
    s.hoja(5, "InvoiceCurrencyCode", "EUR");
    s.hoja(5, "TaxCurrencyCode", "EUR");
    s.hoja(5, "LanguageName", "es");
    s.cierra(4, "InvoiceIssueData");

    // One Tax per VAT slot with a base; the first one, whole with zeros, when none has.
    s.abre(4, "TaxesOutputs");
    // Worked out before the loop because slot 1 has to know whether a later slot has a base. With
    // a base only in slot 2, slot 1 is skipped and a single Tax is written; with no base at all,
    // slot 1 is written with zeros so that the block is not empty.
    const bool sinBases = [&] {
        for (int i = 1; i <= 5; ++i)
            if (numero(f, QStringLiteral("FacBas%1").arg(i)) != 0) return false;
        return true;
    }();
    for (int i = 1; i <= 5; ++i) {
        const double base = numero(f, QStringLiteral("FacBas%1").arg(i));
        if (base == 0 && !(i == 1 && sinBases)) continue;
        const double cuotaR = numero(f, QStringLiteral("FacCuoR%1").arg(i));
        double tipoR = numero(f, QStringLiteral("FacRec%1").arg(i));
        // When the surcharge rate was not stored it is derived from the amounts: 5.20 on a base of
        // 100 gives 5.20 per cent. The test on base also prevents a division by zero.
        if (tipoR == 0 && cuotaR != 0 && base != 0) tipoR = RedondeaPar(cuotaR * 100 / base, 2);
        s.abre(5, "Tax");
        s.hoja(6, "TaxTypeCode", "01");
        s.hoja(6, "TaxRate", FormatoImporte2(numero(f, QStringLiteral("FacIva%1").arg(i))));
        s.total(6, "TaxableBase", base);
        s.total(6, "TaxAmount", numero(f, QStringLiteral("FacCuoI%1").arg(i)));
        // Rate and amount of the surcharge appear together or not at all, depending on the amount.
        if (cuotaR != 0) {
            s.hoja(6, "EquivalenceSurcharge", FormatoImporte2(tipoR));
            s.total(6, "EquivalenceSurchargeAmount", cuotaR);
        }
        s.cierra(5, "Tax");
    }
    s.cierra(4, "TaxesOutputs");
    if (retenido != 0) {
        s.abre(4, "TaxesWithheld");
        s.abre(5, "Tax");
        s.hoja(6, "TaxTypeCode", "04");
        s.hoja(6, "TaxRate", FormatoImporte2(numero(f, "FacRetP")));
        // The base of the retention is the invoice's gross amount, FacBru, and not the sum of the
        // VAT bases.
        s.total(6, "TaxableBase", numero(f, "FacBru"));
        s.total(6, "TaxAmount", retenido);
        s.cierra(5, "Tax");
        s.cierra(4, "TaxesWithheld");
    }

    const double dto2 = numero(f, "FacDto2"), dto3 = numero(f, "FacDto3");
    const double portes = numero(f, "FacPor"), gastos = numero(f, "FacGas");
    s.abre(4, "InvoiceTotals");
    s.hoja(5, "TotalGrossAmount", FormatoImporte2(numero(f, "FacBru")));
    // The container is opened only when at least one of the two amounts will go in it. The
    // surcharges below work in the same way.
    if (dto2 != 0 || dto3 != 0) {
        s.abre(5, "GeneralDiscounts");
        // The first pair fixes the element type of the list and the second is converted to it,
        // which is why only the first is spelled out.
        for (const auto& [importe, motivo] : {std::pair{dto2, "Descuentos Especiales"}, {dto3, "Descuento Pronto Pago"}}) {
            if (importe == 0) continue;
            s.abre(6, "Discount");
            s.hoja(7, "DiscountReason", QString::fromLatin1(motivo));
            // The schema takes six decimals for every discount and charge amount.
            s.hoja(7, "DiscountAmount", FormatoImporte6(importe));
            s.cierra(6, "Discount");
        }
        s.cierra(5, "GeneralDiscounts");
    }
    if (portes != 0 || gastos != 0) {
        s.abre(5, "GeneralSurcharges");
        for (const auto& [importe, motivo] : {std::pair{portes, "Portes"}, {gastos, "Gastos"}}) {
            if (importe == 0) continue;
            s.abre(6, "Charge");
            s.hoja(7, "ChargeReason", QString::fromLatin1(motivo));
            s.hoja(7, "ChargeAmount", FormatoImporte6(importe));
            s.cierra(6, "Charge");
        }
        s.cierra(5, "GeneralSurcharges");
    }
    s.hoja(5, "TotalGeneralDiscounts", FormatoImporte2(dto2 + dto3));
    s.hoja(5, "TotalGeneralSurcharges", FormatoImporte2(portes + gastos));
    // Sum of the slot bases, the figure checked against the total above, and not gross less
    // discounts plus charges.
    s.hoja(5, "TotalGrossAmountBeforeTaxes", FormatoImporte2(bases));
    s.hoja(5, "TotalTaxOutputs", FormatoImporte2(cuotas + recargos));
    s.hoja(5, "TotalTaxesWithheld", FormatoImporte2(retenido));
    s.hoja(5, "InvoiceTotal", FormatoImporte2(neto));
    s.hoja(5, "TotalOutstandingAmount", FormatoImporte2(neto));
    s.hoja(5, "TotalExecutableAmount", FormatoImporte2(neto));
    s.cierra(4, "InvoiceTotals");

    // Lines of every document, with the references of the first document's header.
    const QString contrato = corta(TextoXmlPlano(d.CabTex), 20);
    const QString pedido = corta(TextoXmlPlano(d.CabSPed), 20);
    s.abre(4, "Items");
    for (const DocumentoFacturaE& doc : d.documentos) {
        for (const LineaFacturaE& l : doc.lineas) {
            // Cost, discount and tax are each rounded to cents before the next step uses them.
            // With price 1.2345, quantity 10, discount 10 and VAT 21, the cost 12.345 becomes
            // 12.34, the discount 1.23, the base 11.11 and the tax 2.33.
            const double coste = RedondeaPar(l.HisPre * l.HisCan, 2);
            const double descuento = l.HisDto != 0 ? RedondeaPar(coste * l.HisDto / 100, 2) : 0;
            const double base = coste - descuento;
            const double cuota = l.HisIva != 0 ? RedondeaPar(base * l.HisIva / 100, 2) : 0;
            s.abre(5, "InvoiceLine");
            // The test looks at the whole text of the document header: without it the contract and
            // file references are both left out. When present, both carry the same value.
            if (!d.CabTex.isEmpty()) s.hoja(6, "ReceiverContractReference", contrato);
            if (!d.CabSPed.isEmpty()) s.hoja(6, "ReceiverTransactionReference", pedido);
            if (!d.CabTex.isEmpty()) s.hoja(6, "FileReference", contrato);
            // The document's number and date are repeated on each of its lines, which is how lines
            // of several documents in one invoice stay apart.
            s.abre(6, "DeliveryNotesReferences");
            s.abre(7, "DeliveryNote");
            s.hoja(8, "DeliveryNoteNumber", TextoXmlPlano(doc.numero));
            s.hoja(8, "DeliveryNoteDate", fecha(doc.fecha));
            s.cierra(7, "DeliveryNote");
            s.cierra(6, "DeliveryNotesReferences");
            s.hoja(6, "ItemDescription", corta(TextoXmlPlano(l.HisDes), 2500));
            s.hoja(6, "Quantity", FormatoImporte2(l.HisCan));
            s.hoja(6, "UnitOfMeasure", "01");
            s.hoja(6, "UnitPriceWithoutTax", FormatoImporte6(l.HisPre));
            s.hoja(6, "TotalCost", FormatoImporte6(coste));
            if (l.HisDto != 0) {
                s.abre(6, "DiscountsAndRebates");
                s.abre(7, "Discount");
                s.hoja(8, "DiscountReason", "Descuento Lineal");
                s.hoja(8, "DiscountRate", FormatoImporte4(l.HisDto));
                s.hoja(8, "DiscountAmount", FormatoImporte6(l.HisPre * l.HisCan - l.HisImp));
                s.cierra(7, "Discount");
                s.cierra(6, "DiscountsAndRebates");
            }
            // The line amount is the stored HisImp, not the base worked out above, which serves
            // the tax of the line.
            s.hoja(6, "GrossAmount", FormatoImporte6(l.HisImp));
            s.abre(6, "TaxesOutputs");
            s.abre(7, "Tax");
            s.hoja(8, "TaxTypeCode", "01");
            s.hoja(8, "TaxRate", FormatoImporte2(l.HisIva));
            s.total(8, "TaxableBase", base);
            s.total(8, "TaxAmount", cuota);
            s.cierra(7, "Tax");
            s.cierra(6, "TaxesOutputs");
            const QString ref = corta(TextoXmlPlano(l.HisRef), 20);
            // The element is always written, so a line without a reference gets a fixed text
            // instead of an empty code.
            s.hoja(6, "ArticleCode", ref.isEmpty() ? QStringLiteral("SIN REFERENCIA") : ref);
            s.cierra(5, "InvoiceLine");
        }
    }
    s.cierra(4, "Items");

    if (conPago) {
        const QString medio = TextoXmlPlano(texto(c, "CliPagFacE"));
        s.abre(4, "PaymentDetails");
        for (const VencimientoFacturaE& x : d.vencimientos) {
            s.abre(5, "Installment");
            s.hoja(5, "InstallmentDueDate", fecha(x.fecha));
            s.hoja(5, "InstallmentAmount", FormatoImporte2(x.importe));
            s.hoja(5, "PaymentMeans", medio);
            // Writes one bank account block. The bank and branch codes are cut from the IBAN by
            // position, after the country and check digits: "ES0012345678..." gives 1234 and 5678.
            // The IBAN must be stored without blanks or the positions shift.
            const auto cuenta = [&s](const QString& tag, const QString& iban, const QString& dom, const QString& pos,
                                     const QString& pob, const QString& pro) {
                const QString i = TextoXmlPlano(iban);
                s.abre(6, tag);
                s.hoja(7, "IBAN", corta(i, 34));
                s.hoja(7, "BankCode", i.mid(4, 4));
                s.hoja(7, "BranchCode", i.mid(8, 4));
                s.abre(7, "BranchInSpainAddress");
                s.hoja(8, "Address", corta(TextoXmlPlano(dom), 80));
                s.hoja(8, "PostCode", TextoXmlPlano(pos));
                s.hoja(8, "Town", corta(TextoXmlPlano(pob), 50));
                s.hoja(8, "Province", corta(TextoXmlPlano(pro), 20));
                s.hoja(8, "CountryCode", "ESP");
                s.cierra(7, "BranchInSpainAddress");
                s.cierra(6, tag);
            };
            // Means 04 names the company's bank, the account to be credited, and 02 the
            // customer's, the account to be debited. Any other value writes the instalment without
            // an account. The code is compared untrimmed.
            if (medio == QLatin1String("04"))
                cuenta("AccountToBeCredited", texto(d.banco, "BanIBAN"), texto(d.banco, "BanDom"),
                       texto(d.banco, "BanPos"), texto(d.banco, "BanPob"), texto(d.banco, "BanPro"));
            else if (medio == QLatin1String("02"))
                cuenta("AccountToBeDebited", texto(c, "CliIBAN"), texto(c, "CliDomBan"), texto(c, "CliPosBan"),
                       texto(c, "CliPobBan"), texto(c, "CliProBan"));
            s.cierra(5, "Installment");
        }
        s.cierra(4, "PaymentDetails");
    }

    s.abre(4, "LegalLiterals");
    s.hoja(5, "LegalReference", QString::fromUtf8(kLiteralLegal));
    s.cierra(4, "LegalLiterals");
    s.cierra(3, "Invoice");
    s.cierra(2, "Invoices");
    s.linea(0, QStringLiteral("</fe:Facturae>"));
    return s.bytes();
}

// Builds, validates and saves, in that order, so a refused invoice creates neither folder nor
// file. False comes with the reason in error, which may be null when the caller does not want it.
bool EscribeFacturaE(const DatosFacturaE& datos, const QString& ruta, QString* error) {
    QString e;
    const QByteArray bytes = ConstruyeFacturaE(datos, &e);
    if (bytes.isEmpty()) {
        if (error) *error = e;
        return false;
    }
    // An empty answer means the bytes passed; any text is the reason they did not.
    e = os::ValidaEsquemaXml(bytes, QString::fromLatin1(os::kEsquemaFacturaE));
    if (!e.isEmpty()) {
        if (error) *error = QStringLiteral("El fichero no cumple el esquema FacturaE 3.2: ") + e;
        return false;
    }
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // Written beside its final name and renamed only when whole.
    QSaveFile fichero(ruta);
    // The three steps stop at the first failure. A short write counts as one, and without commit
    // the new content is discarded, so a file already under that name stays as it was.
    if (!fichero.open(QIODevice::WriteOnly) || fichero.write(bytes) != bytes.size() || !fichero.commit()) {
        if (error) *error = QStringLiteral("No se puede grabar el fichero %1: %2").arg(ruta, fichero.errorString());
        return false;
    }
    return true;
}

}  // namespace einvoice

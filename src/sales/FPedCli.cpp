/*
 * Turns one common document editor into three windows, for customer orders, quotes and proformas,
 * purely by settings. A shared helper fills a DiferenciasEditor with what the three have in
 * common, and one function per document then sets its own names, titles, models and frame
 * positions on top. Later assignments replace the shared ones, so a value changed in the helper
 * reaches only the documents that don't set it again. Each window class hands its finished
 * settings to the EditorDocumento constructor and adds no behaviour here. The windows can be
 * opened by name once registraPedidosCliente has run.
 */
#include "sales/FPedCli.h"

#include "platform/forms/Registro.h"

namespace sales {

namespace {

// What the three share: a customer document of its own kind, pending ("P") until converted,
// numbered by its own counter of the series, printed with its own models.
editors::DiferenciasEditor pendiente(const char* clase, const char* linea, const char* movimiento,
                                     const char* contador) {
    // The line code goes to two fields, HisLin and palabra, and the movement code to HisTMov. For
    // a quote the arguments "N", "PRE", "PR" and "SerPres" give clase N, HisLin and palabra PRE,
    // HisTMov PR and contador SerPres. Swapping two arguments still compiles, as all four are
    // plain strings.
    editors::DiferenciasEditor d;
    d.lado = QStringLiteral("C");
    d.clase = QLatin1String(clase);
    d.estadoNuevo = QStringLiteral("P");
    d.contador = QLatin1String(contador);
    d.lineas.HisLin = QLatin1String(linea);
    d.lineas.HisTMov = QLatin1String(movimiento);
    d.lineas.palabra = QLatin1String(linea);
    // Packages: the quantity times the article's packages, halves to the even number.
    d.lineas.bultosAlPar = true;
    // Numbers of another customer give the order's message in all three.
    d.nombreDocumento = QStringLiteral("Pedido");
    d.sinLineas = QStringLiteral("No pueden grabarse documentos sin lineas.");
    d.completo = false;
    d.pendiente = true;
    d.procesoListar.clear();
    d.consultaDocumentos = QStringLiteral("FQryAlb");
    d.botonValida = QStringLiteral("ValidaDocumento");
    d.retencion = false;
    d.ultimaCompra = false;
    d.modo1 = {7905, 14055, 1200, 500};
    d.modo2 = {12105, 19125, 1200, 500};
    d.sitioMatriculas[0] = {6120, 1080, 7635, 5115};
    d.sitioMatriculas[1] = {11280, 2400, 7455, 5955};
    d.sitioPrecios[0] = {840, 3120, 12585, 1875};
    d.sitioPrecios[1] = {840, 4920, 13425, 2115};
    d.entradasMenu = {QStringLiteral("&Facturación")};
    d.titulosStock = {{QStringLiteral("AlmSAct"), QStringLiteral("Stock Actual")},
                      {QStringLiteral("AlmPreV"), QStringLiteral("Precio de Venta")},
                      {QStringLiteral("AlmPreM"), QStringLiteral("Precio de Coste")}};
    d.barra = {QStringLiteral("Grabar"),   QStringLiteral("Borrar"),   QStringLiteral("Eliminar"),
               QStringLiteral("-"),        QStringLiteral("Docum"),    QStringLiteral("Listar"),
               QStringLiteral("-"),        QStringLiteral("Calcula"),  QStringLiteral("Impresora"),
               QStringLiteral("Ayuda"),    QStringLiteral("Buscar"),   QStringLiteral("F7"),
               QStringLiteral("Salir")};
    return d;
}

} // namespace

// Starts from the shared settings and changes the texts, the listing window and the toolbar. The
// frame positions stay those of pendiente, unlike in the quote and the proforma.
editors::DiferenciasEditor pedidosCliente() {
    editors::DiferenciasEditor d = pendiente("P", "PCL", "PC", "SerPCli");
    d.nombre = QStringLiteral("FPedCli");
    d.caption = QStringLiteral("Gestión de Pedidos de Clientes");
    d.tituloProceso = QStringLiteral("PEDIDOS DE CLIENTE");
    d.programa = QStringLiteral("PPEDCLI");
    d.etiquetaNumero = QStringLiteral("Pedido");
    d.etiquetaTotal = QStringLiteral("Total Pedido");
    d.ventanaListar = QStringLiteral("FEmiCli");
    d.programaListar = QStringLiteral("PEMICLI");
    d.modelos = QStringLiteral("*.Pcl");
    // The order's stock frame leaves the sale price empty.
    d.precioVenta = false;
    // Orders also print shipping labels.
    const qsizetype ayuda = d.barra.indexOf(QStringLiteral("Ayuda"));
    // Both inserts use the same index, so they are written in reverse: the second pushes the first
    // to the right. "Ayuda" stands at 9, so "Etiquetas2" goes in at 9, then "Etiquetas" takes 9,
    // which leaves Etiquetas 9, Etiquetas2 10, Ayuda 11. The search relies on "Ayuda" being in the
    // shared bar, since indexOf gives -1 for a missing text.
    d.barra.insert(ayuda, QStringLiteral("Etiquetas2"));
    d.barra.insert(ayuda, QStringLiteral("Etiquetas"));
    d.consejosBarra = {{QStringLiteral("Etiquetas"), QStringLiteral("Impresión etiquetas de envio")},
                       {QStringLiteral("Etiquetas2"),
                        QStringLiteral("Impresión etiquetas de envio de artículos")}};
    return d;
}

editors::DiferenciasEditor presupuestos() {
    editors::DiferenciasEditor d = pendiente("N", "PRE", "PR", "SerPres");
    d.nombre = QStringLiteral("FPresu");
    d.caption = QStringLiteral("Gestión de Presupuestos de Clientes");
    d.tituloProceso = QStringLiteral("PRESUPUESTOS DE CLIENTE");
    d.programa = QStringLiteral("PPRESU");
    d.etiquetaNumero = QStringLiteral("Presup.");
    d.etiquetaTotal = QStringLiteral("Total Presupuesto");
    d.ventanaListar = QStringLiteral("FEmiPre");
    d.programaListar = QStringLiteral("PEMIPRE");
    d.modelos = QStringLiteral("*.Pre");
    // Only the first entry of each pair of positions is replaced; the second keeps the value set
    // in pendiente.
    d.sitioMatriculas[0] = {5640, 960, 8115, 5115};
    d.sitioPrecios[0] = {840, 3120, 12825, 1875};
    return d;
}

// The document that departs furthest from the shared settings: it replaces the validation button,
// both withholding flags, the last-purchase flag and the stock titles that pendiente had already
// filled in.
editors::DiferenciasEditor proformas() {
    editors::DiferenciasEditor d = pendiente("E", "PRO", "FP", "SerProf");
    d.nombre = QStringLiteral("FProFor");
    d.caption = QStringLiteral("Gestión de Facturas Proformas");
    d.tituloProceso = QStringLiteral("FACTURAS PROFORMA");
    d.programa = QStringLiteral("PPROFOR");
    d.etiquetaNumero = QStringLiteral("Proforma");
    d.etiquetaTotal = QStringLiteral("Total Proforma");
    d.ventanaListar = QStringLiteral("FEmiFor");
    d.programaListar = QStringLiteral("PEMIFOR");
    d.modelos = QStringLiteral("*.Pro");
    d.botonValida = QStringLiteral("ValidaProforma");
    // Nothing is handed over to a proforma.
    d.sinTraspaso = true;
    // The withholding chosen is stored with the header and printed with it.
    d.retencion = true;
    // Goes together with retencion above, which pendiente leaves off for the other two documents.
    d.guardaRetencion = true;
    d.ultimaCompra = true;
    d.titulosStock = {{QStringLiteral("AlmSAct"), QStringLiteral("Stock Act.")},
                      {QStringLiteral("AlmPreV"), QStringLiteral("P.V.P.")},
                      {QStringLiteral("AlmPreM"), QStringLiteral("P.Coste")}};
    d.sitioMatriculas[0] = {5640, 960, 8115, 4995};
    d.sitioPrecios[0] = {840, 3120, 12945, 1875};
    return d;
}

FPedCli::FPedCli(QWidget* parent) : EditorDocumento(pedidosCliente(), parent) {}
FPresu::FPresu(QWidget* parent) : EditorDocumento(presupuestos(), parent) {}
FProFor::FProFor(QWidget* parent) : EditorDocumento(proformas(), parent) {}

// Must run before one of the three names is opened. Each factory creates a new window with no
// parent when it is called, so registering builds nothing.
void registraPedidosCliente() {
    forms::registraFormulario(QStringLiteral("FPedCli"), [] { return new FPedCli; });
    forms::registraFormulario(QStringLiteral("FPresu"), [] { return new FPresu; });
    forms::registraFormulario(QStringLiteral("FProFor"), [] { return new FProFor; });
}

} // namespace sales

/*
 * Turns a key pressed in a code box into a checked code and a name. The public routines differ
 * only in the label, table and index names they hand to validaCodigo, which does the work. That
 * helper settles the code, typed or chosen, then passes it to BuscaCodigoRango to fill the name
 * and the found flag.
 */
#include "reports/Listados.h"

#include "db/Sesion.h"
#include "reports/DHasta.h"
#include "shell/Consultas.h"

namespace reports {

namespace {

// What every routine does; only the table differs.
void validaCodigo(int& tecla, QString& codigo, QString& nombre, bool& encontrado,
                  const char* etiqueta, const char* tabla, const char* indice)
{
    // The name is cleared before the test for an empty code, so Enter in an empty box also blanks
    // the label.
    if (tecla == kTeclaEnter) {
        codigo = codigo.trimmed();
        nombre.clear();
        tecla = 0;
    } else if (tecla == kTeclaInterrogacion) {
        tecla = 0;
        codigo = codigo.trimmed();
        shell::ConsultaCodigo(QLatin1String(indice), codigo, QString(), QLatin1String(tabla), true);
        // The look-up leaves its choice in the shared session, so it must be read straight after
        // the call, before another look-up can replace it.
        codigo = db::sesion().CodigoElegido;
    } else {
        return;
    }
    // An empty code is not searched for: the key is already used up, but encontrado keeps the
    // value the caller gave it.
    if (codigo.isEmpty())
        return;
    encontrado = false;
    BuscaCodigoRango(codigo, nombre, encontrado, QLatin1String(etiqueta));
}

}  // namespace

void ValidaAlmacen(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNAlm", "NomAlm", "NAlmCodKey"); }
void ValidaArticulo(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsArt", "Articulo", "ArtCodKey"); }
void ValidaFamilia(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsFam", "Familias", "FamCodKey"); }
void ValidaCliente(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsCli", "Clientes", "CliCodKey"); }
void ValidaProveedor(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsPro", "Prove", "ProCodKey"); }
void ValidaOperario(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsOpe", "Operario", "OpeCodKey"); }
void ValidaAgente(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsAge", "Agentes", "AgeCodKey"); }
void ValidaZona(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsZon", "Zonas", "ZonCodKey"); }
void ValidaTarifa(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNTar", "NomTar", "NTarCodKey"); }
void ValidaReferencia(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNRef", "NomRef", "NRefCodKey"); }
void ValidaTabla(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNTab", "NomTab", "NTabCodKey"); }
void ValidaCategoria(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNCat", "NomCat", "NCatCodKey"); }
void ValidaImpuesto(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsNImp", "NomImp", "NImpCodKey"); }
void ValidaBanco(int& t, QString& c, QString& n, bool& e) { validaCodigo(t, c, n, e, "rsBan", "Bancos", "BanCodKey"); }

}  // namespace reports

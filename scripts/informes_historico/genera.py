#!/usr/bin/env python3
"""Writes the report files of the movement-history cross tables from plantilla.rpt.

  genera.py DIR          writes every file into DIR (data/Reports)
  genera.py --check DIR  compares DIR with what would be written; exit 1 on a difference
  genera.py --names      lists the names of the files

Files: the sales cross tables (<first order><second order>D/R.rpt over Cli, Art, Fam, Zon, Age),
the purchase ones (P + the same over Pro, Art, Fam, Zon), the commercial-reference sales by one
dimension (com<dim>d/r.rpt) and by state (comest1..4.rpt).

A detailed ("D"/"d") file streams the selected lines in the order of its groups, with a header
and a footer of totals per group; a summary ("R"/"r") file has the database add the lines up in
one GROUP BY over its dimensions and prints one line per pair, with totals per first dimension.
"""
import os
import string
import sys

AQUI = os.path.dirname(os.path.abspath(__file__))

# The party of a line: the counterpart of an internal note, the line's own party otherwise.
PARTE = "if {Histo.HisTip} = 'I' then {Histo.HisPer2} else {Histo.HisPer}"


class Dim:
    def __init__(self, codigo, titulo, valor, nombre, tabla=None, union=None, calculado=False):
        self.codigo, self.titulo, self.valor, self.nombre = codigo, titulo, valor, nombre
        self.tabla, self.union, self.calculado = tabla, union, calculado
        # The value as an operand of a longer formula.
        self.operando = "(" + valor + ")" if calculado else valor


CLI = Dim("Cli", "Cliente", PARTE, "{Clientes.CliNom}", "Clientes",
          "{Clientes.CliCod} = (" + PARTE + ")", True)
PRO = Dim("Pro", "Proveedor", PARTE, "{Prove.ProNom}", "Prove", "{Prove.ProCod} = (" + PARTE + ")", True)
# Customer of a commercial-reference line: those windows take customer lines only.
CLI_C = Dim("Cli", "Cliente", "{Histo.HisPer}", "{Clientes.CliNom}", "Clientes",
            "{Histo.HisPer} = {Clientes.CliCod}")
ART = Dim("Art", "Artículo", "{Histo.HisRef}", "{Articulo.ArtNom}", "Articulo", "{Histo.HisRef} = {Articulo.ArtCod}")
FAM = Dim("Fam", "Familia", "{Histo.HisFam}", "{Familias.FamNom}", "Familias", "{Histo.HisFam} = {Familias.FamCod}")
ZON = Dim("Zon", "Zona", "{Histo.HisZon}", "{Zonas.ZonNom}", "Zonas", "{Histo.HisZon} = {Zonas.ZonCod}")
AGE = Dim("Age", "Agente", "{Histo.HisAge}", "{Agentes.AgeNom}", "Agentes", "{Histo.HisAge} = {Agentes.AgeCod}")
REF = Dim("Ref", "Ref. Comercial", "{Histo.HisApl}", "{NomRef.NRefNom}", "NomRef", "{Histo.HisApl} = {NomRef.NRefCod}")

# What each dimension is, for the files' own comments.
EN = {"Cli": "customer", "Pro": "supplier", "Art": "article", "Fam": "family", "Zon": "zone",
      "Age": "agent", "Ref": "commercial reference"}

UNIDADES = "{Histo.HisCan}"
IMPORTE = "{Histo.HisImp}"


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def tablas(dims, extra):
    """The joined tables: those of `extra` first (the selection reads them), then the dimensions'."""
    vistas, filas = set(), []
    for d in list(extra) + list(dims):
        if d.tabla and d.tabla not in vistas:
            vistas.add(d.tabla)
            filas.append('  <table name="%s" join="left" on="%s"/>\n' % (d.tabla, esc(d.union)))
    return "".join(filas)


def operando(d, valor):
    return d.operando if valor == d.valor else valor


def cabecera_grupo(d, valor, sangria):
    return ('      <field x="%d" y="1" w="180" h="4.5" bold="true" value="%s"/>\n'
            % (sangria, esc("'%s: ' & %s & '  ' & %s" % (d.titulo, operando(d, valor), d.nombre))))


def pie_grupo(d, valor, sangria, unidades, importe):
    return ('      <field x="%d" y="0.5" w="170" h="4" bold="true" value="%s"/>\n'
            '      <total x="187" y="0.5" w="28" h="4" align="right" bold="true" format="#,##0.00" value="%s"/>\n'
            '      <total x="245" y="0.5" w="32" h="4" align="right" bold="true" format="#,##0.00" value="%s"/>\n'
            '      <line x1="%d" y1="5" x2="277" y2="5" width="0.2"/>\n'
            % (sangria, esc("'Total %s ' & %s" % (d.titulo, operando(d, valor))), unidades, importe, sangria))


def desglosado(d1, d2):
    """Every line in the order of the two dimensions, then date and entry."""
    orden = [d1.valor, d2.valor, "{Histo.HisFec}", "{Histo.IdHis}"]
    filas = "".join("  <sort>+%s</sort>\n" % esc(v if v.startswith("{") else "(" + v + ")") for v in orden)
    columnas = "".join(
        '    <text x="%s" y="12" w="%s" h="4" bold="true"%s>%s</text>\n' % (x, w, ' align="right"' if r else "", t)
        for x, w, r, t in [(0, 18, False, "Fecha"), (19, 12, False, "Mov."), (32, 22, False, "Documento"),
                           (55, 30, False, "Artículo"), (86, 100, False, "Descripción"), (187, 28, True, "Cantidad"),
                           (216, 28, True, "Precio"), (245, 32, True, "Importe")])
    columnas += '    <line x1="0" y1="17" x2="277" y2="17" width="0.3"/>\n'
    detalle = ('  <band type="detail" height="4.5">\n'
               '    <field x="0" y="0.3" w="18" h="4" value="{Histo.HisFec}"/>\n'
               '    <field x="19" y="0.3" w="12" h="4" value="%s"/>\n'
               '    <field x="32" y="0.3" w="22" h="4" value="%s"/>\n'
               '    <field x="55" y="0.3" w="30" h="4" value="{Histo.HisRef}"/>\n'
               '    <field x="86" y="0.3" w="100" h="4" value="{Histo.HisDes}"/>\n'
               '    <field x="187" y="0.3" w="28" h="4" align="right" format="#,##0.00" value="{Histo.HisCan}"/>\n'
               '    <field x="216" y="0.3" w="28" h="4" align="right" format="#,##0.00" value="{Histo.HisPre}"/>\n'
               '    <field x="245" y="0.3" w="32" h="4" align="right" format="#,##0.00" value="{Histo.HisImp}"/>\n'
               '  </band>\n' % (esc("{Histo.HisTMov} & ' ' & {Histo.HisEst}"),
                                esc("{Histo.HisSer} & '-' & trim({Histo.HisDoc2})")))
    cuerpo = detalle
    for n, (d, sangria) in enumerate([(d1, 0), (d2, 6)]):
        cuerpo += ('  <group value="%s" repeat="true">\n'
                   '    <header height="6">\n%s    </header>\n'
                   '    <footer height="%s">\n%s    </footer>\n'
                   '  </group>\n'
                   % (esc(d.valor), cabecera_grupo(d, d.valor, sangria), "7" if n == 0 else "6",
                      pie_grupo(d, d.valor, sangria, UNIDADES, IMPORTE)))
    return filas, columnas, cuerpo, UNIDADES, IMPORTE, 19


def resumido(d1, d2):
    """One line per pair of the two dimensions, added up by the database."""
    def by(d, n):
        nombre = ' name="%s"' % n if d.calculado else ""
        return '    <by%s value="%s"/>\n' % (nombre, esc(d.valor))

    v1 = "{@D1}" if d1.calculado else d1.valor
    v2 = "{@D2}" if d2.calculado else d2.valor
    filas = ('  <summary>\n%s%s'
             '    <sum name="Unidades" value="{Histo.HisCan}"/>\n'
             '    <sum name="Importe" value="{Histo.HisImp}"/>\n'
             '  </summary>\n' % (by(d1, "D1"), by(d2, "D2")))
    columnas = ('    <text x="6" y="12" w="30" h="4" bold="true">%s</text>\n'
                '    <text x="40" y="12" w="140" h="4" bold="true">Nombre</text>\n'
                '    <text x="187" y="12" w="28" h="4" bold="true" align="right">Cantidad</text>\n'
                '    <text x="245" y="12" w="32" h="4" bold="true" align="right">Importe</text>\n'
                '    <line x1="0" y1="17" x2="277" y2="17" width="0.3"/>\n' % esc(d2.titulo))
    detalle = ('  <band type="detail" height="4.5">\n'
               '    <field x="6" y="0.3" w="33" h="4" value="%s"/>\n'
               '    <field x="40" y="0.3" w="140" h="4" value="%s"/>\n'
               '    <field x="187" y="0.3" w="28" h="4" align="right" format="#,##0.00" value="{@Unidades}"/>\n'
               '    <field x="245" y="0.3" w="32" h="4" align="right" format="#,##0.00" value="{@Importe}"/>\n'
               '  </band>\n' % (esc(v2), esc(d2.nombre)))
    cuerpo = detalle + ('  <group value="%s" repeat="true">\n'
                        '    <header height="6">\n%s    </header>\n'
                        '    <footer height="7">\n%s    </footer>\n'
                        '  </group>\n'
                        % (esc(v1), cabecera_grupo(d1, v1, 0), pie_grupo(d1, v1, 0, "{@Unidades}", "{@Importe}")))
    return filas, columnas, cuerpo, "{@Unidades}", "{@Importe}", 19


def informe(plantilla, titulo, comentario, d1, d2, resumen, extra=()):
    filas, columnas, cuerpo, unidades, importe, alto = (resumido if resumen else desglosado)(d1, d2)
    return plantilla.substitute(titulo=esc(titulo), comentario=comentario, tablas=tablas((d1, d2), extra),
                                filas=filas, columnas=columnas, cuerpo=cuerpo, unidades=unidades,
                                importe=importe, alto_cabecera=alto)


def informes():
    with open(os.path.join(AQUI, "plantilla.rpt"), encoding="utf-8") as f:
        plantilla = string.Template(f.read())
    salida = {}
    ventas = [CLI, ART, FAM, ZON, AGE]
    compras = [PRO, ART, FAM, ZON]
    forma = {False: ("D", "detailed"), True: ("R", "summary")}
    for lado, dims, prefijo, que, extra in [("sales", ventas, "", "Ventas", (CLI,)),
                                             ("purchases", compras, "P", "Compras", ())]:
        for d1 in dims:
            for d2 in dims:
                if d1 is d2:
                    continue
                for resumen in (False, True):
                    letra, nombre = forma[resumen]
                    titulo = "Listado Cruzado de %s por %s y %s" % (que, d1.titulo, d2.titulo)
                    comentario = ("Cross table of the %s of the movement history by %s, then %s (%s).\n"
                                  "     The caller selects the lines; the party is HisPer2 on internal-note lines and\n"
                                  "     HisPer otherwise, and its row is joined by the same rule."
                                  % (lado, EN[d1.codigo], EN[d2.codigo], nombre))
                    salida[prefijo + d1.codigo + d2.codigo + letra + ".rpt"] = informe(
                        plantilla, titulo, comentario, d1, d2, resumen, extra)
    for d in [CLI_C, ART, FAM, ZON, AGE]:
        for resumen in (False, True):
            letra, nombre = forma[resumen]
            titulo = "Ventas de Referencias Comerciales por %s" % d.titulo
            comentario = ("Invoiced sales of the commercial references by %s, then reference (%s).\n"
                          "     The caller selects the customer lines." % (EN[d.codigo], nombre))
            salida["com" + d.codigo.lower() + letra.lower() + ".rpt"] = informe(
                plantilla, titulo, comentario, d, REF, resumen)
    for n, estado in enumerate(["Pedidos", "Albaranes", "Facturado", "Todo"], 1):
        titulo = "Estado de Ventas de Referencias Comerciales: %s" % estado
        comentario = ("Sales lines of the commercial references in one state (%s), by reference, then\n"
                      "     customer, each line with its movement code and state. The caller selects the lines."
                      % estado)
        salida["comest%d.rpt" % n] = informe(plantilla, titulo, comentario, REF, CLI_C, False)
    return salida


def main(argv):
    if len(argv) > 1 and argv[1] == "--names":
        print("\n".join(sorted(informes())))
        return 0
    comprueba = len(argv) > 1 and argv[1] == "--check"
    carpeta = argv[2] if comprueba else (argv[1] if len(argv) > 1 else None)
    if not carpeta:
        print(__doc__)
        return 2
    distintos = []
    for nombre, texto in sorted(informes().items()):
        ruta = os.path.join(carpeta, nombre)
        if comprueba:
            try:
                with open(ruta, encoding="utf-8") as f:
                    if f.read() != texto:
                        distintos.append(nombre)
            except OSError:
                distintos.append(nombre + " (missing)")
        else:
            with open(ruta, "w", encoding="utf-8", newline="\n") as f:
                f.write(texto)
    if distintos:
        print("Differ from the generator: " + ", ".join(distintos))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

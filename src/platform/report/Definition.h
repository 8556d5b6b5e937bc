#pragma once
// A report definition: the XML file kept in the data folder (Reports/*.rpt, Modelos/*.Fac ...).
//
// <report title="Listado de Usuarios" page="A4" orientation="portrait" margins="12 10 12 10">
//   <table name="Usuario"/>                                   first table: the rows
//   <table name="Empresas" join="left" on="{Usuario.UseEmp} = {Empresas.EmpCod}"/>
//   <sort>+{Usuario.UseCod}</sort>                            the report's own order
//   <where>{Envios.EnvTip} = 'C'</where>                       the report's own record condition,
//        joined with the caller's selection by "and"; it may read the caller's formulas
//        ({@MiMes1}) and parameters, which enter the query as bound values
//   <formula name="Empresa">''</formula>                      named formulas a caller may set
//   <parameter name="Titulo1">Listado</parameter>             parameters a caller may set
//   <font family="DejaVu Sans" size="9"/>                     default font
//
//   A columnar listing: the engine lays out title, column heads, groups and totals.
//   <list>
//     <group value="{Usuario.UseEmp}" label="Empresa"/>
//     <column title="Código" value="{Usuario.UseCod}" width="25"/>
//     <column title="Importe" value="{Histo.HisImp}" width="25" format="#,##0.00" total="sum"/>
//   </list>
//
//   Or bands of positioned items (millimetres from the band's top-left corner):
//   <band type="reportHeader|pageHeader|detail|pageFooter|reportFooter" height="30">
//     <text x= y= w= h= size= bold= italic= align="left|right|center" color=>Literal</text>
//     <field value="{Cabece.CabNum}" format="@@@@@@" .../>     any formula; VB format string
//     <total fn="sum|count|min|max" value="{Histo.HisImp}" .../>  scope: the band it sits in
//     <line x1= y1= x2= y2= width=/>  <box x= y= w= h= width= fill=/>
//     <image src="logo.png" .../>  <barcode value="{CabAux.AuxRef2}" .../>  (EAN-13)
//     <chart x= y= w= h= type="bar|line" from="{@MiMes1}" to="{@MiMes2}" fill="#4060a0"
//            value="choose(ChartMonth, {Clientes.CliVen1}, ... {Clientes.CliVen12})"/>
//        the months `from` to `to` (1 to 12) of the row, `value` read with ChartMonth set to
//        each month: vector bars (or a line) over a zero axis, with the month names under
//        them and each amount above its bar
//   </band>
//   Rows as a summary: one row per distinct value of the <by> formulas, made by the database
//   in one SELECT ... GROUP BY ... ORDER BY ... LIMIT with the selection as its WHERE:
//   <summary order="-Importe" limit="{?Top}">
//     <by value="{Histo.HisRef}"/>
//     <sum name="Importe" value="{Histo.HisImp}"/>
//   </summary>
//   The layout reads each sum as {@Importe}, a <by name="Cliente" .../> as {@Cliente} and the
//   fields of the <by> values as themselves; other fields
//   take the value of one row of their group (the article's name beside its code). `order`
//   names a sum ("-" first: the largest first), ties and the rest in the <by> order; `limit`
//   (a number or a parameter) keeps the first rows, none or 0 keeps every row.
// A <total name="Acumulado" .../> is read by the formulas of the layout as {@Acumulado}: in the
// detail band it holds the rows up to and including the one being printed.
// A <sort> entry is a field or, in the definition only, any formula a selection admits
// ("-(val({T.A}) + val({T.B}))"): the rows come in the order of its value.
//   <group value="{Histo.HisDoc2}" repeat="true" newPage="false">
//     <header height="8">...</header>  <footer height="8">...</footer>
//   </group>
// Every item and band takes suppress="formula" (hidden when true); <field grow="true"> lets a
// long text wrap and the band grow. <band type="detail" across="3" pitch="70"> prints records
// side by side (label sheets), left to right and then down.
//
// Limits, far above any real definition (the largest shipped is 14 KB, with 17 columns, 109
// items and 4 tables); a definition beyond any of them is refused with a message naming it:
//   the file at most 2 MB; at most 200 columns in a <list>, 5000 items in all the bands
//   together, 50 tables and 20 groups; every number attribute (positions, sizes, heights,
//   widths, margins, across, pitch, font size) between -10000 and 10000, and each side of a
//   page given as "<width>X<height>" between 1 and 1000 mm.

#include "platform/report/Formula.h"

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <map>
#include <vector>

namespace report {

inline constexpr qint64 kMaxDefinitionBytes = 2 * 1024 * 1024;
inline constexpr int kMaxColumns = 200;
inline constexpr int kMaxItems = 5000;
inline constexpr int kMaxTables = 50;
inline constexpr int kMaxGroups = 20;
inline constexpr int kMaxMeasure = 10000;  // mm, points or a count
inline constexpr int kMaxPageSide = 1000;  // mm

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
};

struct Item {
    enum class Kind { Text, Field, Total, Line, Box, Image, Barcode, Chart };
    enum class Total { Sum, Count, Min, Max };
    Kind kind = Kind::Text;
    double x = 0, y = 0, w = 0, h = 0;  // mm; lines use x,y to x+w,y+h
    QString text;                       // literal text, image file
    Formula value;
    QString format;
    Qt::Alignment align = Qt::AlignLeft;
    FontSpec font;
    QColor color = Qt::black;
    QColor fill;  // invalid: none
    double lineWidth = 0.25;  // mm
    Formula suppress;
    bool grow = false;
    Total total = Total::Sum;
    int totalSlot = -1;   // index of the accumulator, set when the definition is loaded
    int totalScope = -1;  // group level whose footer holds it; -1 whole report, -2 page
    QString name;         // a total that formulas read as {@name}
    Formula from, to;     // chart: first and last month
    bool lines = false;   // chart: a line instead of bars
};

struct Band {
    double height = 0;  // mm
    int across = 1;     // detail only: records printed side by side (labels)
    double pitch = 0;   // mm from one column to the next
    std::vector<Item> items;
    Formula suppress;
    bool present = false;
};

struct Group {
    Formula value;
    Band header;
    Band footer;
    bool repeatHeader = true;  // repeated at the top of a new page while the group runs on
    bool newPageAfter = false;
};

struct TableDef {
    QString name;
    QString join;  // "", "inner" or "left"
    Formula on;
};

struct ListColumn {
    QString title;
    Formula value;
    double width = 20;
    QString format;
    Qt::Alignment align = Qt::AlignLeft;
    bool total = false;
};

struct Summary {
    bool present = false;
    std::vector<std::pair<QString, Formula>> by;    // name (may be empty), value
    std::vector<std::pair<QString, Formula>> sums;  // name, value
    QString order;                                  // a sum's name; empty: the <by> order
    bool orderDescending = false;
    Formula limit;
};

struct Definition {
    QString path;
    QString title;
    QSizeF pageSize{210, 297};       // mm
    QMarginsF margins{12, 10, 12, 10};  // left, top, right, bottom
    FontSpec font;
    std::vector<TableDef> tables;
    QStringList sort;
    Formula where;  // the report's own record condition; empty: none
    std::vector<std::pair<QString, QString>> formulas;    // name, formula text
    std::vector<std::pair<QString, QString>> parameters;  // name, value
    Band reportHeader, pageHeader, detail, pageFooter, reportFooter;
    std::vector<Group> groups;
    Summary summary;
    int totalSlots = 0;

    double bodyWidth() const { return pageSize.width() - margins.left() - margins.right(); }
};

// Reads a definition file; throws ReportError with the file and the reason.
Definition loadDefinition(const QString& path);
Definition parseDefinition(const QByteArray& xml, const QString& pathForMessages);

}  // namespace report

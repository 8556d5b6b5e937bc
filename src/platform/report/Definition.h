#pragma once
// A report definition: the XML file kept in the data folder (Reports/*.rpt, Modelos/*.Fac ...).
//
// <report title="Listado de Usuarios" page="A4" orientation="portrait" margins="12 10 12 10">
//   <table name="Usuario"/>                                   first table: the rows
//   <table name="Empresas" join="left" on="{Usuario.UseEmp} = {Empresas.EmpCod}"/>
//   <sort>+{Usuario.UseCod}</sort>                            the report's own order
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
//   </band>
//   <group value="{Histo.HisDoc2}" repeat="true" newPage="false">
//     <header height="8">...</header>  <footer height="8">...</footer>
//   </group>
// Every item and band takes suppress="formula" (hidden when true); <field grow="true"> lets a
// long text wrap and the band grow. <band type="detail" across="3" pitch="70"> prints records
// side by side (label sheets), left to right and then down.

#include "platform/report/Formula.h"

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <map>
#include <vector>

namespace report {

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
};

struct Item {
    enum class Kind { Text, Field, Total, Line, Box, Image, Barcode };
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

struct Definition {
    QString path;
    QString title;
    QSizeF pageSize{210, 297};       // mm
    QMarginsF margins{12, 10, 12, 10};  // left, top, right, bottom
    FontSpec font;
    std::vector<TableDef> tables;
    QStringList sort;
    std::vector<std::pair<QString, QString>> formulas;    // name, formula text
    std::vector<std::pair<QString, QString>> parameters;  // name, value
    Band reportHeader, pageHeader, detail, pageFooter, reportFooter;
    std::vector<Group> groups;
    int totalSlots = 0;

    double bodyWidth() const { return pageSize.width() - margins.left() - margins.right(); }
};

// Reads a definition file; throws ReportError with the file and the reason.
Definition loadDefinition(const QString& path);
Definition parseDefinition(const QByteArray& xml, const QString& pathForMessages);

}  // namespace report

#pragma once
// A listing of movements grouped by warehouse and article with quantity and amount totals:
// the engine's tests and its benchmark lay out the same definition.

inline constexpr const char* kListadoMovimientos = R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="Movimientos por almacén y artículo">
  <table name="Histo"/>
  <sort>+{Histo.HisFec}</sort>
  <list>
    <group value="{Histo.HisAlm}" label="Almacén"/>
    <group value="{Histo.HisRef}" label="Artículo"/>
    <column title="Fecha" value="{Histo.HisFec}" width="18"/>
    <column title="Documento" value="{Histo.HisDoc2}" width="21"/>
    <column title="Cliente" value="{Histo.HisPer}" width="18"/>
    <column title="Descripción" value="{Histo.HisDes}" width="55"/>
    <column title="Cantidad" value="{Histo.HisCan}" width="18" format="#,##0.00" total="sum"/>
    <column title="Importe" value="{Histo.HisImp}" width="25" format="#,##0.00" total="sum"/>
  </list>
</report>)";

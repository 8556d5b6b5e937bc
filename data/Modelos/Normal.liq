<?xml version="1.0" encoding="UTF-8"?>
<!-- Agent settlement: the agent's settlement rows ticked for settling (Liquida). -->
<report title="Liquidación de Agente">
  <table name="Liquida"/>
  <table name="Agentes" join="left" on="{Liquida.LiqAge} = {Agentes.AgeCod}"/>
  <sort>+{Liquida.IdLiq}</sort>
  <list>
    <group value="{Liquida.LiqAge} + '  ' + {Agentes.AgeNom}" label="Agente"/>
    <column title="Serie" value="{Liquida.LiqSer}" width="12"/>
    <column title="Factura" value="{Liquida.LiqFac}" width="18"/>
    <column title="Cliente" value="{Liquida.LiqCli}" width="20"/>
    <column title="Fecha" value="{Liquida.LiqFec}" width="20" format="dd/mm/yy"/>
    <column title="Neto" value="{Liquida.LiqNet}" width="24" format="#,##0.00"/>
    <column title="Comisión" value="{Liquida.LiqCom}" width="22" format="#,##0.00"/>
    <column title="% Rete." value="{Liquida.LiqRet}" width="16" format="#,##0.00"/>
    <column title="Total" value="{Liquida.LiqTot}" width="24" format="#,##0.00"/>
  </list>
</report>

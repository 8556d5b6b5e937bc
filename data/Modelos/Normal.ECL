<?xml version="1.0" encoding="UTF-8"?>
<!-- Customer address labels, three across and eight down on an A4 sheet: one label per row of
     the user's label rows (EtiArt "ETICLI"), the customer in EtiCli. -->
<report title="Etiquetas de Clientes" page="A4" margins="8 8 8 8">
  <table name="EtiArt"/>
  <table name="Clientes" join="left" on="{EtiArt.EtiCli} = {Clientes.CliCod}"/>
  <sort>+{EtiArt.IdEti}</sort>
  <font family="DejaVu Sans" size="9"/>

  <band type="detail" height="35" across="3" pitch="65">
    <field x="3" y="3" w="58" h="5" bold="true" value="{Clientes.CliNom}"/>
    <field x="3" y="8" w="58" h="4.5" size="8" value="{Clientes.CliRaz}" suppress="trim({Clientes.CliRaz}) = ''"/>
    <field x="3" y="12.5" w="58" h="4.5" value="{Clientes.CliDom}"/>
    <field x="3" y="17" w="58" h="4.5" bold="true" value="trim({Clientes.CliPos} + ' ' + {Clientes.CliPob})"/>
    <field x="3" y="21.5" w="58" h="4.5" value="{Clientes.CliPro}"/>
    <field x="3" y="27" w="58" h="3.5" size="6" color="#595959" value="'Cliente ' + {EtiArt.EtiCli}"/>
  </band>
</report>

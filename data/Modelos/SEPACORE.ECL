<?xml version="1.0" encoding="UTF-8"?>
<!-- SEPA CORE direct-debit mandate form of one customer, printed from the customer window.
     The caller selects the customer and hands the creditor (the company) in the formulas. -->
<report title="Orden de domiciliación de adeudo directo SEPA" page="A4" margins="12 12 12 12">
  <table name="Clientes"/>
  <sort>+{Clientes.CliCod}</sort>
  <formula name="EmpCIF">''</formula>
  <formula name="EmpDomicilio">''</formula>
  <formula name="EmpNombre">''</formula>
  <formula name="EmpPoblacion">''</formula>
  <formula name="EmpPostal">''</formula>
  <formula name="EmpProvincia">''</formula>
  <font family="DejaVu Sans" size="9"/>
  <band type="detail" height="230">
    <text x="0" y="0" w="186" h="8" size="14" bold="true" align="center" color="#1F3864">Orden de domiciliación de adeudo directo SEPA</text>
    <text x="0" y="8" w="186" h="5" size="9" italic="true" align="center">SEPA Direct Debit Mandate</text>
    <field x="0" y="18" w="120" h="5" bold="true" value="'Referencia de la orden de domiciliación: ' + {Clientes.CliMandato}"/>
    <field x="120" y="18" w="66" h="5" align="right" value="'Tipo: ' + {Clientes.CliSEPA}"/>
    <box x="0" y="26" w="186" h="36" width="0.3"/>
    <text x="3" y="27.5" w="180" h="4.5" size="8" bold="true" color="#1F3864">DATOS DEL ACREEDOR</text>
    <field x="3" y="33" w="180" h="5" value="'Nombre del acreedor: ' + {@EmpNombre}"/>
    <field x="3" y="38.5" w="180" h="5" value="'Identificador del acreedor (C.I.F.): ' + {@EmpCIF}"/>
    <field x="3" y="44" w="180" h="5" value="'Dirección: ' + {@EmpDomicilio}"/>
    <field x="3" y="49.5" w="180" h="5" value="'Código postal - Población - Provincia: ' + {@EmpPostal} + ' ' + {@EmpPoblacion} + ' - ' + {@EmpProvincia}"/>
    <text x="3" y="55" w="180" h="5">País: ESPAÑA</text>
    <box x="0" y="66" w="186" h="52" width="0.3"/>
    <text x="3" y="67.5" w="180" h="4.5" size="8" bold="true" color="#1F3864">DATOS DEL DEUDOR</text>
    <field x="3" y="73" w="180" h="5" value="'Nombre del deudor: ' + {Clientes.CliNom} + ' (' + {Clientes.CliCod} + ')'"/>
    <field x="3" y="78.5" w="180" h="5" value="'N.I.F.: ' + {Clientes.CliDni}"/>
    <field x="3" y="84" w="180" h="5" value="'Dirección: ' + {Clientes.CliDom}"/>
    <field x="3" y="89.5" w="180" h="5" value="'Código postal - Población - Provincia: ' + {Clientes.CliPos} + ' ' + {Clientes.CliPob} + ' - ' + {Clientes.CliPro}"/>
    <field x="3" y="95" w="180" h="5" value="'País del deudor: ' + {Clientes.CliNPais}"/>
    <field x="3" y="100.5" w="180" h="5" value="'Swift BIC: ' + {Clientes.CliSWIFT} + {Clientes.CliSWIFTEX}"/>
    <field x="3" y="106" w="180" h="5" bold="true" value="'Número de cuenta - IBAN: ' + {Clientes.CliIBAN} + {Clientes.CliIBANEX}"/>
    <text x="3" y="111.5" w="180" h="5">Tipo de pago: Pago recurrente</text>
    <field x="0" y="124" w="186" h="30" grow="true" size="8.5" value="'Mediante la firma de esta orden de domiciliación, el deudor autoriza (A) al acreedor a enviar instrucciones a la entidad del deudor para adeudar su cuenta y (B) a la entidad para efectuar los adeudos en su cuenta siguiendo las instrucciones del acreedor. Como parte de sus derechos, el deudor está legitimado al reembolso por su entidad en los términos y condiciones del contrato suscrito con la misma. La solicitud de reembolso deberá efectuarse dentro de las ocho semanas que siguen a la fecha de adeudo en cuenta. Puede obtener información adicional sobre sus derechos en su entidad financiera.'"/>
    <field x="0" y="160" w="120" h="5" value="'Fecha de firma: ' + {Clientes.CliFechaMandato}"/>
    <text x="0" y="166" w="120" h="5">Localidad:</text>
    <text x="110" y="166" w="76" h="5" align="left">Firma del deudor:</text>
    <box x="110" y="172" w="76" h="30" width="0.3"/>
    <text x="0" y="208" w="186" h="4" size="7" align="center">TODOS LOS CAMPOS HAN DE SER CUMPLIMENTADOS OBLIGATORIAMENTE.</text>
    <text x="0" y="212" w="186" h="4" size="7" align="center">UNA VEZ FIRMADA ESTA ORDEN DE DOMICILIACIÓN DEBE SER ENVIADA AL ACREEDOR PARA SU CUSTODIA.</text>
  </band>
</report>

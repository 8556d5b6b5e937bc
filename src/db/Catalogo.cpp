/*
 * Turns compact text declarations of the program's database tables into lists of DefTabla that
 * other code can search. Each Decl row goes through construye, which has parseCampos expand the
 * field text and parseIndices read the index text, with campoDe decoding one field code at a time.
 * tablasDe keeps one parsed list per database in a function-local static, built on first request
 * and unchanged afterwards, so the pointers handed out by tabla, campo and indice into those lists
 * stay valid while the program runs. ordenApertura takes just the names from the same array, so
 * its order is that of the parsed company list. Nothing here opens a database: the result is a
 * pure description.
 */
#include "db/Catalogo.h"

#include <QHash>
#include <QRegularExpression>

namespace db {

namespace {

// Field notation: Name:Type[size][flag]. Types: T text, M memo, B Yes/No, Y byte, I integer,
// L long, A counter (auto-increment long), C currency, S single, D double, F date.
// Flags: "!" required (text: and no empty text), "+" required but the empty text allowed,
// "~" not required and no empty text. "Name1..12:D" is a monthly block Name1 .. Name12.
// Index notation: Name(Field,Field,-DescendingField) followed by U (unique) and/or P (primary).

struct Decl {
    // Kept with the casing written here; the lookups by table, field or index name ignore case.
    const char* nombre;
    // Adjacent literals are joined by the compiler, so each literal but the last must end in a
    // space. Without it "CliDni:T15" and "CliPer:T50" would become one token, split at its first
    // colon: CliDni would get the unreadable size "15CliPer:T50", fall back to 50 characters, and
    // CliPer would vanish without any error.
    const char* campos;
    // May be empty, as for HistoCon, which then has no indexes. Index names need to be distinct
    // within one table only, because indice searches a single DefTabla.
    const char* indices;
};

// ---------------------------------------------------------------- company work database
// Opening order of the 49 recordsets.
const Decl kEmpresa[] = {
    {"NomAlm", "NAlmCod:T6! NAlmNom:T50", "NAlmCodKey(NAlmCod)UP"},
    {"NomCat", "NCatCod:T6! NCatNom:T50", "NCatCodKey(NCatCod)UP NCatNomKey(NCatNom)"},
    {"NomCon", "NConCod:T6! NConNom:T50", "NConCodKey(NConCod)UP NConNomKey(NConNom)"},
    {"NomRef", "NRefCod:T6! NRefNom:T50", "NRefCodKey(NRefCod)UP NRefNomKey(NRefNom)"},
    {"NomTab", "NTabCod:T6! NTabNom:T50", "NTabCodKey(NTabCod)UP NTabNomKey(NTabNom)"},
    {"NomTar", "NTarCod:T6! NTarNom:T50", "NTarCodKey(NTarCod)UP NTarNomKey(NTarNom)"},
    {"NomPla", "NPlaCod:T6! NPlaNom:T50", "NPlaCodKey(NPlaCod)UP NPlaNomKey(NPlaNom)"},
    {"Clientes",
     "CliCod:T10! CliNom:T50 CliRaz:T50 CliDom:T50 CliPob:T50 CliPro:T50 CliPos:T5 CliDni:T15 "
     "CliPer:T50 CliTel1:T15 CliTel2:T15 CliFax:T15 OldEMail:T50 CliCat:T6 CliZon:T6 CliObs:T50 "
     "CliAge:T6 CliTra:T6 CliTar:T6 CliTab:T6 CliPag:T6 CliDia1:D CliDia2:D CliMes:D CliDto1:D "
     "CliDto2:D CliDto3:D CliIva:T1 CliFac:T1 CliCop:D CliEnt:T4 CliOfi:T4 CliDC:T2 CliCue:T10 "
     "CliNomBan:T50 CliDomBan:T50 CliPobBan:T50 CliPosBan:T5 CliProBan:T50 CliClaBan:T50 "
     "CliCta:T12 CliRie1C:D CliRie2C:D CliRie3C:D CliRie1A:D CliRie2A:D CliRie3A:D "
     "CliVen1..12:D CliCos1..12:D CliMemo:M CliWeb:T50 "
     "CliBlo:B CliBloObs:T50 CliPais:T1! CliNPais:T70 CliNPaisBan:T70 CliIBAN:T34 CliSWIFT:T11 "
     "CliCriterio:T1! CliCodImp:T6 CliOfiCon:T10 CliOrgGes:T10 CliUniTra:T10 CliPagFacE:T2 "
     // Room for the generated reference: customer code (10) + "/" + tax code (15) would not
     // fit in 25; 35 is the longest mandate reference a SEPA debit carries.
     "CliMandato:T35 CliFechaMandato:F CliIBANEX:T34 CliSWIFTEX:T11 CliSEPA:T4 CliDomExt:T200 "
     "CliPobExt:T200 CliProExt:T200 CliPosExt:T10 CliDniExt:T20 CliEMail:T200",
     "CliCodKey(CliCod)UP CliNomKey(CliNom)"},
    {"Zonas", "ZonCod:T6! ZonNom:T50 ZonVen1..12:D ZonCos1..12:D",
     "ZonCodKey(ZonCod)UP ZonNomKey(ZonNom)"},
    {"Familias", "FamCod:T6! FamNom:T50 FamCta:T12 FamSup:T6 FamNiv:D FamVen1..12:D FamCos1..12:D",
     "FamCodKey(FamCod)UP FamNomKey(FamNom)"},
    {"Articulo",
     "ArtCod:T15! ArtNom:T50 ArtNom2:M ArtCod2:T13 ArtFam:T6 ArtIva:T6 ArtDto:D ArtBul:D "
     "ArtINom2:I ArtMat:I",
     "ArtCodKey(ArtCod)UP ArtNomKey(ArtNom) ArtCod2Key(ArtCod2)"},
    {"Almacen",
     "AlmCod:T6! AlmArt:T15! AlmSer:T1 AlmUbi:T15 AlmCon:I AlmBen:D AlmSIni:D AlmSMax:D "
     "AlmSMin:D AlmSAct:D AlmSPenR:D AlmSPenS:D AlmSRes:D AlmSReg:D AlmPreM:D AlmPreV:D "
     "AlmPreU:D AlmIva:I AlmUE1..12:D AlmPE1..12:D AlmUS1..12:D AlmPS1..12:D",
     "AlmCodKey(AlmCod,AlmArt)UP"},
    {"Series",
     "SerCod:T2! SerNom:T50 SerInt:T6 SerPPro:T6 SerPCli:T6 SerPres:T6 SerProf:T6 SerAlb:T6 "
     "SerFac:T6 SerRec:T6 SerAlbP:T6 SerIva:T1 SerVen1..12:D SerCos1..12:D SerRF:T1!",
     "SerCodKey(SerCod)UP SerNomKey(SerNom)"},
    {"Agentes",
     "AgeCod:T6! AgeNom:T50 AgeSup:T6 AgeCSup:D AgeCom:D AgeRet:D AgeTVen:T1 AgeTCom:T1 "
     "AgeVen1..12:D AgeCom1..12:D AgeVenI1..12:D AgeComI1..12:D AgeObj1..12:D",
     "AgeCodKey(AgeCod)UP AgeNomKey(AgeNom)"},
    {"Prove",
     "ProCod:T10! ProNom:T50 ProRaz:T50 ProDom:T50 ProPob:T50 ProPro:T50 ProPos:T5 ProDni:T15 "
     "ProPer:T50 ProTel1:T15 ProTel2:T15 ProFax:T15 OldEMail:T50 ProCat:T6 ProZon:T6 ProObs:T50 "
     "ProTra:T6 ProPag:T6 ProDia1:D ProDia2:D ProMes:D ProDto1:D ProDto2:D ProDto3:D ProIva:T1 "
     "ProFac:T1 ProCop:D ProEnt:T4 ProOfi:T4 ProDC:T2 ProCue:T10 ProNomBan:T50 ProDomBan:T50 "
     "ProPobBan:T50 ProPosBan:T5 ProProBan:T50 ProClaBan:T50 ProCta:T12 ProVen1..12:D "
     "ProMemo:M ProWeb:T50 ProNPais:T70 ProNPaisBan:T70 ProIBAN:T34 ProSWIFT:T11 ProEMail:T200",
     "ProCodKey(ProCod)UP ProNomKey(ProNom)"},
    {"Cabece",
     "IdCab:A CabTip:T1! CabEst:T1! CabDef:T1! CabPer:T10! CabNum:T6! CabFec:F! CabSer:T2 "
     "CabFac:T6 CabAge:T6 CabTar:T6 CabPag:T6 CabCon:T6 CabTex:T50 CabSPed:T15 CabPre:F "
     "CabEnv:T6 CabFis:T6 CabBul:D CabKil:D CabPor:D CabGas:D CabTot:D CabDEsp:D CabDto2:D "
     "CabEnt:D CabIva:T1 CabRet:T6 CabISP:T3 CabBlo:B",
     "CabCodNumKey(CabTip,CabDef,CabSer,CabPer,CabNum)U CabNumKey(CabTip,CabDef,CabSer,CabNum)U "
     "IdCabKey(IdCab)UP"},
    {"CabAux",
     "IdAux:A AuxUsu:T10 AuxTip:T1 AuxDef:T1 AuxEst:T1 AuxSer:T2 AuxPer:T10 AuxNum:T6 AuxFac:T6 "
     "AuxFec:F AuxFecF:F AuxSel:T1 AuxMar:B AuxPag:T6 AuxNPag:T50 AuxEnv:T6 AuxFis:T6 AuxBru:D "
     "AuxPEsp:D AuxPPie:D AuxDEsp:D AuxDPie:D AuxPor:D AuxGas:D AuxBas1..3:D AuxIva1..3:D "
     "AuxCuo1..3:D AuxRec1..3:D AuxCuoR1..3:D AuxNet:D AuxEnt:D AuxFec1..6:F AuxImp1..6:D "
     "AuxEmpNom:T50 AuxEmpDom:T50 AuxEmpPob:T50 AuxEmpPos:T5 AuxEmpPro:T50 AuxEmpCif:T15 "
     "AuxRef1:T15 AuxRef2:T13 AuxDes:M AuxRetP:S AuxRetI:D AuxNetP:D AuxBas4:D AuxBas5:D "
     "AuxIva4:S AuxIva5:S AuxCuo4:D AuxCuo5:D AuxRec4:S AuxRec5:S AuxCuoR4:D AuxCuoR5:D",
     "IdCabKey(IdAux) CabAuxKey(AuxTip,AuxDef,AuxSer,AuxPer,AuxNum,AuxUsu) "
     "CabFacKey(AuxTip,AuxDef,AuxSer,AuxFac,AuxUsu,IdAux)"},
    {"Histo",
     "IdHis:A HisTip:T1 HisDef:T1 HisEst:T1 HisLin:T3 HisTLin:T1 HisTMov:T2 HisSer:T2 "
     "HisPer:T10 HisPer2:T10 HisDoc1:T6 HisDoc2:T6 HisDoc3:T6 HisFec:F HisFec2:F HisAge:T6 "
     "HisZon:T6 HisFam:T6 HisTex:T6 HisApl:T6 HisAlm:T6 HisRef:T15 HisDes:M HisMat:T20 "
     "HisCan:D HisPre:D HisDto:D HisCom:D HisImp:D HisIva:D HisRec:D HisMed:D HisAct:D HisPun:B",
     "IdHisKey(IdHis)UP HisAlbKey(HisTip,HisDef,HisSer,HisPer,HisDoc2,HisFec,IdHis) "
     "HisAlmRefKey(HisAlm,HisRef,HisFec,IdHis) HisMatKey(HisAlm,HisRef,HisMat,IdHis) "
     "HisRefKey(HisRef,HisFec,IdHis) HisMovFecKey(HisTMov,HisFec,IdHis)"},
    {"Operario", "OpeCod:T10! OpeNom:T50 OpeCat:T50 OpeDep:T50 OpeJef:T50 OpeSec:T50",
     "OpeCodKey(OpeCod)UP OpeNomKey(OpeNom)"},
    {"Pagos",
     "PagCod:T6! PagNom:T50 PagTip:T1 PagMes:T1 PagEmi:T1 PagEnt:D PagVto:D PagInt:D PagDes:D "
     "PagImp:D PagPor1..6:D PagDia1..6:D",
     "PagCodKey(PagCod)UP PagNomKey(PagNom)"},
    {"Tarifas", "TarCod:T6! TarRef:T15! TarPre:D", "TarCodKey(TarCod,TarRef)UP"},
    {"TarifasE", "TarETip:T1! TarECod:T10! TarERef:T15! TarEPre:D TarEDes:S",
     "TarECodKey(TarETip,TarECod,TarERef)"},
    {"Traspo",
     "TrasCod:T6! TrasNom:T50 TrasPer:T50 TrasTel1:T15 TrasTel2:T15 TrasFax:T15 TrasEMail:T50 "
     "TrasPen1..12:D TrasCob1..12:D",
     "TrasCodKey(TrasCod)UP TrasNomKey(TrasNom)"},
    {"Bancos",
     "BanCod:T6! BanNom:T50 BanDom:T50 BanPob:T50 BanPro:T50 BanPos:T5 BanTel1:T15 BanTel2:T15 "
     "BanFax:T15 BanWeb:T50 BanCta:T12 BanEnt:T4 BanOfi:T4 BanDC:T2 BanCue:T10 BanNom2:T50 "
     "BanDni:T15 BanSuf:T3 BanNPais:T70 BanIBAN:T34 BanSWIFT:T11 BanRef:T20 "
     // Bank name read with the entity when banks are imported.
     "BanNomBan:T50",
     "BanCodKey(BanCod)UP BanNomKey(BanNom)"},
    {"RefPro", "RefArt:T15! RefPro:T10! RefRef:T15 RefPreB:D RefDto:D RefPre:D RefUni:D",
     "RefArtKey(RefArt,RefPro)UP"},
    {"Envios",
     "EnvCli:T10! EnvCod:T6! EnvNom:T50 EnvRaz:T50 EnvDom:T50 EnvPob:T50 EnvPro:T50 EnvPos:T5 "
     "EnvDni:T15 EnvPer:T50 EnvTel1:T15 EnvTel2:T15 EnvFax:T15 EnvTip:T1!",
     "EnvCodKey(EnvTip,EnvCli,EnvCod)UP"},
    {"EtiArt",
     "IdEti:A EtiUsu:T10! EtiPro:T6! EtiAlm:T6! EtiRef:T15! EtiPre:D EtiCli:T10! EtiMemo:M "
     "EtiCanE:D EtiCanS:D EtiMat:T20 EtiFec1:F EtiFec2:F EtiPun:B EtiMov:L EtiProv:T10+ "
     "EtiNomCli:T50",
     "EtiArtKey(EtiUsu,EtiPro,IdEti) EtiMatKey(EtiUsu,EtiAlm,EtiRef,EtiMat,IdEti)"},
    {"RefAlt", "RefRef:T15! RefAlt:T15! RefTex:M", "RefAltKey(RefRef,RefAlt)UP"},
    {"Rete", "ReteCod:T6! RetePor:S! ReteNom:T50 ReteCtaIng:T12 ReteCtaRet:T12",
     "ReteCodKey(ReteCod)UP"},
    {"SalAnu", "SalAno:T4! SalPre:T1! SalCod:T10! SalVen1..12:D SalCos1..12:D",
     "SalCodKey(SalAno,SalPre,SalCod)UP"},
    {"SalAnuRef",
     "SalRAno:T4! SalRPre:T1! SalRAlm:T6! SalRArt:T15! SalUE1..12:D SalIE1..12:D SalUS1..12:D "
     "SalIS1..12:D",
     "SalRCodKey(SalRAno,SalRPre,SalRAlm,SalRArt)UP"},
    {"NomImp", "NImpCod:T6! NImpNom:T50!", "NImpCodKey(NImpCod)UP NImpNomKey(NImpNom)"},
    {"CabPan",
     "IdCab:A CabUsu:T10! CabTip:T1! CabEst:T1! CabDef:T1! CabPer:T10! CabNum:T6! CabFec:F! "
     "CabSer:T2 CabFac:T6 CabNom:T50 CabAge:T6 CabTar:T6 CabPag:T6 CabTot:D CabISP:T3 CabMar:B "
     "CabPre:F",
     "CabPanFacKey(CabTip,CabDef,CabSer,CabFac,CabUsu,IdCab)U "
     "CabPanKey(CabTip,CabDef,CabSer,CabPer,CabNum,CabUsu) IdCabPanKey(IdCab)UP"},
    {"HistoAnu",
     "IdHis:L HisUsu:T10 HisEst:T1 HisPer:T10 HisSer:T2 HisDoc2:T6 HisDoc3:T6 HisFec:F "
     "HisTLin:T1 HisAlm:T6 HisRef:T15 HisTMov:T2 HisDes:M HisCan:D HisPre:D HisDto:D "
     "HisCom:D HisImp:D HisApl:T6 HisMat:T20 HisFec2:F HisEmpre:T10",
     "IdHisKey(IdHis,HisUsu)"},
    {"HistoCon",
     "IdHis:A HistoUsu:T10 DiaCod:T6 DiaFec:F HisAsi:L MaeCod:T12 HisDoc:T10 HisTFij:T6 "
     "HisTVar:T50 HisDeb:D HisHab:D HisCon:T6 HisPun:T1 AplCod:T6 IvaKey1:T6 CarKey1:T6 "
     "DiaGen:T1 HisFecC:F HisObs:T50 HisDocum:T50 HisObsDoc:M HisCB:T1 HisRem:T30 HisAbo:T1",
     ""},
    {"FactuAnu",
     "IdFacAnu:A FacAnuTip:T1 FacAnuCli:T10 FacAnuCliNom:T50 FacAnuEst:T1 FacAnuSer:T2 "
     "FacAnuNum:T6 FacAnuFec:F FacAnuNet:D FacAnuEMail:T200 FacAnuDocum:T50 FacAnuEnv:B "
     "FacAnuEnvFec:T20 FacAnuEmpre:T10 FacAnuEntorno:T255",
     "idFacAnu(IdFacAnu)UP FacAnuCliKey(FacAnuCli,FacAnuEmpre,IdFacAnu)"},
    {"Fiscal",
     "FisCli:T10! FisCod:T6! FisNom:T50 FisRaz:T50 FisDom:T50 FisPob:T50 FisPro:T50 FisPos:T5 "
     "FisDni:T15 FisPer:T50 FisTel1:T15 FisTel2:T15 FisFax:T15 FisTip:T1!",
     "FisCodKey(FisTip,FisCli,FisCod)UP"},
    {"Iva",
     "IvaCod:T6! IvaNom:T50 IvaPor:D IvaRec:D IvaBasI:D IvaCuoI:D IvaBasR:D IvaCuoR:D",
     "IvaCodKey(IvaCod)UP"},
    {"EmiFac",
     "IdEmi:A EmiTip:T1 EmiDef:T1 EmiSer:T2 EmiCli:T10 EmiAlb:T6 EmiFac:T6 EmiFec:F EmiEst:T1 "
     "EmiFor:T1 EmiIva:T1 EmiPag:T6 EmiRet:T6",
     "EmiCodKey(EmiTip,EmiDef,EmiSer,EmiCli,EmiAlb) EmiFacKey(EmiTip,EmiDef,EmiSer,EmiFac,EmiAlb) "
     "EmiAlbKey(EmiEst,EmiTip,EmiDef,EmiSer,EmiCli,EmiAlb,EmiFac) IdEmiKey(IdEmi)UP"},
    {"Factu",
     "IdFac:A FacTip:T1 FacSer:T2 FacNum:T6 FacFec:F FacCli:T10 FacCta:T12 FacPag:T6 FacEst:T1 "
     "FacPro:T1 FacCob:T1 FacBru:D FacDto1:D FacDto2:D FacDto3:D FacPor:D FacGas:D "
     "FacBas1..3:D FacIva1..3:D FacCuoI1..3:D FacRec1..3:D FacCuoR1..3:D FacEnt:D FacNet:D "
     "FacRet:T6 FacRetP:S FacRetI:D FacNetP:D FacMar:B FacEMail:T200 FacImp:T6 FacISP:T3 "
     "FacDocum:T50 FacEnv:B FacEnvFec:T20 FacBas4:D FacBas5:D FacIva4:S FacIva5:S FacCuoI4:D "
     "FacCuoI5:D FacRec4:S FacRec5:S FacCuoR4:D FacCuoR5:D",
     "FacFacKey(FacTip,FacSer,FacNum,FacCli) FacCodKey(FacTip,FacSer,FacCli,FacNum) "
     "FacCtaKey(FacTip,FacSer,FacCta,FacNum) IdFacKey(IdFac)UP"},
    {"Cobros",
     "IdCob:A CobCli:T10 CobBan:T6 CobSer:T2 CobFac:T6 CobFec:F CobNet:D CobRec:T6 CobVto:F "
     "CobImp:D CobEst:T1 CobCom:D CobMar:B CobTip:T1! CobSEPA:T4! CobRem:T30!",
     "CobCodKey(CobSer,CobCli,CobFac) CobFecKey(CobSer,CobEst,CobCli,CobVto,CobRec) "
     "CobRemKey(CobRem) IdCobKey(IdCob)UP"},
    {"Liquida",
     "IdLiq:A LiqSer:T2 LiqFac:T6 LiqAlb:T6 LiqEst:T1 LiqCli:T10 LiqAge:T6 LiqASup:T6 LiqFec:F "
     "LiqCue:T12 LiqNet:D LiqCom:D LiqCob:T1 LiqRet:D LiqTot:D LiqSel:B",
     "LiqFacKey(LiqSer,LiqFac) LiqAgeKey(LiqSer,LiqAge,LiqFac) IdLiqKey(IdLiq)UP"},
    {"Recibos",
     "IdRec:A RecSer:T2 RecCli:T10 RecRec:T6 RecFac:T6 RecFec:F RecVto:F RecImp:D RecEst:T1",
     "RecCodKey(RecSer,RecCli,RecRec) IdRecKey(IdRec)UP"},
    {"Comision",
     "IdCom:A ComCod:T6 ComTar:T6 ComRef:T15 ComCan1:D ComCan2:D ComComI:D ComDes1:D ComDes2:D "
     "ComComD:D",
     "IdComKey(IdCom)UP ComCodKey(ComCod,ComTar,ComRef)"},
    {"DtoFam", "IdDto:A DtoCli:T10 DtoFam:T6 DtoTab:T6 DtoImp1:D DtoImp2:D DtoDes:D",
     "IdDtoKey(IdDto)UP DtoTabKey(DtoTab,DtoFam) DtoCodKey(DtoCli,DtoFam)"},
    {"Pedidos",
     "IdPed:A PedAlm:T6! PedArt:T15! PedSAct:D PedSMin:D PedSPen:D PedDef:D PedPro:T10 PedPre:D "
     "PedDto:D PedNet:D",
     "PedArtKey(PedAlm,PedArt)U PedProKey(PedPro,PedAlm,PedArt)"},
    {"PlanCab", "IdPC:A PCCod:T6 PCCli:T10 PCCliNom:T50 PCCon:T6", "PlanCabKey(PCCod,PCCli)"},
    {"PlanLin",
     "IdPL:A PLCod:T6 PLTLin:T1 PLAlm:T6 PLRef:T15 PLDes:T100 PLCan:D PLPre:D PLDto:D PLCom:D "
     "PLImp:D",
     "PlanLinKey(PLCod,IdPL) IdPLKey(IdPL)UP"},
    {"LisErr",
     "idLis:A LisUsu:T10 LisEmp:T10 LisNom:T50 LisDom:T50 LisPob:T50 LisPro:T50 LisPos:T5 "
     "LisCif:T15 LisTel1:T15 LisTel2:T15 LisFax:T15 LisTex:T50 LisMar:B",
     "LisUsuKey(LisUsu) EmpNom(LisNom)"},
};

// A single table, still written as an array so that it goes through the same construye template as
// the larger sets.
const Decl kAgenda[] = {
    {"Agenda",
     "IdAge:A EmpCod:T10 UseCod:T10 Privado:B Tipo:T1 AgendaCod:T10 AgendaNom:T50 FecApunte:F "
     "FecAviso:F FecVto:F Descripcion:T255 Documento:T255 Notas:M Estado:T1",
     "AgeMovKey(IdAge)UP"},
};

// The unique keys set how fine the rows are: one Permiso row for each PerCod and PerEmp pair, one
// Autoriza row for each UseCod, EmpCod and Caption. Formulario carries the "~" flag, so it may be
// left without a value but may not hold an empty text.
const Decl kAcceso[] = {
    // UsePass keeps a salted hash of the password, never the password itself.
    {"Usuario",
     "UseCod:T10! UseNom:T50 UsePass:T128 UseEmp:T10 UseEst:T1 UseCtaMail:T70 UseClaMail:T20 "
     "UseServerMail:T70 UseUseMail:T70 UsePort:T3",
     "UseCodKey(UseCod)UP UseNomKey(UseNom)"},
    {"Permiso",
     "PerCod:T10! PerEmp:T10! PerCli:B PerPro:B PerArt:B PerAlm:B PerPed:B PerFac:B PerLis:B "
     "PerAux:B PerUtl:B PerTab:B PerOtr:B",
     "PerCodKey(PerCod,PerEmp)UP"},
    {"Autoriza", "UseCod:T10! EmpCod:T10! Caption:T100! Formulario:T20~ Permiso:B",
     "AutorizaKey(UseCod,EmpCod,Caption)UP"},
};

// Both tables have an index called EmpCodKey, with different meanings: in Empresas it is the
// unique primary key, in FacturaE a plain index beside the primary FacECodKey on the same field. A
// search by index name must therefore start from the right table. New columns go at the end of a
// field list, which leaves the ordinals of the earlier ones as they were.
const Decl kEmpresas[] = {
    {"Empresas",
     "EmpCod:T10! EmpNom:T50 EmpDom:T50 EmpPob:T50 EmpPro:T50 EmpPos:T5 EmpCIF:T15 EmpTel1:T15 "
     "EmpTel2:T15 EmpFax:T15 EmpPer:T50 EmpEmpC:T10 EmpCanD:T2 EmpPreD:T2 EmpImpD:T2 EmpEuro:D "
     "EmpIvaPor:T6 EmpIvaGas:T6 EmpIvaLM:T6 EmpIvaFin:T6 EmpCon:T6 EmpCtaV:T12 EmpConV:T6 "
     "EmpCtaD1:T12 EmpConD1:T6 EmpCtaD2:T12 EmpConD2:T6 EmpCtaP:T12 EmpConP:T6 EmpCtaG:T12 "
     "EmpConG:T6 EmpCtaF:T12 EmpConF:T6 EmpConta:T10 EmpRete:B EmpFacE:B EmpAno:T4! "
     "EmpCriCaja:B EmpCtaVI:T12 EmpConVI:T6 EmpNomFile:M",
     "EmpCodKey(EmpCod)UP EmpNomKey(EmpNom)"},
    {"FacturaE",
     "EmpCod:T10! EmpTipo:T1 EmpRes:T1 EmpNombre:T50 EmpApellido1:T50 EmpApellido2:T50 "
     "EmpRaz:T100 EmpCIF:T15 EmpDom:T100 EmpPob:T50 EmpPro:T50 EmpPos:T10 EmpNPais:T70 "
     "EmpTel:T15 EmpFax:T15 EmpMail:T100 EmpWeb:T100 EmpPer:T50 EmpBan:T50 EmpCNAE:T10 "
     "EmpINE:T10 EmpRegistro:T50 EmpLibro:T20 EmpTomo:T20 EmpFolio:T20 EmpSeccion:T20 "
     "EmpHoja:T20 EmpOtros:T100 EmpVar:T100 "
     // The seller's trade name, added after the template's columns.
     "EmpNom:T50",
     "FacECodKey(EmpCod)UP FacENomKey(EmpRaz) EmpCodKey(EmpCod)"},
};

// PosCodKey has no U or P flag, so several Postal rows may share one PosCod, and code that looks
// up a code must expect more than one match. The other two tables allow one row per code.
const Decl kPostal[] = {
    {"Postal", "PosCod:T5! PosNom:T50", "PosCodKey(PosCod) PosNomKey(PosNom)"},
    {"Entidades", "EntCod:T4! EntNom:T50 EntSWIFT:T11", "EntCodKey(EntCod)UP EntNomKey(EntNom)"},
    {"IBANEX", "CodPais:T2! NomPais:T50 LonIban:I", "CodPaisKey(CodPais)UP"},
};

// Decodes one field code in three steps: take off the trailing flag, read the type letter and
// size, then apply the flag over the defaults of the type. "T6!" gives text of size 6, required,
// with no empty text; "D" gives a double with a zero default.
DefCampo campoDe(const QString& nombre, const QString& codigo) {
    DefCampo c;
    c.nombre = nombre;
    QString cod = codigo;
    // A null QChar, equal to none of the three flags, so a code without a flag passes through the
    // tests at the end unchanged.
    QChar flag;
    // The flag has to come off before the size is read: with it still attached, "6!" would not
    // convert to a number and the size would fall back to 50.
    if (!cod.isEmpty() && (cod.endsWith('!') || cod.endsWith('+') || cod.endsWith('~'))) {
        flag = cod.back();
        cod.chop(1);
    }
    // A field with no code, or with a flag alone, counts as text.
    const QChar t = cod.isEmpty() ? QChar('T') : cod.front();
    // toInt gives 0 when there are no digits or the text is not a number; the text case below
    // turns that 0 into 50. The other types ignore the size.
    const int tam = cod.size() > 1 ? cod.mid(1).toInt() : 0;
    // toLatin1 gives 0 for a character outside Latin-1, which then ends in the default case like
    // any unknown letter. The letters are case-sensitive.
    switch (t.toLatin1()) {
    case 'T': c.tipo = TipoCampo::Texto; c.tam = tam > 0 ? tam : 50; break;
    case 'M': c.tipo = TipoCampo::Memo; break;
    case 'B': c.tipo = TipoCampo::SiNo; break;
    case 'Y': c.tipo = TipoCampo::Byte; c.defectoCero = true; break;
    case 'I': c.tipo = TipoCampo::Entero; c.defectoCero = true; break;
    // Unlike the other numeric types, a long gets no zero default here, so EtiMov and HisAsi
    // differ in this from a field such as AlmCon:I.
    case 'L': c.tipo = TipoCampo::Largo; break;
    // Required without needing the "!" flag, and with no zero default because the counter supplies
    // its own value.
    case 'A': c.tipo = TipoCampo::Contador; c.requerido = true; break;
    case 'C': c.tipo = TipoCampo::Moneda; c.defectoCero = true; break;
    case 'S': c.tipo = TipoCampo::Simple; c.defectoCero = true; break;
    case 'D': c.tipo = TipoCampo::Doble; c.defectoCero = true; break;
    case 'F': c.tipo = TipoCampo::Fecha; break;
    // qFatal ends the program, so a mistyped letter cannot produce a wrong table layout. As the
    // lists are parsed on demand, this happens when that database's tables are first asked for,
    // not at start-up.
    default: qFatal("Tipo de campo desconocido en el catálogo: %s", qPrintable(codigo));
    }
    const bool texto = c.tipo == TipoCampo::Texto || c.tipo == TipoCampo::Memo;
    // Text and memo accept the empty text unless a flag below takes it away; for the remaining
    // types the setting is false from the start.
    c.longitudCero = texto;
    // Traced for text: no flag gives not required and empty allowed; "!" gives required and empty
    // refused; "+" gives required and empty allowed, as in EtiProv:T10+; "~" gives not required
    // and empty refused. On a date such as CabFec:F! the flag only adds the requirement, since
    // longitudCero is already false.
    if (flag == '!') {
        c.requerido = true;
        c.longitudCero = false;
    } else if (flag == '+') {
        // longitudCero is left as set above, which is the whole difference from "!".
        c.requerido = true;
    } else if (flag == '~') {
        c.longitudCero = false;
    }
    return c;
}

// Parses n declarations in array order. The order matters to callers, because the company array is
// also the opening order of the recordsets.
QList<DefTabla> construye(const Decl* d, std::size_t n) {
    QList<DefTabla> out;
    for (std::size_t i = 0; i < n; ++i) {
        DefTabla t;
        t.nombre = QString::fromLatin1(d[i].nombre);
        t.campos = parseCampos(QString::fromLatin1(d[i].campos));
        t.indices = parseIndices(QString::fromLatin1(d[i].indices));
        // The table is moved because it is not used again; each turn of the loop starts with a
        // fresh DefTabla.
        out.push_back(std::move(t));
    }
    return out;
}

// Takes the number of rows from the array type, so adding or removing a declaration needs no count
// to be kept in step. The two-argument call inside picks the overload above.
template <std::size_t N>
QList<DefTabla> construye(const Decl (&d)[N]) {
    return construye(d, N);
}

}  // namespace

QList<DefCampo> parseCampos(const QString& spec) {
    // The prefix is matched lazily so that the first number keeps all its digits. A greedy prefix
    // would read "X10..12" as prefix "X1" and start 0, giving thirteen fields instead of three.
    static const QRegularExpression bloque(QStringLiteral("^(\\w*?)(\\d+)\\.\\.(\\d+)$"));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QList<DefCampo> out;
    const auto tokens = spec.split(blancos, Qt::SkipEmptyParts);
    for (const QString& tok : tokens) {
        const int colon = tok.indexOf(':');
        // A token without a colon is all name; its empty code makes campoDe return an optional
        // text of 50.
        const QString nombre = colon < 0 ? tok : tok.left(colon);
        const QString codigo = colon < 0 ? QString() : tok.mid(colon + 1);
        // The pattern runs only on names containing "..". The default-built match reports no
        // match, so plain names go to the single-field branch.
        const auto m = nombre.contains(QLatin1String("..")) ? bloque.match(nombre)
                                                             : QRegularExpressionMatch();
        if (m.hasMatch()) {
            // Both ends are included and each field gets the same code: "AuxBas1..3:D" yields
            // AuxBas1, AuxBas2 and AuxBas3, all doubles. A start above the end yields no fields.
            for (int k = m.captured(2).toInt(); k <= m.captured(3).toInt(); ++k)
                out.push_back(campoDe(m.captured(1) + QString::number(k), codigo));
        } else {
            out.push_back(campoDe(nombre, codigo));
        }
    }
    return out;
}

// Searches the whole text for index patterns instead of splitting it on spaces, so blanks inside
// the parentheses do no harm. Text that fits no pattern is skipped without an error, and an empty
// text gives an empty list. "CabNumKey(CabTip,CabDef,CabSer,CabNum)U" becomes a unique,
// non-primary index on four fields, in that order.
QList<DefIndice> parseIndices(const QString& spec) {
    static const QRegularExpression re(QStringLiteral("(\\w+)\\(([^)]*)\\)([UP]*)"));
    QList<DefIndice> out;
    auto it = re.globalMatch(spec);
    while (it.hasNext()) {
        const auto m = it.next();
        DefIndice ix;
        ix.nombre = m.captured(1);
        ix.campos = m.captured(2).split(',', Qt::SkipEmptyParts);
        // split keeps the blanks around a comma, and a name with a blank in it would not match its
        // field.
        for (QString& c : ix.campos) c = c.trimmed();
        // The two flags are read independently: P alone would set primario and leave unico false,
        // which is why the primary keys above are written UP.
        ix.unico = m.captured(3).contains('U');
        ix.primario = m.captured(3).contains('P');
        out.push_back(std::move(ix));
    }
    return out;
}

// Zero-based position in the list after blocks have been expanded, or -1 when the name is absent.
// Searching for a block member needs its full name, such as CliVen3.
int DefTabla::ordinal(const QString& c) const {
    for (int i = 0; i < campos.size(); ++i)
        if (campos[i].nombre.compare(c, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Points into this table's own list, so the result must not outlive the table or a change to
// campos. Gives nullptr for an unknown name, which callers have to test.
const DefCampo* DefTabla::campo(const QString& c) const {
    const int i = ordinal(c);
    return i < 0 ? nullptr : &campos[i];
}

// The same terms as campo: case ignored, nullptr when absent, and a pointer that lives as long as
// the table's list.
const DefIndice* DefTabla::indice(const QString& n) const {
    for (const auto& ix : indices)
        if (ix.nombre.compare(n, Qt::CaseInsensitive) == 0) return &ix;
    return nullptr;
}

// Each database's tables are read from their declarations the first time they are asked for.
const QList<DefTabla>& tablasDe(BaseDatos base) {
    // Each static sits in its own case so that asking for one database does not parse the others.
    // The language guarantees that a local static is initialised once, even when several threads
    // arrive together. The company case leaves the switch and uses the list at the end, which also
    // gives the function a return value on every path.
    switch (base) {
    case BaseDatos::Empresa: break;
    case BaseDatos::Agenda: {
        static const QList<DefTabla> agenda = construye(kAgenda);
        return agenda;
    }
    case BaseDatos::Acceso: {
        static const QList<DefTabla> acceso = construye(kAcceso);
        return acceso;
    }
    case BaseDatos::Empresas: {
        static const QList<DefTabla> empresas = construye(kEmpresas);
        return empresas;
    }
    case BaseDatos::Postal: {
        static const QList<DefTabla> postal = construye(kPostal);
        return postal;
    }
    }
    static const QList<DefTabla> empresa = construye(kEmpresa);
    return empresa;
}

// The pointer can be kept, because it refers to an element of a static list that is never
// modified. The result is nullptr when that database declares no table of this name; the same name
// in another database is not considered.
const DefTabla* tabla(BaseDatos base, const QString& nombre) {
    for (const auto& t : tablasDe(base))
        if (t.nombre.compare(nombre, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

const DefTabla* tablaEmpresa(const QString& nombre) { return tabla(BaseDatos::Empresa, nombre); }

// Position i here is the same table as position i in tablasDe(BaseDatos::Empresa), since both walk
// kEmpresa from the start. Reordering the rows of that array changes both together.
const QStringList& ordenApertura() {
    // The names alone, without reading the fields and indexes of every table.
    static const QStringList orden = [] {
        QStringList l;
        for (const Decl& t : kEmpresa) l << QString::fromLatin1(t.nombre);
        return l;
    }();
    return orden;
}

}  // namespace db

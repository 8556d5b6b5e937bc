#pragma once

// The database layer: one SQLite file per database, with the object model, the row locks,
// the text order and the error numbers the rest of the system was written against.
//
// Files beside a database "x.mdb": "x.mdb.lck" (row locks, presence and exclusive use, kept by
// the operating system for the processes that hold them: never delete it while the program
// runs) and, while it is open on a local folder, SQLite's "x.mdb-wal" and "x.mdb-shm". Copy,
// pack or replace a database file only through Workspace (copyDatabaseFile, compactInPlace,
// repairDatabase), never as a plain file while anyone may have it open.
//
//   #include "platform/db/Dao.h"
//
//   dao::Database db = dao::Database::open(dataDir + "/gesvornw.mdb",
//                                          {.connect = ";PWD=" + password});
//   db.createTable(dao::TableDef("Clientes")
//                      .text("CliCod", 10).required()
//                      .text("CliNom", 40)
//                      .field("CliRie", dao::FieldType::Double).defaultValue(0)
//                      .index("CliCodKey", {"CliCod"}, dao::Primary)
//                      .index("CliNomKey", {"CliNom"}));
//
//   dao::Recordset rs = db.openTable("Clientes");   // pessimistic locking by default
//   rs.addNew();
//   rs["CliCod"] = "C1";
//   rs["CliNom"] = "Peña";
//   rs.update();                                     // 3022 on a duplicate code
//
//   rs.setIndex("CliCodKey");
//   rs.seek("=", "C1");
//   if (!rs.noMatch()) {
//       try {
//           rs.edit();                               // 3260: locked by another workstation
//           rs["CliRie"] = rs["CliRie"].toDouble() + 100;
//           rs.update();
//       } catch (const dao::DaoError &e) {
//           if (e.number() != dao::err::RowLocked) throw;
//       }
//   }
//   rs.seek(">=", "C");                              // partial keys work too
//   for (; !rs.eof(); rs.moveNext()) { ... }
//
//   dao::Recordset q = db.openRecordset(
//       "SELECT * FROM Clientes WHERE CliNom LIKE ? ORDER BY CliCod", {"*PEÑA*"});
//   int n = db.execute("DELETE * FROM Clientes WHERE CliRie = ?", {0});
//
//   { dao::Transaction t(db); ...; t.commit(); }     // rolled back if not committed

#include "platform/db/Collation.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Definitions.h"
#include "platform/db/Recordset.h"
#include "platform/db/Values.h"

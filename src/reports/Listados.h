#pragma once
// The code boxes of listing windows ("from" and "to" customer, article, warehouse ...): Enter
// checks the typed code against its table and fetches the name for the label beside the box;
// "?" first opens the table's look-up and then checks the chosen code.
//
// Each routine takes the key pressed (13 Enter, 63 "?"; set to 0 when the routine uses it),
// the box's text (replaced by the code as stored, or emptied when it does not exist), the name
// for the label and whether the code was found. Any other key changes nothing.

#include <QString>

namespace reports {

inline constexpr int kTeclaEnter = 13;
inline constexpr int kTeclaInterrogacion = 63;

void ValidaAlmacen(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaArticulo(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaFamilia(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaCliente(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaProveedor(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaOperario(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaAgente(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaZona(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaTarifa(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaReferencia(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaTabla(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaCategoria(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaImpuesto(int& tecla, QString& codigo, QString& nombre, bool& encontrado);
void ValidaBanco(int& tecla, QString& codigo, QString& nombre, bool& encontrado);

}  // namespace reports

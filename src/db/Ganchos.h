#pragma once
// What the company opening asks of the principal window, which is built above this library.
// The shell sets these procedures when its principal window loads; unset, they do nothing
// (tests and tools that open a company without a window).

#include <QColor>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace db {

struct GanchosApertura {
    // Text of a panel (1-based) of the principal window's status bar.
    std::function<void(int panel, const QString& texto)> panelEstado;
    // Caption and background colour of the company button `Empresa` on the toolbar; refreshed
    // at once.
    std::function<void(const QString& texto, const QColor& fondo)> botonEmpresa;
    // Enables or disables menu entries of the principal window by their names.
    std::function<void(const QStringList& entradas, bool habilitadas)> habilitaEntradas;
    // Name of the active child window (e.g. "fCierre"); empty when none.
    std::function<QString()> ventanaActiva;
};

GanchosApertura& ganchos();

// Thrown where the program must end (a message has already been shown). The application's
// main catches it and leaves with `codigo`; tests catch it to check the way out.
class FinDelPrograma : public std::exception {
public:
    explicit FinDelPrograma(QString motivo, int codigo = 1)
        : m_motivo(std::move(motivo)), m_codigo(codigo), m_what(m_motivo.toStdString()) {}
    const QString& motivo() const { return m_motivo; }
    int codigo() const { return m_codigo; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_motivo;
    int m_codigo;
    std::string m_what;
};

[[noreturn]] void TerminaPrograma(const QString& motivo, int codigo = 1);

}  // namespace db

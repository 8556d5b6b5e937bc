#pragma once

// A listening socket for the test servers, which serve each connection on a thread of their own
// and so take it over as a bare descriptor. One wait may accept several connections (two
// workstations dialling at the same moment): every one is queued, none is overwritten.

#include <QTcpServer>

#include <deque>

class EscuchaLocal : public QTcpServer {
public:
    // Waits up to ms for connections; returns the descriptors accepted meanwhile, oldest first.
    std::deque<qintptr> espera(int ms) {
        waitForNewConnection(ms);
        std::deque<qintptr> r;
        r.swap(m_pendientes);
        return r;
    }

protected:
    void incomingConnection(qintptr d) override { m_pendientes.push_back(d); }

private:
    std::deque<qintptr> m_pendientes;
};

#pragma once

// Where a fixed list of fields sits in a recordset, found once per recordset and kept while it
// lives, for code that reads or writes the same fields of many rows by position.

#include <array>
#include <cstddef>
#include <memory>

#include "platform/db/Recordset.h"

namespace engine {

template <std::size_t N>
class PosicionesCampos {
public:
    using Posiciones = std::array<int, N>;

    explicit PosicionesCampos(const char* const (&nombres)[N]) : m_nombres(nombres) {}

    // Each field's ordinal in `rs` (-1: missing, which setValue and value refuse as the name
    // would be).
    const Posiciones& de(const dao::Recordset& rs) {
        const std::shared_ptr<dao::detail::RecordsetImpl>& impl = rs.implPtr();
        for (Entrada& e : m_cache)
            if (!e.rs.owner_before(impl) && !impl.owner_before(e.rs) && !e.rs.expired())
                return e.ordinal;
        // The few recordsets a run or a window works on at once; the oldest entry makes room.
        Entrada& e = m_cache[m_proxima];
        m_proxima = (m_proxima + 1) % m_cache.size();
        for (std::size_t i = 0; i < N; ++i)
            e.ordinal[i] = rs.fieldIndex(m_nombres[i]);
        e.rs = impl;
        return e.ordinal;
    }

private:
    struct Entrada {
        std::weak_ptr<dao::detail::RecordsetImpl> rs;
        Posiciones ordinal{};
    };
    const char* const (&m_nombres)[N];
    std::array<Entrada, 4> m_cache;
    std::size_t m_proxima = 0;
};

} // namespace engine

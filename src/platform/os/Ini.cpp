/*
 * Edits INI files while keeping untouched lines as they were read. fromText() splits the text into
 * sections of lines, each line holding its raw text beside the parsed key and value; lookups use
 * the parsed parts, toText() joins the raw ones, and setValue() updates both. Section 0 is the
 * unnamed part before the first header, so searches by name start at 1. The free functions at the
 * end work on plain lines without building an Ini.
 */
#include "platform/os/Ini.h"

#include "platform/os/CodePage.h"
#include "platform/os/Log.h"
#include "platform/os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace os {

Ini::Ini(const QString& path) { load(path); }

bool Ini::load(const QString& path)
{
    m_path = path;
    m_sections.clear();
    if (!QFile::exists(path))
        return false;
    bool ok = false;
    const QString text = leeTexto(path, CodePage::Windows1252, &ok);
    if (!ok) {
        qCWarning(lcOs) << "no se puede leer" << path;
        return false;
    }
    fromText(text);
    return true;
}

void Ini::fromText(const QString& textIn)
{
    m_sections.clear();
    QString text = textIn;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line break splits into one empty piece too many, which toText() would
    // write out as an extra blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_sections.append(Section{});
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const int close = t.indexOf(QLatin1Char(']'));
            Section s;
            // A header without ] takes the rest of the line as its name. From "[ Uno ] x" the name
            // is Uno, and the raw header keeps the whole line.
            s.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            s.header = raw;
            m_sections.append(s);
            continue;
        }
        Line l;
        l.raw = raw;
        const int eq = raw.indexOf(QLatin1Char('='));
        // Only the first = separates, so "Ruta = a=b" gives the key Ruta and the value " a=b". A
        // line starting with = or ; gets no key and is kept as raw text only.
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            l.key = raw.left(eq).trimmed();
            l.value = raw.mid(eq + 1);
        }
        m_sections.last().lines.append(l);
    }
}

QString Ini::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        // A null header marks the unnamed part, which has no header line to write.
        if (!s.header.isNull())
            out += s.header + QLatin1Char('\n');
        for (const Line& l : s.lines)
            out += l.raw + QLatin1Char('\n');
    }
    return out;
}

bool Ini::save() const
{
    if (m_path.isEmpty())
        return false;
    QString text = toText();
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return escribeTexto(m_path, text, CodePage::Windows1252);
}

bool Ini::saveAs(const QString& path)
{
    m_path = path;
    return save();
}

int Ini::findSection(const QString& name) const
{
    const QString n = name.trimmed();
    // An empty name asks for the unnamed part, which is absent until text has been parsed or a
    // value set.
    if (n.isEmpty())
        return m_sections.isEmpty() ? -1 : 0;
    for (int i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Ini::findKey(const Section& s, const QString& key)
{
    const QString k = key.trimmed();
    // When a key is repeated in a section, the first one wins; keyless lines are skipped so that
    // an empty key cannot match a comment.
    for (int i = 0; i < s.lines.size(); ++i)
        if (!s.lines[i].key.isEmpty() && s.lines[i].key.compare(k, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Ini::hasSection(const QString& section) const { return findSection(section) >= 0; }

bool Ini::contains(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(m_sections[s], key) >= 0;
}

QString Ini::value(const QString& section, const QString& key, const QString& def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(m_sections[s], key);
    if (k < 0)
        return def;
    QString v = m_sections[s].lines[k].value.trimmed();
    // The quotes go after the trim, so blanks inside them survive; the size test keeps a lone
    // quote from counting as both ends.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool Ini::validName(const QString& section, const QString& key)
{
    const auto breaksLine = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
    };
    const QString k = key.trimmed();
    const QString sec = section.trimmed();
    // Line breaks are looked for in the untrimmed names, because trimming would hide one at either
    // end.
    if (breaksLine(section) || breaksLine(key) || k.isEmpty() || k.contains(QLatin1Char('=')))
        return false;
    if (k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')))
        return false;
    return !sec.contains(QLatin1Char(']')) && !sec.startsWith(QLatin1Char('['));
}

bool Ini::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!validName(section, key)) {
        qWarning("Ini: nombre de sección o clave no válido, no se escribe");
        return false;
    }
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    int s = findSection(section);
    if (s < 0) {  // never for the unnamed part: it always exists
        Section sec;
        sec.name = section.trimmed();
        sec.header = QLatin1Char('[') + sec.name + QLatin1Char(']');
        m_sections.append(sec);
        s = int(m_sections.size()) - 1;
    }
    Section& sec = m_sections[s];
    // Line breaks in a value would turn into new lines of the file: keep the value on one line.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int k = findKey(sec, key);
    if (k >= 0) {
        Line& l = sec.lines[k];
        l.value = v;
        // The raw line is rebuilt from the key as spelled in the file, so "Ruta = x" set to y is
        // written as "Ruta=y".
        l.raw = l.key + QLatin1Char('=') + v;
        return true;
    }
    Line l;
    l.key = key.trimmed();
    l.value = v;
    l.raw = l.key + QLatin1Char('=') + v;
    // After the section's last key, before trailing blank lines.
    int at = int(sec.lines.size());
    // With A=1 followed by two blank lines, at goes from 3 to 1, so the new key lands right under
    // A=1 and the blanks still separate the next section.
    while (at > 0 && sec.lines[at - 1].raw.trimmed().isEmpty())
        --at;
    sec.lines.insert(at, l);
    return true;
}

void Ini::remove(const QString& section, const QString& key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int k = findKey(m_sections[s], key);
    if (k >= 0)
        m_sections[s].lines.removeAt(k);
}

void Ini::removeSection(const QString& section)
{
    const int s = findSection(section);
    // Index 0 must stay in the list, since the other methods take it for the unnamed part;
    // removing it would put the first named section in its place. It is only emptied.
    if (s > 0)
        m_sections.removeAt(s);
    else if (s == 0)
        m_sections[0].lines.clear();
}

QStringList Ini::sections() const
{
    QStringList out;
    for (int i = 1; i < m_sections.size(); ++i)
        out << m_sections[i].name;
    return out;
}

QStringList Ini::keys(const QString& section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    for (const Line& l : m_sections[s].lines)
        if (!l.key.isEmpty())
            out << l.key;
    return out;
}

QString Ini::lee(const QString& path, const QString& section, const QString& key, const QString& def)
{
    Ini ini(path);
    return ini.value(section, key, def);
}

bool Ini::escribe(const QString& path, const QString& section, const QString& key, const QString& value)
{
    Ini ini;
    ini.load(path);
    // A refused name stops before save(), so nothing is written.
    return ini.setValue(section, key, value) && ini.save();
}

// ---------------------------------------------------------------------------------------

bool ficheroConDatos(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0;
}

QStringList leeLineas(const QString& path, bool* ok)
{
    bool read = false;
    QString text = leeTexto(path, CodePage::Windows1252, &read);
    if (ok)
        *ok = read;
    if (!read)
        return {};
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool anadeLinea(const QString& path, const QString& line)
{
    QString clean = line;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    // Start a new line first when the file does not end with one.
    QFile existing(path);
    // A last byte of CR or LF counts as a finished line. Adding B=2 to a file that ends in A=1
    // writes CR LF, B=2, CR LF; a missing or empty file gets no leading break.
    if (existing.open(QIODevice::ReadOnly) && existing.size() > 0) {
        existing.seek(existing.size() - 1);
        const QByteArray last = existing.read(1);
        if (last != "\n" && last != "\r")
            clean.prepend(QLatin1String("\r\n"));
    }
    existing.close();
    return anadeTexto(path, clean + QLatin1String("\r\n"));
}

// The match is on the start of the line, not the whole key: with RUTA=a and then RUTA2=b, the
// prefix RUTA gives b. A later matching line without = resets the value to empty but still counts
// as found.
QString valorPorPrefijo(const QStringList& lines, const QString& prefix, bool* found)
{
    QString value;
    bool any = false;
    for (const QString& l : lines) {
        if (!l.startsWith(prefix, Qt::CaseSensitive))
            continue;
        const int eq = l.indexOf(QLatin1Char('='));
        value = eq < 0 ? QString() : l.mid(eq + 1);
        any = true;
    }
    if (found)
        *found = any;
    return value;
}

}  // namespace os

#pragma once
// INI files in the Windows profile style (VornSoft.ini and the like): "[Section]" headers and
// "Key=Value" lines, Windows-1252 on disk, sections and keys compared without regard to case.
// Whatever the program does not touch is kept as it was: unknown sections and keys, their order,
// comments and blank lines. Written back with CR LF line ends, atomically.

#include <QList>
#include <QString>
#include <QStringList>

namespace os {

class Ini {
public:
    Ini() = default;
    // Loads `path` when it exists (see load()); the path is remembered for save().
    explicit Ini(const QString& path);

    // Reads the file. A missing file gives an empty INI and returns false; so does an
    // unreadable one (the content is then left empty, never half-read).
    bool load(const QString& path);
    // Writes to the remembered path; creates the folder when missing. False on failure.
    bool save() const;
    bool saveAs(const QString& path);
    QString path() const { return m_path; }

    // The section "" stands for the lines before the first header (files without sections).
    bool hasSection(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    // The value with blanks around it removed and one pair of enclosing double quotes taken
    // away, as the Windows profile functions return it. `def` when the key is absent.
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;
    // Replaces the value of an existing key in place (keeping the key's spelling), or appends
    // the key at the end of its section (creating the section at the end of the file).
    // A section or key name that would change the file's structure (a line break, "=" or "]"
    // in it, a leading "[" or ";", an empty key) is refused: false, and nothing changes.
    bool setValue(const QString& section, const QString& key, const QString& value);
    static bool validName(const QString& section, const QString& key);
    void remove(const QString& section, const QString& key);
    void removeSection(const QString& section);
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // The file's text as it would be written (UTF-16, '\n' line ends).
    QString toText() const;
    void fromText(const QString& text);

    // One-shot helpers in the manner of GetPrivateProfileString/WritePrivateProfileString.
    static QString lee(const QString& path, const QString& section, const QString& key,
                       const QString& def = QString());
    static bool escribe(const QString& path, const QString& section, const QString& key,
                        const QString& value);

private:
    struct Line {
        QString raw;       // the line as read/written
        QString key;       // empty for comments/blank lines
        QString value;     // raw value text after '='
    };
    struct Section {
        QString name;      // empty for lines before the first header
        QString header;    // raw header line
        QList<Line> lines;
    };
    int findSection(const QString& name) const;
    static int findKey(const Section& s, const QString& key);

    QString m_path;
    QList<Section> m_sections;
};

// VornSoft.ini itself is read the simple way the installation's programs always read it: line
// by line, a key recognised by the first characters of its line (case as written), the value
// being the text after the first '=', the last matching line winning. These helpers serve that
// reading; Ini (above) is for files with sections.

// True when the file exists and is not empty.
bool ficheroConDatos(const QString& path);
// The lines of a Windows-1252 text file (CR LF, LF or CR ends). Empty list and *ok = false
// when it cannot be read.
QStringList leeLineas(const QString& path, bool* ok = nullptr);
// Appends one line (ended by CR LF), starting a new line first when the file does not end
// with one; creates the file and its folder when missing. Line breaks inside `line` are
// dropped so one call adds exactly one line.
bool anadeLinea(const QString& path, const QString& line);
// The value of the last line that starts with `prefix` (case-sensitive): the text after its
// first '=' (empty when it has none).
QString valorPorPrefijo(const QStringList& lines, const QString& prefix, bool* found = nullptr);

}  // namespace os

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

    bool hasSection(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    // The value with blanks around it removed and one pair of enclosing double quotes taken
    // away, as the Windows profile functions return it. `def` when the key is absent.
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;
    // Replaces the value of an existing key in place (keeping the key's spelling), or appends
    // the key at the end of its section (creating the section at the end of the file).
    void setValue(const QString& section, const QString& key, const QString& value);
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

}  // namespace os

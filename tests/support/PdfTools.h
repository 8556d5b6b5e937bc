#pragma once
// Reading back the PDF files the program writes: the text of a PDF (pdftotext) and its pages as
// PNG images (pdftoppm), kept among the test outputs for a person to look at.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pdftools {

inline QString outputDir(const QString& sub)
{
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + u'/' + sub;
    QDir().mkpath(dir);
    return dir;
}

// Text of the PDF with its layout kept; pages separated by form feeds.
inline QString text(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes page `page` (1-based) as <prefix>.png; returns the file name or "" on failure.
inline QString png(const QString& pdf, int page, const QString& prefix, int dpi = 110)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-singlefile"), pdf, prefix});
    p.waitForFinished(60000);
    const QString file = prefix + QStringLiteral(".png");
    return QFile::exists(file) ? file : QString();
}

}  // namespace pdftools

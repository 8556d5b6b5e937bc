// Spanish tax codes and bank identifiers: published examples, bad input, the messages of the
// "NIF" buttons, and a comparison with python-stdnum over a generated sample.

#include "shell/Identificadores.h"

#include "platform/vb/MsgBox.h"
#include "support/ScriptedMsgBox.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <limits>

using shell::ResultadoNIF;
using shell::VeredictoCIF;

// Drives the identifier routines through tables of typed text and expected answers, then puts
// thousands of generated codes both to those routines and to a python-stdnum script. Each _data
// method fills the table that the method of the same name reads once per row. The message test
// counts recorded boxes instead of reading a return value alone. The comparison gathers every
// question with our answer first, sends them in one batch and matches the replies by position. The
// enums are declared as metatypes because table columns carry them.
Q_DECLARE_METATYPE(ResultadoNIF::Estado)
Q_DECLARE_METATYPE(VeredictoCIF)

namespace {

// One question put to python-stdnum and the answer our own routines give to it.
struct Pregunta {
    // Kind of question: nif, dni, nie, ccc, iban, ibanok or acreedor. It settles the form of the
    // answer: nif and ibanok hold 1 or 0, the others the control characters.
    QString tipo;
    // Sent as typed and expected back unchanged. It may be empty, but must hold no tab or line
    // break, since those separate fields and questions.
    QString valor;
    // Stays on this side: the script receives the kind and the value, and its reply is compared
    // with this text.
    QString nuestra;
};

// Returns text, not a number, so that leading zeros survive and the length is exactly n.
QString digitosAleatorios(QRandomGenerator& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QLatin1Char(char('0' + rng.bounded(10))));
    return s;
}

QString alfanumericosAleatorios(QRandomGenerator& rng, int n)
{
    // 36 characters; bounded() excludes its upper limit, so the index runs from 0 to 35.
    static const QString juego = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(juego[rng.bounded(int(juego.size()))]);
    return s;
}

// The python interpreter that has stdnum: the one on PATH may be a private one without
// Debian's packages, so the system interpreter is tried too.
QString pythonConStdnum()
{
    QStringList candidatos;
    const QString enPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!enPath.isEmpty())
        candidatos << enPath;
    candidatos << QStringLiteral("/usr/bin/python3");
    for (const QString& python : candidatos) {
        QProcess p;
        // Importing the modules proves they are usable. A missing one ends python with a non-zero
        // code, and an interpreter that cannot start makes waitForFinished return false; both lead
        // to the next candidate.
        p.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import stdnum.es.nif, stdnum.iban, stdnum.eu.at_02")});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0)
            return python;
    }
    // An empty path makes the comparison skip itself instead of failing.
    return {};
}

}  // namespace

// Qt Test finds the private slots by name and calls a _data slot before its namesake. Renaming one
// of a pair alone leaves QFETCH without its columns. The tests share no members, so each can run
// by itself.
class TestIdentificadores : public QObject {
    Q_OBJECT

private slots:
    void completaNIF_data();
    void completaNIF();
    void compruebaCIF_data();
    void compruebaCIF();
    void mensajesDeLosBotonesNIF();
    void digitosControlCCC_data();
    void digitosControlCCC();
    void digitosControlIBAN_data();
    void digitosControlIBAN();
    void digitosControlAcreedor_data();
    void digitosControlAcreedor();
    void comparacionConStdnum();
};

// Rows are grouped by resulting state. The expected letter comes from the number modulo 23:
// 12345678 leaves 14, which is Z in TRWAGMYFPDXBNJZSQVHLCKE counted from 0.
void TestIdentificadores::completaNIF_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<ResultadoNIF::Estado>("estado");
    QTest::addColumn<QString>("nif");
    using E = ResultadoNIF::Estado;

    QTest::newRow("published DNI") << "12345678" << E::Completo << "12345678Z";
    QTest::newRow("right letter kept") << "12345678Z" << E::Completo << "12345678Z";
    // Completing is not checking: a wrong letter is replaced here, while CompruebaCIF refuses this
    // same text.
    QTest::newRow("wrong letter replaced") << "12345678A" << E::Completo << "12345678Z";
    QTest::newRow("lower-case letter") << "12345678z" << E::Completo << "12345678Z";
    QTest::newRow("zero") << "0" << E::Completo << "00000000T";
    // Padding to eight digits leaves the value alone: 123 modulo 23 is 8, hence P.
    QTest::newRow("short number padded") << "123" << E::Completo << "00000123P";
    QTest::newRow("thousands points") << "12.345.678" << E::Completo << "12345678Z";
    QTest::newRow("blanks and dash") << " 12 345 678-Z " << E::Completo << "12345678Z";
    // The first letter of a NIE stands for a digit: X is 0, Y is 1 and Z is 2. So X1234567 is
    // worked out as 01234567, which leaves 19, the place of L.
    QTest::newRow("NIE X") << "X1234567" << E::Completo << "X1234567L";
    // With Y as 1, 11234567 leaves 10, which is X; the typed A is dropped.
    QTest::newRow("NIE Y, old letter") << "Y1234567A" << E::Completo << "Y1234567X";
    QTest::newRow("NIE Z lower case") << "z1234567" << E::Completo << "Z1234567R";

    QTest::newRow("empty") << "" << E::Vacio << "";
    QTest::newRow("only blanks") << "   " << E::Vacio << "";
    // Separators go before the test for emptiness, so this counts as nothing typed rather than as
    // an error.
    QTest::newRow("only separators") << "-./" << E::Vacio << "";

    QTest::newRow("nine digits") << "123456789" << E::Incorrecto << "";
    QTest::newRow("letter among digits") << "1234A678" << E::Incorrecto << "";
    QTest::newRow("two letters") << "12345678ZZ" << E::Incorrecto << "";
    // The comma is not among the separators. Dropping it would turn 1234,5 into 12345, a different
    // number.
    QTest::newRow("decimal comma") << "1234,5" << E::Incorrecto << "";
    // A letter outside A to Z is refused, not replaced like the wrong A above.
    QTest::newRow("digit then n tilde") << "12345678ñ" << E::Incorrecto << "";

    // EsCIF means that the text is left to the company check, not that it is right: the next row
    // has no control character and gets the same state.
    QTest::newRow("CIF") << "A58818501" << E::EsCIF << "";
    QTest::newRow("CIF without control") << "B1234567" << E::EsCIF << "";
    // A NIE needs seven digits after its letter; with three, the text is treated like any other
    // code that begins with a letter.
    QTest::newRow("short NIE goes to the CIF check") << "X123" << E::EsCIF << "";
    QTest::newRow("lone letter") << "Z" << E::EsCIF << "";
}

// Both fields are compared, so a refused value must also come back with an empty nif.
void TestIdentificadores::completaNIF()
{
    QFETCH(QString, valor);
    QFETCH(ResultadoNIF::Estado, estado);
    QFETCH(QString, nif);
    const ResultadoNIF r = shell::CompletaNIF(valor);
    QCOMPARE(r.estado, estado);
    QCOMPARE(r.nif, nif);
}

// The control comes from the seven middle digits: the first, third, fifth and seventh are doubled
// and their digits added, the rest are added as they are. For 5881850 that is 1+7+7+0 plus 8+1+5,
// 29 in all, and 1 is missing to the next ten.
void TestIdentificadores::compruebaCIF_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<VeredictoCIF>("veredicto");
    const auto ok = VeredictoCIF::Correcto;
    const auto mal = VeredictoCIF::Incorrecto;
    const auto corto = VeredictoCIF::Corto;

    QTest::newRow("published A") << "A58818501" << ok;
    // 2826000 adds up to 22, so the control is 8. As a letter it is H, counting J as 0, A as 1 and
    // so on.
    QTest::newRow("published Q") << "Q2826000H" << ok;
    QTest::newRow("lower case") << "q2826000h" << ok;
    QTest::newRow("separators") << "A-58.818.501" << ok;
    QTest::newRow("brackets, slash, backslash") << "(A)58/818\\501" << ok;
    QTest::newRow("A wrong digit") << "A58818502" << mal;
    QTest::newRow("Q wrong letter") << "Q2826000A" << mal;

    // Sum ending in 0: control 0, or J where a letter is carried.
    QTest::newRow("B sum 0") << "B00000000" << ok;
    QTest::newRow("P sum 0") << "P0000000J" << ok;

    // Which kind of control each entity letter carries.
    QTest::newRow("P letter") << "P2800000H" << ok;
    // The digit 8 and the H of the row above express the same control, so what is refused here is
    // the kind of character, not its value.
    QTest::newRow("P digit refused") << "P28000008" << mal;
    QTest::newRow("Q digit refused") << "Q28260008" << mal;
    QTest::newRow("S letter") << "S2800000H" << ok;
    QTest::newRow("N letter") << "N0032484H" << ok;
    // 0012345 adds up to 15, control 5, written E.
    QTest::newRow("W letter") << "W0012345E" << ok;
    QTest::newRow("W digit refused") << "W00123455" << mal;
    QTest::newRow("A letter refused") << "A5881850A" << mal;
    // 1234567 adds up to 26, control 4 or D. The rows down to U reuse these digits, so that the
    // entity letter alone decides which of the two forms passes.
    QTest::newRow("H digit") << "H12345674" << ok;
    QTest::newRow("H letter refused") << "H1234567D" << mal;
    QTest::newRow("E letter refused") << "E1234567D" << mal;
    QTest::newRow("C digit") << "C12345674" << ok;
    QTest::newRow("C letter") << "C1234567D" << ok;
    QTest::newRow("G letter") << "G1234567D" << ok;
    QTest::newRow("U digit") << "U12345674" << ok;

    // Personal codes that reach the check through the "NIF" button.
    QTest::newRow("DNI") << "12345678Z" << ok;
    // Here the typed letter is judged, not replaced as CompletaNIF does.
    QTest::newRow("DNI wrong letter") << "12345678A" << mal;
    QTest::newRow("NIE X") << "X1234567L" << ok;
    QTest::newRow("NIE X wrong letter") << "X1234567A" << mal;
    QTest::newRow("NIE Y") << "Y1234567X" << ok;
    QTest::newRow("NIE Z") << "Z1234567R" << ok;
    // The seven digits after K are taken as the number: 1234567 leaves 19, the same L as for X.
    QTest::newRow("K code") << "K1234567L" << ok;
    QTest::newRow("M wrong letter") << "M1234567A" << mal;

    // Bad input.
    QTest::newRow("empty") << "" << corto;
    // Nine blanks would reach the full length if they were counted; they are removed first.
    QTest::newRow("blanks") << "         " << corto;
    // Fewer than nine characters has its own verdict, which lets the buttons stay silent while a
    // code is unfinished. One character too many, in the next row, is plainly wrong.
    QTest::newRow("eight characters") << "A5881850" << corto;
    QTest::newRow("ten characters") << "A588185011" << mal;
    QTest::newRow("letter among digits") << "A58B18501" << mal;
    QTest::newRow("no entity letter I") << "I58818501" << mal;
    QTest::newRow("no entity letter T") << "T58818501" << mal;
    QTest::newRow("n tilde") << "Ñ58818501" << mal;
    QTest::newRow("VAT prefix") << "ESA58818501" << mal;
    QTest::newRow("lower-case letter not a-z") << "ı58818501" << mal;
}

void TestIdentificadores::compruebaCIF()
{
    QFETCH(QString, codigo);
    QFETCH(VeredictoCIF, veredicto);
    QCOMPARE(shell::CompruebaCIF(codigo), veredicto);
}

// The count of boxes is cumulative, so the order of the calls matters: each expected size includes
// the boxes of the steps before it.
void TestIdentificadores::mensajesDeLosBotonesNIF()
{
    // Created before the first call, so that the boxes are recorded here from the start.
    ScriptedMsgBox cajas;

    // A number is completed in silence.
    QCOMPARE(shell::LetraNIF(QStringLiteral("12345678")), QStringLiteral("12345678Z"));
    QCOMPARE(shell::LetraNIF(QStringLiteral("X1234567")), QStringLiteral("X1234567L"));
    // An empty field is as silent as a completed number.
    QCOMPARE(shell::LetraNIF(QString()), QString());
    QCOMPARE(cajas.calls().size(), 0);

    // A company code leaves the field as it is and shows the verdict.
    QCOMPARE(shell::LetraNIF(QStringLiteral("A58818501")), QString());
    QCOMPARE(cajas.calls().size(), 1);
    QCOMPARE(cajas.lastPrompt(), QStringLiteral("El CIF es correcto"));

    QCOMPARE(shell::LetraNIF(QStringLiteral("A58818502")), QString());
    QCOMPARE(cajas.calls().size(), 2);
    QCOMPARE(cajas.lastPrompt(), QStringLiteral("El CIF no es correcto"));

    // Too short for a verdict: nothing is shown.
    QCOMPARE(shell::LetraNIF(QStringLiteral("B1234567")), QString());
    // Four characters remain once the dash is removed, so the check button keeps quiet just as
    // LetraNIF does; the count stays at 2.
    shell::ValidaCIF(QStringLiteral("A-588"));
    QCOMPARE(cajas.calls().size(), 2);

    // A malformed number is refused instead of being turned into another one.
    QCOMPARE(shell::LetraNIF(QStringLiteral("1234A678")), QString());
    QCOMPARE(cajas.calls().size(), 3);
    QCOMPARE(cajas.lastPrompt(), QStringLiteral("El NIF no es correcto"));

    // Small letters and dashes are accepted by the check button too.
    shell::ValidaCIF(QStringLiteral("q-2826000-h"));
    QCOMPARE(cajas.calls().size(), 4);
    QCOMPARE(cajas.lastPrompt(), QStringLiteral("El CIF es correcto"));
}

// The first digit covers entity and office, the second the account. Each ten-digit group is
// weighted 1, 2, 4, 8, 5, 10, 9, 7, 3, 6 and the sum taken modulo 11 from 11. 0021000418 gives 95,
// remainder 7, digit 4; 0200051332 gives 105, remainder 6, digit 5.
void TestIdentificadores::digitosControlCCC_data()
{
    QTest::addColumn<int>("entidad");
    QTest::addColumn<int>("oficina");
    // Ten digits do not fit in a 32-bit int; a double holds every whole number of that size
    // exactly.
    QTest::addColumn<double>("cuenta");
    QTest::addColumn<QString>("digitos");

    // 2100 0418 45 0200051332: the office typed as 418 is padded to 0418.
    QTest::newRow("published") << 2100 << 418 << 200051332.0 << "45";
    // The first group adds up to 154, a multiple of 11. The result would be 11, which is written
    // as 0.
    QTest::newRow("0049 1500") << 49 << 1500 << 1234567892.0 << "05";
    QTest::newRow("0081 0000") << 81 << 0 << 0.0 << "50";
    QTest::newRow("2085 2066") << 2085 << 2066 << 3456789011.0 << "62";
    QTest::newRow("all zeros") << 0 << 0 << 0.0 << "00";
    // The largest values accepted; one more in any of the three fields needs another digit and is
    // refused.
    QTest::newRow("all nines") << 9999 << 9999 << 9999999999.0 << "50";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("negative entity") << -1 << 418 << 1.0 << "";
    QTest::newRow("five-digit entity") << 21000 << 418 << 1.0 << "";
    QTest::newRow("negative office") << 2100 << -418 << 1.0 << "";
    QTest::newRow("five-digit office") << 2100 << 10000 << 1.0 << "";
    QTest::newRow("eleven-digit account") << 2100 << 418 << 10000000000.0 << "";
    QTest::newRow("negative account") << 2100 << 418 << -1.0 << "";
    // A double can hold values that are no account number at all: fractions, NaN and infinity must
    // give an empty text, not a rounded account.
    QTest::newRow("fractional account") << 2100 << 418 << 1.5 << "";
    QTest::newRow("NaN account") << 2100 << 418 << nan << "";
    QTest::newRow("infinite account") << 2100 << 418 << HUGE_VAL << "";
}

void TestIdentificadores::digitosControlCCC()
{
    QFETCH(int, entidad);
    QFETCH(int, oficina);
    QFETCH(double, cuenta);
    QFETCH(QString, digitos);
    QCOMPARE(shell::DigitosControlCCC(entidad, oficina, cuenta), digitos);
}

// The answer is the country plus its two check digits, or an empty text when the input cannot be
// an account. The digits typed in third and fourth place do not influence it.
void TestIdentificadores::digitosControlIBAN_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("resultado");

    // Twenty digits without a country are taken as a Spanish account, hence the ES in the answer.
    QTest::newRow("bare account") << "21000418450200051332" << "ES91";
    QTest::newRow("ES00") << "ES0021000418450200051332" << "ES91";
    QTest::newRow("published IBAN") << "ES9121000418450200051332" << "ES91";
    QTest::newRow("other digits typed") << "ES1721000418450200051332" << "ES91";
    QTest::newRow("printed form") << "ES91 2100 0418 4502 0005 1332" << "ES91";
    QTest::newRow("second account") << "00491500051234567892" << "ES60";
    // Letters are allowed in foreign accounts, whereas a Spanish one must be twenty digits.
    QTest::newRow("GB letters in account") << "GB00WEST12345698765432" << "GB82";
    QTest::newRow("DE") << "DE00370400440532013000" << "DE89";
    QTest::newRow("NL") << "NL00ABNA0417164300" << "NL91";
    QTest::newRow("FR letter near the end") << "FR0020041010050500013M02606" << "FR14";

    QTest::newRow("empty") << "" << "";
    QTest::newRow("one character") << "E" << "";
    QTest::newRow("country only") << "ES" << "";
    QTest::newRow("country and digits only") << "ES91" << "";
    QTest::newRow("lower-case country") << "es9121000418450200051332" << "";
    QTest::newRow("digit and letter") << "1S9121000418450200051332" << "";
    // One digit less or more than twenty is refused, since a country-less text has to be a whole
    // Spanish account.
    QTest::newRow("19-digit account") << "2100041845020005133" << "";
    QTest::newRow("21-digit account") << "210004184502000513321" << "";
    QTest::newRow("short Spanish IBAN") << "ES0021000418" << "";
    QTest::newRow("letter in Spanish account") << "ES00210004184502000513O2" << "";
    QTest::newRow("lower case in account") << "GB00west12345698765432" << "";
    // Blanks are dropped, as in the printed form above, but a dash is not.
    QTest::newRow("dash in account") << "GB00WEST-12345698765432" << "";
    // The part after the check digits may have 30 characters at most; 31 is the first length
    // refused.
    QTest::newRow("account over 30") << "GB00" + QString(31, QLatin1Char('1')) << "";
}

void TestIdentificadores::digitosControlIBAN()
{
    QFETCH(QString, texto);
    QFETCH(QString, resultado);
    QCOMPARE(shell::DigitosControlIBAN(texto), resultado);
}

// Letters count from A as 10, and ES00 is put behind the tax code as 142800. B12345678 becomes
// 1112345678142800, which leaves 1 modulo 97, and 98 minus 1 gives 97. The business code takes no
// part.
void TestIdentificadores::digitosControlAcreedor_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("digitos");

    // ES97000B12345678: "ES" + 97 + business code 000 + tax code.
    QTest::newRow("B12345678") << "B12345678" << "97";
    QTest::newRow("A58818501") << "A58818501" << "30";
    QTest::newRow("Q2826000H") << "Q2826000H" << "37";
    QTest::newRow("DNI") << "12345678Z" << "58";
    QTest::newRow("lower case counts as capitals") << "b12345678" << "97";
    QTest::newRow("separators skipped") << "B-12.345.678" << "97";
    QTest::newRow("empty") << "" << "";
    // Nothing is left after removing the separators, so there are no digits to give.
    QTest::newRow("only separators") << "-()/" << "";
}

void TestIdentificadores::digitosControlAcreedor()
{
    QFETCH(QString, codigo);
    QFETCH(QString, digitos);
    QCOMPARE(shell::DigitosControlAcreedor(codigo), digitos);
}

// Runs in three steps: collect the questions with our answers, send them all to one python
// process, then compare. Starting python once keeps the 14600 questions affordable.
void TestIdentificadores::comparacionConStdnum()
{
    const QString python = pythonConStdnum();
    if (python.isEmpty())
        QSKIP("python3-stdnum is not installed");
    const QString script =
        QStringLiteral(APP_SOURCE_DIR "/tests/shell/stdnum_identificadores.py");
    QVERIFY(QFile::exists(script));

    // A fixed seed gives the same sample on every run, so a difference can be reproduced. Adding
    // or moving a draw changes all the codes after it.
    QRandomGenerator rng(20261217);
    QList<Pregunta> preguntas;
    const auto pregunta = [&](const QString& tipo, const QString& valor, const QString& nuestra) {
        preguntas.append({tipo, valor, nuestra});
    };
    const auto veredicto = [](const QString& codigo) {
        return shell::CompruebaCIF(codigo) == VeredictoCIF::Correcto ? QStringLiteral("1")
                                                                      : QStringLiteral("0");
    };

    // Tax codes: random bodies of every kind, each with every possible last character, so
    // that both sides meet right and wrong controls without the test computing any; then
    // the same codes typed badly.
    const QString cabezas = QStringLiteral("0123456789XYZKLMABCDEFGHJNPQRSUVWITOÑ");
    const QString finales = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 250 bodies with 36 endings and 6 damaged forms each make 10500 questions.
    for (int i = 0; i < 250; ++i) {
        const QChar cabeza = cabezas[rng.bounded(int(cabezas.size()))];
        const QString cuerpo = QString(cabeza) + digitosAleatorios(rng, 7);
        for (const QChar fin : finales) {
            const QString codigo = cuerpo + fin;
            pregunta(QStringLiteral("nif"), codigo, veredicto(codigo));
        }
        const QString codigo = cuerpo + finales[rng.bounded(int(finales.size()))];
        // In order: lower case, separators put in, cut to 0 to 8 characters, one digit too many, a
        // letter among the digits, and an ending outside A to Z.
        const QStringList malos = {
            codigo.toLower(),
            codigo.left(4) + QLatin1Char(' ') + codigo.mid(4, 3) + QLatin1Char('-') + codigo.mid(7),
            codigo.left(rng.bounded(9)),
            codigo + QString::number(rng.bounded(10)),
            codigo.left(3) + QLatin1Char(char('A' + rng.bounded(26))) + codigo.mid(4),
            codigo.left(8) + QStringLiteral("Ñ"),
        };
        for (const QString& malo : malos)
            pregunta(QStringLiteral("nif"), malo, veredicto(malo));
    }

    // Control letters given by the "NIF" button.
    for (int i = 0; i < 300; ++i) {
        const QString numero = digitosAleatorios(rng, 1 + rng.bounded(8));
        // Our routine gets the short number and stdnum the padded one, so the padding is checked
        // as well.
        const QString ocho = numero.rightJustified(8, QLatin1Char('0'));
        const QString nuestra = shell::CompletaNIF(numero).nif;
        // Just the letter is compared: 123 gives 00000123P and leaves P. If the number came back
        // changed, the whole text is kept and shows up as a difference.
        pregunta(QStringLiteral("dni"), ocho, nuestra.startsWith(ocho) ? nuestra.mid(8) : nuestra);
        const QString nie = QString(QLatin1Char("XYZ"[rng.bounded(3)])) + digitosAleatorios(rng, 7);
        const QString nieCompleto = shell::CompletaNIF(nie).nif;
        pregunta(QStringLiteral("nie"), nie,
                 nieCompleto.startsWith(nie) ? nieCompleto.mid(8) : nieCompleto);
    }

    // Bank accounts and IBANs.
    const QStringList paises = {QStringLiteral("DE"), QStringLiteral("FR"), QStringLiteral("GB"),
                                QStringLiteral("IT"), QStringLiteral("NL"), QStringLiteral("PT"),
                                QStringLiteral("AD"), QStringLiteral("MT")};
    for (int i = 0; i < 400; ++i) {
        // Four digits of entity, four of office, two of control and ten of account. The random
        // control digits at positions 8 and 9 are passed over when calling our routine.
        const QString ccc = digitosAleatorios(rng, 20);
        pregunta(QStringLiteral("ccc"), ccc,
                 shell::DigitosControlCCC(ccc.left(4).toInt(), ccc.mid(4, 4).toInt(),
                                          ccc.mid(10).toDouble()));

        const QString tecleado = QStringLiteral("ES") + digitosAleatorios(rng, 2) + ccc;
        const QString deCuenta = shell::DigitosControlIBAN(ccc);
        pregunta(QStringLiteral("iban"), QStringLiteral("ES00") + ccc, deCuenta.mid(2));
        // Random check digits in the typed IBAN must not change the answer obtained from the bare
        // account.
        QCOMPARE(shell::DigitosControlIBAN(tecleado), deCuenta);

        const QString pais = paises[rng.bounded(int(paises.size()))];
        // The account has 8 to 30 characters, within the accepted length, so a refusal by our
        // routine is a difference worth seeing.
        const QString extranjera = pais + QStringLiteral("00")
                                   + alfanumericosAleatorios(rng, 8 + rng.bounded(23));
        const QString nuestra = shell::DigitosControlIBAN(extranjera);
        pregunta(QStringLiteral("iban"), extranjera,
                 nuestra.startsWith(pais) ? nuestra.mid(2) : QStringLiteral("(none)"));
    }
    // Whole Spanish IBANs with every pair of check digits, and malformed ones.
    const auto ibanValido = [](const QString& iban) {
        // The typed check digits do not affect the result, so at most one of the hundred pairs
        // tried for an account can answer 1.
        const QString cd = shell::DigitosControlIBAN(iban);
        return !cd.isEmpty() && cd == iban.left(4) ? QStringLiteral("1") : QStringLiteral("0");
    };
    for (int i = 0; i < 20; ++i) {
        QString ccc = digitosAleatorios(rng, 20);
        // Of every four accounts one stays whole, one loses a digit, one gains a digit and one has
        // a digit changed for a letter.
        if (i % 4 == 1)
            ccc.chop(1);
        else if (i % 4 == 2)
            ccc.append(QLatin1Char('7'));
        else if (i % 4 == 3)
            ccc[rng.bounded(20)] = QLatin1Char(char('A' + rng.bounded(26)));
        for (int cd = 0; cd < 100; ++cd) {
            const QString iban =
                QStringLiteral("ES%1").arg(cd, 2, 10, QLatin1Char('0')) + ccc;
            pregunta(QStringLiteral("ibanok"), iban, ibanValido(iban));
        }
    }

    // Creditor identifiers: tax codes of every shape, some typed in lower case.
    for (int i = 0; i < 300; ++i) {
        QString codigo = alfanumericosAleatorios(rng, 1 + rng.bounded(12));
        if (i % 3 == 0)
            codigo = codigo.toLower();
        pregunta(QStringLiteral("acreedor"), codigo, shell::DigitosControlAcreedor(codigo));
    }

    // One question per line, kind and value separated by a tab, in UTF-8 because some codes
    // contain Ñ.
    QByteArray entrada;
    for (const Pregunta& p : preguntas)
        entrada += (p.tipo + QLatin1Char('\t') + p.valor + QLatin1Char('\n')).toUtf8();

    QProcess proceso;
    proceso.start(python, {script});
    QVERIFY2(proceso.waitForStarted(20000), qPrintable(proceso.errorString()));
    proceso.write(entrada);
    // Closing the channel marks the end of the input; a script that reads to the end would
    // otherwise wait until the time limit.
    proceso.closeWriteChannel();
    QVERIFY(proceso.waitForFinished(120000));
    QVERIFY2(proceso.exitStatus() == QProcess::NormalExit && proceso.exitCode() == 0,
             proceso.readAllStandardError().constData());

    // Skipping empty parts drops the piece after the last line break, which would make the count
    // one too high.
    const QStringList lineas =
        QString::fromUtf8(proceso.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                 Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), preguntas.size());

    int cifConControlDeOtraClase = 0;
    int validos = 0;
    QStringList diferencias;
    for (qsizetype i = 0; i < preguntas.size(); ++i) {
        const Pregunta& p = preguntas[i];
        const QStringList campos = lineas[i].split(QLatin1Char('\t'));
        QCOMPARE(campos.size(), 3);
        // Answers are matched by position, so the echoed value proves that both lists are still in
        // step.
        QCOMPARE(campos[1], p.valor);
        const QString suya = campos[2];
        if (p.tipo == QLatin1String("nif") && suya == QLatin1String("1")) {
            ++validos;
            // stdnum takes a digit or a letter after every entity letter; the entities that
            // carry only one kind refuse the other.
            const QString codigo = p.valor.toUpper().remove(QLatin1Char(' '))
                                       .remove(QLatin1Char('-'));
            const QChar entidad = codigo[0];
            const bool finDigito = codigo.back().isDigit();
            // A5881850A is such a case: the letter has the right value, stdnum accepts it, and
            // ours must answer 0 because A takes a digit.
            if ((QStringLiteral("NPQRSW").contains(entidad) && finDigito)
                || (QStringLiteral("ABEH").contains(entidad) && !finDigito)) {
                ++cifConControlDeOtraClase;
                if (p.nuestra != QLatin1String("0"))
                    diferencias << p.tipo + QLatin1Char(' ') + p.valor + QStringLiteral(": ours ")
                                       + p.nuestra + QStringLiteral(", expected 0");
                // The plain comparison below would report this intended difference as an error.
                continue;
            }
        }
        if (suya != p.nuestra)
            diferencias << p.tipo + QLatin1Char(' ') + p.valor + QStringLiteral(": ours ")
                               + p.nuestra + QStringLiteral(", stdnum ") + suya;
    }
    // Differences are gathered instead of stopping at the first, and the first twenty are shown.
    QVERIFY2(diferencias.isEmpty(), qPrintable(diferencias.mid(0, 20).join(QLatin1Char('\n'))));
    // The sample must have met valid codes and the entity rule, or it proves little.
    QVERIFY(validos > 200);
    // Without enough of these cases the branch for the entity rule could pass untested.
    QVERIFY(cifConControlDeOtraClase > 10);
}

// The class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestIdentificadores)
#include "test_identificadores.moc"

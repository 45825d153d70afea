/*
 * Builds test data for a report that compares audited documents of an origin company database with
 * a destination one, and computes the report's expected result from those databases. companySchema
 * rewrites column types of company.sql so that both databases can be given different types.
 * Generator appends SQL inserts to its origin and destination texts, drawing every choice from a
 * generator seeded once, so a seed reproduces the data. Oracle::report reads the origin's audit
 * rows and looks each document up in both databases. Both rely on documentKinds for table names,
 * the number width and the query texts.
 */
#include "runworld.h"

#include "firebirdserver.h"
#include "platform/datasets.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

// Each entry gives the audit type (TIDO_COD), the table, its column prefix, the value column, the
// lines table (nullptr when the value sits in the document row), the number width, and query
// texts. Oracle appends an id to the first query, and a quoted prefix and number after the other
// two.
const std::vector<DocumentKind> documentKinds = {
    {11, "ENTRADAS", "ENTR", "ENDE_TOTAL", "ENTRADAS_DETALLE", 6,
     "select SUM(ENDE_TOTAL) from entradas_detalle where entr_id = ",
     "SELECT SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE ED, ENTRADAS E WHERE E.ENTR_ID = ED.ENTR_ID AND PREF_PRE = ",
     " AND ENTR_NUMERO = "},
    {13, "TRASFERENCIAS", "TRAN", "TRAS_TOTAL", "TRASFERENCIAS_DETALLE", 6,
     "select SUM(TRAS_TOTAL) from trasferencias_detalle where tran_id = ",
     "SELECT SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE TD, TRASFERENCIAS T WHERE T.TRAN_ID = TD.TRAN_ID AND PREF_PRE = ",
     " AND TRAN_NUMERO = "},
    {21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL", nullptr, 6, "select FACO_TOTAL from FACTURAS_COMPRA where FACO_ID = ",
     "SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = ", " AND FACO_NUMERO = "},
    {31, "FACTURAS", "FACT", "FACT_TOTAL", nullptr, 8, "select FACT_TOTAL from FACTURAS where FACT_ID = ",
     "SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = ", " AND FACT_NUMERO = "},
    {41, "NOTAS_DEBITO_CLIENTES", "NDCL", "NDCL_MONTO", nullptr, 6,
     "select NDCL_MONTO from NOTAS_DEBITO_CLIENTES where NDCL_ID = ",
     "SELECT NDCL_MONTO from NOTAS_DEBITO_CLIENTES WHERE PREF_PRE = ", " AND NDCL_NUMERO = "},
    {42, "NOTAS_CREDITO_CLIENTES", "NCCL", "NCCL_MONTO", nullptr, 6,
     "select NCCL_MONTO from NOTAS_CREDITO_CLIENTES where NCCL_ID = ",
     "SELECT NCCL_MONTO from NOTAS_CREDITO_CLIENTES WHERE PREF_PRE = ", " AND NCCL_NUMERO = "},
    {51, "NOTAS_DEBITO_PROVEEDOR", "NDPR", "NDPR_MONTO", nullptr, 6,
     "select NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR where NDPR_ID = ",
     "SELECT NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR WHERE PREF_PRE = ", " AND NDPR_NUMERO = "},
    {52, "NOTAS_CREDITO_PROVEEDOR", "NCPR", "NCPR_MONTO", nullptr, 6,
     "select NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR where NCPR_ID = ",
     "SELECT NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR WHERE PREF_PRE = ", " AND NCPR_NUMERO = "},
    {61, "RECIBOS_CAJA", "RECA", "RECA_MONTO", nullptr, 6, "select RECA_MONTO from RECIBOS_CAJA where RECA_ID = ",
     "SELECT RECA_MONTO FROM RECIBOS_CAJA WHERE PREF_PRE = ", " AND RECA_NUMERO = "},
    {62, "EGRESOS", "EGRE", "EGRE_MONTO", nullptr, 6, "select EGRE_MONTO from EGRESOS where EGRE_ID = ",
     "SELECT EGRE_MONTO from EGRESOS WHERE PREF_PRE = ", " AND EGRE_NUMERO = "},
};

namespace {

// An empty Text becomes the keyword NULL; otherwise quotes are doubled, so A'B becomes 'A''B'.
// Bytes go through Latin-1 and so reach the SQL unchanged.
QString literal(const Text& v)
{
    if (!v) return QStringLiteral("NULL");
    QByteArray q = *v;
    q.replace('\'', "''");
    return QString::fromLatin1("'" + q + "'");
}

QByteArray quoted(QByteArray text)
{
    text.replace('\'', "''");
    return "'" + text + "'";
}

// Matches by prefix, so a type with a suffix still counts; columns of these types must get digits
// only.
bool isWhole(const char* type)
{
    const QByteArray t(type);
    return t.startsWith("SMALLINT") || t.startsWith("INTEGER") || t.startsWith("BIGINT");
}

// An empty type means that the schema's own type stays, as in companySchema.
const char* either(const char* a, const char* b) { return *a ? a : b; }

} // namespace

// The pattern takes a two-space-indented column line: name, blanks, then a type with an optional
// (n) or (n,m). Only the type text (capture 4) is replaced, so the rest of the line stays.
// Example: "  FACT_NUMERO VARCHAR(8) NOT NULL" with c.number "INTEGER" becomes "  FACT_NUMERO
// INTEGER NOT NULL". ENCO_NUMERO is tested before the general _NUMERO case, so voucher numbers
// keep their own type.
QString companySchema(const CompanyColumns& c)
{
    QFile file(schemaFilePath(QStringLiteral("company.sql")));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read company.sql");
    const QString sql = QString::fromLatin1(file.readAll());
    static const QRegularExpression column(QStringLiteral("^(  )([A-Z_]+)( +)([A-Z]+(?:\\(\\d+(?:,\\d+)?\\))?)"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression id(QStringLiteral("^(ENTR|TRAN|FACO|FACT|NDCL|NCCL|NDPR|NCPR|RECA|EGRE)_ID$"));
    static const QRegularExpression value(QStringLiteral("^([A-Z]{4}_TOTAL|[A-Z]{4}_MONTO|CODE_DEBITO|CODE_CREDITO)$"));
    QString out;
    qsizetype from = 0;
    for (auto it = column.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        const char* type = "";
        if (name == "PREF_PRE") type = c.prefix;
        else if (name == "TICO_COD") type = c.voucherType;
        else if (name == "PRCO_PREF") type = c.voucherPrefix;
        else if (name == "ENCO_NUMERO") type = c.voucherNumber;
        else if (name.endsWith("_NUMERO")) type = c.number;
        else if (name == "ENCO_CONSEC" || id.match(name).hasMatch()) type = c.id;
        else if (value.match(name).hasMatch()) type = c.value;
        if (!*type) continue;
        out += sql.mid(from, m.capturedStart(4) - from) + QString::fromLatin1(type);
        from = m.capturedEnd(4);
    }
    return out + sql.mid(from);
}

// A column counts as integer when either database makes it one, so the generated values must fit
// both. The value type is the origin's unless that is empty.
Generator::Generator(quint32 seed, const CompanyColumns& o, const CompanyColumns& d, bool failing)
    : numericNumber_(isWhole(o.number) || isWhole(d.number)),
      numericPrefix_(isWhole(o.prefix) || isWhole(d.prefix)),
      numericVoucherType_(isWhole(o.voucherType) || isWhole(d.voucherType)),
      numericVoucherPrefix_(isWhole(o.voucherPrefix) || isWhole(d.voucherPrefix)),
      numericVoucherNumber_(isWhole(o.voucherNumber) || isWhole(d.voucherNumber)),
      failing_(failing),
      value_(either(o.value, d.value)),
      rng_(seed)
{
    // A text column in UTF8 takes only UTF-8 bytes from a connection in NONE.
    bool utf8 = false;
    for (const CompanyColumns* c : {&o, &d}) {
        for (const char* t : {c->number, c->prefix, c->voucherType, c->voucherPrefix, c->voucherNumber})
            utf8 = utf8 || QByteArray(t).contains("UTF8");
    }
    enye_ = utf8 ? "\xc3\x91" : "\xd1";
    enyeLower_ = utf8 ? "\xc3\xb1" : "\xf1";
    // The lists hold repeated entries, a quote, an empty prefix and case variants, so that keys
    // repeat and quoting and comparison rules are exercised.
    prefixes_ = numericPrefix_ ? QList<QByteArray>{"12", "7", "034", "12"}
                               : QList<QByteArray>{"AB", "AB", "A'B", enye_ + "O", "", "ABCD", "X", "ab", enyeLower_ + "o"};
}

// Origin documents take ids 1 to documents; keys keeps each one's prefix and number by id (index 0
// is unused) for the audit codes below.
void Generator::document(const DocumentKind& k, int documents, int auditRows)
{
    std::vector<std::pair<Text, Text>> keys(size_t(documents) + 1);
    std::vector<QString> dest;
    for (int d = 1; d <= documents; ++d) {
        const Text prefix = !numericPrefix_ && chance(5) ? Text() : Text(pick(prefixes_));
        const Text num = !numericNumber_ && chance(3) ? Text() : Text(numberText(k.width));
        keys[size_t(d)] = {prefix, num};
        origin += documentInsert(k, d, prefix, num, true);
        // The destination: the same key (its prefix maybe with a trailing
        // blank or in the other case), sometimes twice, sometimes not at all.
        const int copies = chance(25) ? 0 : chance(20) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            Text p = prefix;
            if (p && p->size() < 4 && chance(15)) *p += ' ';
            if (p && chance(15)) *p = swapCase(*p);
            dest.push_back(documentInsert(k, 0, p, num, false));
        }
    }
    for (int d = 0; d < 15; ++d)   // documents the origin does not hold
        dest.push_back(documentInsert(k, 0, pick(prefixes_), numberText(k.width), false));
    // Destination inserts still hold "%1" here; the ids are given after the shuffle, from a random
    // start of 1000 to 1999, so they neither follow storage order nor match origin ids.
    std::shuffle(dest.begin(), dest.end(), rng_);   // storage order apart from id order
    int destId = 1000 + int(rng_.bounded(1000));
    for (QString& s : dest) destination += s.arg(destId++);

    for (int a = 0; a < auditRows; ++a) {
        // d runs from 1 to documents + 20.
        const int d = int(rng_.bounded(documents + 20)) + 1;   // past `documents`: no origin document
        Text code;
        if (d <= documents && !chance(15)) {
            const auto& [p, n] = keys[size_t(d)];
            // A NULL part counts as empty. Example: prefix "AB" and number "000012" give
            // "AB000012", which Oracle::report splits back by the width 6.
            code = p.value_or("") + n.value_or("");
        } else if (chance(15)) {   // a prefix longer than the prefix column
            code = (numericPrefix_ ? "99999" : "ABCDE") + numberText(k.width);
        } else if (numericNumber_ || numericPrefix_) {
            code = pick(prefixes_) + numberText(k.width);
        } else if (!chance(20)) {
            // A length of 0 to 12; when none of these cases is taken, the code stays NULL.
            code = junk(int(rng_.bounded(13)));
        }
        audit(k.type, chance(2) ? Text() : Text(QByteArray::number(d)), code);
    }
    // keys[1] exists only when documents is at least 1.
    const auto& [p, n] = keys[1];
    idsOutOfRange(k.type, p.value_or("") + n.value_or(""));
    if (failing_)   // a number that an integer column cannot take, for a document the origin holds
        auditInRange(k.type, QByteArray::number(documents), p.value_or("") + "AB1234");
}

// Vouchers are headers with ids 1 to count, each with 0 to 2 detail rows; their audit rows have
// type 1, which Oracle::report handles through Oracle::voucher.
void Generator::vouchers(int count, int auditRows)
{
    const QList<QByteArray> types = numericVoucherType_ ? QList<QByteArray>{"1", "5", "12", "5"}
                                                        : QList<QByteArray>{"CE", "C'E", "NC", "", "CE ", "ce"};
    const QList<QByteArray> prefs = numericVoucherPrefix_ ? QList<QByteArray>{"1", "22", "7"}
                                                          : QList<QByteArray>{"P1", "P1 ", enye_, "", "A'", "p1", enyeLower_};
    std::vector<QString> dest;
    const QString header = "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
                           "VALUES (%1, %2, %3, %4);";
    for (int v = 1; v <= count; ++v) {
        const Text t = !numericVoucherType_ && chance(5) ? Text() : Text(pick(types));
        const Text p = !numericVoucherPrefix_ && chance(5) ? Text() : Text(pick(prefs));
        // With failing set, the last voucher's number holds letters.
        const Text n = failing_ && v == count ? Text("AB12")
            : !numericVoucherNumber_ && chance(5) ? Text() : Text(numberText(6));
        origin += header.arg(v).arg(literal(t), literal(p), literal(n)) + details(QString::number(v));
        const int copies = chance(25) ? 0 : chance(20) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            // A NULL origin column looks for '': the destination holds that.
            Text dt = t.value_or(QByteArray()), dp = p.value_or(QByteArray());
            if (chance(15)) *dt += ' ';
            if (chance(15)) *dp = swapCase(*dp);
            // The break comes before push_back, so the failing voucher has no destination copy.
            if (failing_ && v == count) break;   // not to be stored in an integer column
            // header.arg("%1", ...) puts "%1" back as the id and details("%1") does the same, so
            // one later arg() numbers header and details together.
            dest.push_back(header.arg("%1", literal(dt), literal(dp), literal(n)) + details("%1"));
        }
    }
    std::shuffle(dest.begin(), dest.end(), rng_);
    int destId = 5000 + int(rng_.bounded(1000));
    for (QString& s : dest) destination += s.arg(destId++);
    // Oracle::voucher reads a NULL destination id as 0, so these details are what it sums then.
    destination += details("0");   // what a NULL destination id would read
    for (int a = 0; a < auditRows; ++a) {
        const int v = int(rng_.bounded(count + 10)) + 1;
        // Codes are "CE" plus a voucher id, ids past count included, and the id itself is
        // sometimes NULL, which the report skips.
        audit(1, chance(2) ? Text() : Text(QByteArray::number(v)), "CE" + QByteArray::number(v));
    }
    idsOutOfRange(1, "CE1");
    if (failing_) auditInRange(1, QByteArray::number(count), "CE" + QByteArray::number(count));
}

void Generator::audit(int type, const Text& iddoc, const Text& code)
{
    // Dates around the range, its ends included; operations I, U and D.
    static const int offsets[] = {-2, -1, 0, 0, 1, 5, 17, 29, 30, 30, 31, 32};
    const QDate date = QDate(2026, 12, 1).addDays(offsets[rng_.bounded(int(std::size(offsets)))]);
    const char* oper = chance(10) ? "D" : chance(50) ? "I" : "U";
    origin += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                             "AUDI_OPER, AUDI_COD) VALUES (%1, '%2', '%3', %4, %5, '%6', %7);")
                  .arg(auditId++)
                  .arg(date.toString(Qt::ISODate), QTime(int(rng_.bounded(24)), int(rng_.bounded(60))).toString())
                  .arg(type)
                  .arg(iddoc ? QString::fromLatin1(*iddoc) : "NULL", oper, literal(code));
}

// An update audited in the range.
void Generator::auditInRange(int type, const QByteArray& iddoc, const Text& code)
{
    origin += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                             "AUDI_OPER, AUDI_COD) VALUES (%1, '2026-12-15', '09:00', %2, %3, 'U', %4);")
                  .arg(auditId++).arg(type).arg(QString::fromLatin1(iddoc), literal(code));
}

// Audit ids that a SMALLINT id column cannot hold.
void Generator::idsOutOfRange(int type, const Text& code)
{
    // 32767 is the largest SMALLINT, 32768 and 40000 are past it, -40000 is below it, and
    // 2147483647 is the largest INTEGER.
    for (const char* id : {"32767", "32768", "40000", "-40000", "2147483647"}) auditInRange(type, id, code);
}

// Few distinct numbers, so that keys repeat; some short (where the number
// column is text), some with a trailing blank.
QByteArray Generator::numberText(int width)
{
    // bounded(1, 60) gives 1 to 59, padded: 7 with width 6 gives "000007".
    QByteArray n = QByteArray::number(rng_.bounded(1, 60)).rightJustified(width, '0');
    // Only where the number column is text; "000007" becomes "007".
    if (!numericNumber_ && chance(5)) n = n.right(3);
    // The blank takes the place of the first digit, so "000007" becomes "00007 " and keeps the
    // width.
    if (chance(5)) n = n.right(width - 1) + ' ';
    return n;
}

QByteArray Generator::junk(int length)
{
    // Latin-1 letters only where a code split by bytes cannot cut a character.
    QList<QByteArray> chars{"A", "B", "0", "1", "2", "3", " ", "'", "-"};
    // Only one-byte forms are added, so the junk stays Latin-1 bytes.
    if (enye_.size() == 1) chars << enye_ << enyeLower_;
    QByteArray s;
    for (int i = 0; i < length; ++i) s += pick(chars);
    return s;
}

// Letters a-z and A-Z and the letter Ñ in the other case.
QByteArray Generator::swapCase(QByteArray s)
{
    // The placeholder byte holds one form while the other is replaced, so neither is swapped
    // twice.
    s.replace(enye_, "\x01").replace(enyeLower_, enye_).replace("\x01", enyeLower_);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        else if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return s;
}

QString Generator::amount()
{
    // The range of n is -200000 to 1799999 and that of fraction 0 to 9999; both are drawn before
    // the type is looked at.
    if (chance(5)) return QStringLiteral("NULL");
    const int n = int(rng_.bounded(2000000)) - 200000;
    const int fraction = int(rng_.bounded(10000));
    // From -3000 to 2999, within SMALLINT.
    if (value_ == "SMALLINT") return QString::number(int(rng_.bounded(6000)) - 3000);
    if (value_ == "INTEGER") return QString::number(n);
    // Example: n 2 and fraction 5 give 2000011.
    if (value_ == "BIGINT") return QString::number(qint64(n) * 1000003LL + fraction);
    // Example: n -12 and fraction 1234 give "-12.34"; 1799999.99 still fits nine digits.
    if (value_ == "NUMERIC(9,2)") return QStringLiteral("%1.%2").arg(n).arg(fraction % 100, 2, 10, QLatin1Char('0'));
    if (value_ == "NUMERIC(18,4)") return QStringLiteral("%1.%2").arg(qint64(n) * 997).arg(fraction, 4, 10, QLatin1Char('0'));
    if (value_ == "DOUBLE PRECISION" || value_ == "FLOAT")
        return chance(20) ? QStringLiteral("0.1") : QStringLiteral("%1.%2").arg(n / 10).arg(fraction % 1000);
    // The default for other types.
    return QString::number(n) + ".25";
}

QString Generator::details(const QString& voucher)
{
    QString s;
    // Zero to two detail rows.
    for (int i = int(rng_.bounded(3)); i > 0; --i)
        s += QStringLiteral("INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) VALUES (%1, %2, %3);")
                 .arg(voucher, amount(), amount());
    return s;
}

// An insert of a document (with its lines for 11 and 13); a zero id leaves
// "%1" in its place.
QString Generator::documentInsert(const DocumentKind& k, int id, const Text& prefix, const Text& number, bool isOrigin)
{
    const QString idText = id ? QString::number(id) : QStringLiteral("%1");
    const QString code = k.code;
    if (!k.lines)
        return QStringLiteral("INSERT INTO %1 (%2_ID, PREF_PRE, %2_NUMERO, %3) VALUES (%4, %5, %6, %7);")
            .arg(k.table, code, k.value, idText, literal(prefix), literal(number), amount());
    QString s = QStringLiteral("INSERT INTO %1 (%2_ID, PREF_PRE, %2_NUMERO) VALUES (%3, %4, %5);")
                    .arg(k.table, code, idText, literal(prefix), literal(number));
    // Origin documents get 0 to 2 lines and destination ones 0 to 3, so sums differ, and a
    // document with no lines has no sum.
    for (int i = int(rng_.bounded(isOrigin ? 3 : 4)); i > 0; --i)
        s += QStringLiteral("INSERT INTO %1 (%2_ID, %3) VALUES (%4, %5);").arg(k.lines, code, k.value, idText, amount());
    return s;
}

namespace {

QByteArray text(const Value& v) { return Field::textOf(v); }
fb::ResultSet fetch(SqlConnection& c, const QByteArray& sql) { return fb::fetchAll(c.statementTransaction(), sql); }
const QByteArray noEncontrado = "No encontrado";

} // namespace

OracleReport Oracle::report(int type, QDate first, QDate last)
{
    OracleReport r;
    try {
        const fb::ResultSet audit =
            fetch(origin_, "SELECT * FROM AUDITORIA WHERE TIDO_COD = " + QByteArray::number(type)
                               + " AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA >= '"
                               + first.toString(Qt::ISODate).toLatin1() + "' AND AUDI_FECHA <= '"
                               + last.toString(Qt::ISODate).toLatin1() + "' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA");
        // qFatal ends the program, so the lambda needs no return after the loop.
        auto column = [&](const char* name) {
            for (int i = 0; i < audit.columns.size(); ++i) {
                if (audit.columns[i].name == name) return size_t(i);
            }
            qFatal("no column %s", name);
        };
        const size_t idColumn = column("AUDI_IDDOC"), codeColumn = column("AUDI_COD"), dateColumn = column("AUDI_FECHA");
        const auto kind = std::find_if(documentKinds.begin(), documentKinds.end(),
                                       [&](const DocumentKind& k) { return k.type == type; });
        for (const Row& row : audit.rows) {
            if (row[idColumn].isNull()) continue;
            const QByteArray id = text(row[idColumn]), code = text(row[codeColumn]), date = text(row[dateColumn]);
            QList<QByteArray> line;
            if (type == 1) {
                line = voucher(id, code, date);
            } else if (kind != documentKinds.end()) {
                const fb::ResultSet o = fetch(origin_, kind->originText + id);
                // A document that the origin does not hold gives no line.
                if (o.rows.empty()) continue;
                const int w = kind->width;
                // The last width bytes are the number and the rest the prefix; a code no longer
                // than width is all number with an empty prefix. Example: width 6 and "AB000012"
                // give "AB" and "000012".
                const QByteArray prefix = code.size() <= w ? QByteArray() : code.left(code.size() - w);
                const QByteArray number = code.size() <= w ? code : code.right(w);
                const fb::ResultSet d =
                    fetch(destination_, kind->destinationHead + quoted(prefix) + kind->numberClause + quoted(number));
                line = {code, date, text(o.rows[0][0]), d.rows.empty() ? noEncontrado : text(d.rows[0][0])};
            }
            // Columns are joined by commas and lines end with CR LF.
            if (!line.isEmpty()) r.lines += line.join(',') + "\r\n";
        }
    } catch (const Exception& e) {
        r.error = e.Message();
    }
    return r;
}

// Gives code, date, origin id and type, then origin and destination sums of debit and credit. With
// no destination header, the last two are "No encontrado".
QList<QByteArray> Oracle::voucher(const QByteArray& id, const QByteArray& code, const QByteArray& date)
{
    const fb::ResultSet h = fetch(origin_, "select * from comprobante_encabezado where enco_consec = " + id);
    if (h.rows.empty()) return {};
    const Row& header = h.rows[0];
    // A header with fewer than four columns throws with this message, which the report keeps as
    // its error.
    if (header.size() < 4) throw Exception(QStringLiteral("List index out of bounds (3)"));
    const fb::ResultSet l = fetch(destination_, "SELECT ENCO_CONSEC FROM COMPROBANTE_ENCABEZADO WHERE TICO_COD = "
                                                    + quoted(text(header[1])) + " AND PRCO_PREF = " + quoted(text(header[2]))
                                                    + " AND ENCO_NUMERO = " + quoted(text(header[3])));
    if (l.rows.empty()) return {code, date, text(header[0]), text(header[1]), noEncontrado, noEncontrado};
    // Destination sums of a NULL id are those of the rows that vouchers() stores with id 0.
    const qint32 destinationId = l.rows[0][0].isNull() ? 0 : qint32(l.rows[0][0].i);
    const QByteArray sums = "select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = ";
    const fb::ResultSet os = fetch(origin_, sums + id);
    const fb::ResultSet ds = fetch(destination_, sums + QByteArray::number(destinationId));
    return {code, date, text(os.rows[0][0]), text(os.rows[0][1]), text(ds.rows[0][0]), text(ds.rows[0][1])};
}

// Only sets the parameters; the connection is opened elsewhere. Texts go as Latin-1, like the SQL.
void connectAsSysdba(SqlConnection& connection, const QString& remoteName, const QString& password)
{
    connection.Params.set("Database", remoteName.toLatin1());
    connection.Params.set("User_Name", "SYSDBA");
    connection.Params.set("password", password.toLatin1());
}

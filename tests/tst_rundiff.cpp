// The run against an oracle: seeded random origin and destination companies,
// and for every type code the run's report compared byte for byte with the
// report that the single-document statements give when they are sent as
// text, one audit row after another. Also the run's state after a failure
// past the first batch, and audit rows without a document id.
#include "appfolder.h"
#include "firebirdserver.h"
#include "testmain.h"
#include "testwindow.h"

#include "app/comparisons.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Text = std::optional<QByteArray>;   // nullopt: NULL

QString literal(const Text& v)
{
    if (!v) return QStringLiteral("NULL");
    QByteArray q = *v;
    q.replace('\'', "''");
    return QString::fromLatin1("'" + q + "'");
}

struct DocumentKind {
    int type;
    const char* table;
    const char* code;    // column prefix: <code>_ID, <code>_NUMERO
    const char* value;   // value column, of the lines table for 11 and 13
    const char* lines;   // lines table, or nullptr
    int width;
};

const DocumentKind kinds[] = {
    {11, "ENTRADAS", "ENTR", "ENDE_TOTAL", "ENTRADAS_DETALLE", 6},
    {13, "TRASFERENCIAS", "TRAN", "TRAS_TOTAL", "TRASFERENCIAS_DETALLE", 6},
    {21, "FACTURAS_COMPRA", "FACO", "FACO_TOTAL", nullptr, 6},
    {31, "FACTURAS", "FACT", "FACT_TOTAL", nullptr, 8},
    {41, "NOTAS_DEBITO_CLIENTES", "NDCL", "NDCL_MONTO", nullptr, 6},
    {42, "NOTAS_CREDITO_CLIENTES", "NCCL", "NCCL_MONTO", nullptr, 6},
    {51, "NOTAS_DEBITO_PROVEEDOR", "NDPR", "NDPR_MONTO", nullptr, 6},
    {52, "NOTAS_CREDITO_PROVEEDOR", "NCPR", "NCPR_MONTO", nullptr, 6},
    {61, "RECIBOS_CAJA", "RECA", "RECA_MONTO", nullptr, 6},
    {62, "EGRESOS", "EGRE", "EGRE_MONTO", nullptr, 6},
};

const QDate first(2026, 12, 1), last(2026, 12, 31);

// Seeded data of both companies, as isql scripts.
class Generator {
public:
    explicit Generator(quint32 seed) : rng_(seed) {}

    QString origin, destination;
    int auditId = 1;

    void document(const DocumentKind& k, int documents, int auditRows)
    {
        const QString table = k.table, id = QString(k.code) + "_ID", number = QString(k.code) + "_NUMERO";
        std::vector<std::pair<Text, Text>> keys(size_t(documents) + 1);
        std::vector<QString> dest;
        for (int d = 1; d <= documents; ++d) {
            const Text prefix = chance(5) ? Text() : Text(pick(prefixes));
            const Text num = chance(3) ? Text() : Text(numberText(k.width));
            keys[size_t(d)] = {prefix, num};
            origin += documentInsert(k, d, prefix, num, true);
            // The destination: the same key (its prefix maybe with a trailing
            // blank), sometimes twice, sometimes not at all.
            const int copies = chance(25) ? 0 : chance(20) ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                Text p = prefix;
                if (p && p->size() < 4 && chance(15)) *p += ' ';
                dest.push_back(documentInsert(k, 0, p, num, false));
            }
        }
        for (int d = 0; d < 15; ++d)   // documents the origin does not hold
            dest.push_back(documentInsert(k, 0, pick(prefixes), numberText(k.width), false));
        std::shuffle(dest.begin(), dest.end(), rng_);   // storage order apart from id order
        int destId = 1000 + int(rng_.bounded(1000));
        for (QString& s : dest) destination += s.arg(destId++);

        for (int a = 0; a < auditRows; ++a) {
            const int d = int(rng_.bounded(documents + 20)) + 1;   // past `documents`: no origin document
            Text code;
            if (d <= documents && !chance(15)) {
                const auto& [p, n] = keys[size_t(d)];
                code = p.value_or("") + n.value_or("");
            } else if (!chance(20)) {
                code = junk(int(rng_.bounded(13)));
            }
            audit(k.type, chance(2) ? Text() : Text(QByteArray::number(d)), code);
        }
    }

    void vouchers(int count, int auditRows)
    {
        const QList<QByteArray> types{"CE", "C'E", "NC", "", "CE "};
        const QList<QByteArray> prefs{"P1", "P1 ", "\xd1", "", "A'"};
        std::vector<QString> dest;
        const QString header = "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) "
                               "VALUES (%1, %2, %3, %4);";
        for (int v = 1; v <= count; ++v) {
            const Text t = chance(5) ? Text() : Text(pick(types));
            const Text p = chance(5) ? Text() : Text(pick(prefs));
            const Text n = chance(5) ? Text() : Text(numberText(6));
            origin += header.arg(v).arg(literal(t), literal(p), literal(n)) + details(QString::number(v));
            const int copies = chance(25) ? 0 : chance(20) ? 2 : 1;
            for (int c = 0; c < copies; ++c)
                dest.push_back(header.arg("%1", literal(t ? Text(chance(15) ? *t + ' ' : *t) : Text(QByteArray())),
                                          literal(p), literal(n))
                               + details("%1"));
        }
        std::shuffle(dest.begin(), dest.end(), rng_);
        int destId = 5000 + int(rng_.bounded(1000));
        for (QString& s : dest) destination += s.arg(destId++);
        destination += details("0");   // what a NULL destination id would read
        for (int a = 0; a < auditRows; ++a) {
            const int v = int(rng_.bounded(count + 10)) + 1;
            audit(1, chance(2) ? Text() : Text(QByteArray::number(v)), "CE" + QByteArray::number(v));
        }
    }

    void audit(int type, const Text& iddoc, const Text& code)
    {
        // Dates around the range, its ends included; operations I, U and D.
        static const int offsets[] = {-2, -1, 0, 0, 1, 5, 17, 29, 30, 30, 31, 32};
        const QDate date = first.addDays(offsets[rng_.bounded(int(std::size(offsets)))]);
        const char* oper = chance(10) ? "D" : chance(50) ? "I" : "U";
        origin += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, "
                                 "AUDI_OPER, AUDI_COD) VALUES (%1, '%2', '%3', %4, %5, '%6', %7);")
                      .arg(auditId++)
                      .arg(date.toString(Qt::ISODate), QTime(int(rng_.bounded(24)), int(rng_.bounded(60))).toString())
                      .arg(type)
                      .arg(iddoc ? QString::fromLatin1(*iddoc) : "NULL", oper, literal(code));
    }

private:
    bool chance(int percent) { return int(rng_.bounded(100)) < percent; }
    QByteArray pick(const QList<QByteArray>& list) { return list.at(rng_.bounded(int(list.size()))); }

    // Few distinct numbers, so that keys repeat; some short, some with a
    // trailing blank.
    QByteArray numberText(int width)
    {
        QByteArray n = QByteArray::number(rng_.bounded(1, 60)).rightJustified(width, '0');
        if (chance(5)) n = n.right(3);
        if (chance(5)) n = n.right(width - 1) + ' ';
        return n;
    }

    QByteArray junk(int length)
    {
        static const QByteArray chars("AB0123 '\xf1\xd1-");
        QByteArray s;
        for (int i = 0; i < length; ++i) s += chars.at(rng_.bounded(int(chars.size())));
        return s;
    }

    QString amount()
    {
        return chance(5) ? QStringLiteral("NULL") : QString::number(int(rng_.bounded(2000000)) - 200000) + ".25";
    }

    QString details(const QString& voucher)
    {
        QString s;
        for (int i = int(rng_.bounded(3)); i > 0; --i)
            s += QStringLiteral("INSERT INTO COMPROBANTE_DETALLE (ENCO_CONSEC, CODE_DEBITO, CODE_CREDITO) VALUES (%1, %2, %3);")
                     .arg(voucher, amount(), amount());
        return s;
    }

    // An insert of a document (with its lines for 11 and 13); a zero id
    // leaves "%1" in its place.
    QString documentInsert(const DocumentKind& k, int id, const Text& prefix, const Text& number, bool isOrigin)
    {
        const QString idText = id ? QString::number(id) : QStringLiteral("%1");
        const QString code = k.code;
        if (!k.lines)
            return QStringLiteral("INSERT INTO %1 (%2_ID, PREF_PRE, %2_NUMERO, %3) VALUES (%4, %5, %6, %7);")
                .arg(k.table, code, k.value, idText, literal(prefix), literal(number), amount());
        QString s = QStringLiteral("INSERT INTO %1 (%2_ID, PREF_PRE, %2_NUMERO) VALUES (%3, %4, %5);")
                        .arg(k.table, code, idText, literal(prefix), literal(number));
        for (int i = int(rng_.bounded(isOrigin ? 3 : 4)); i > 0; --i)
            s += QStringLiteral("INSERT INTO %1 (%2_ID, %3) VALUES (%4, %5);").arg(k.lines, code, k.value, idText, amount());
        return s;
    }

    QList<QByteArray> prefixes{"AB", "AB", "A'B", "\xd1O", "", "ABCD", "X", "ab"};
    QRandomGenerator rng_;
};

// The report as the single-document statements give it, sent as text for
// each audit row. An audit row without a document id gets no line.
class Oracle {
public:
    Oracle(SqlConnection& origin, SqlConnection& destination) : origin_(origin), destination_(destination) {}

    QByteArray report(int type)
    {
        const fb::ResultSet audit = fetch(origin_, auditStatement(QByteArray::number(type), first, last));
        auto column = [&](const char* name) {
            for (int i = 0; i < audit.columns.size(); ++i) {
                if (audit.columns[i].name == name) return size_t(i);
            }
            qFatal("no column %s", name);
        };
        const size_t idColumn = column("AUDI_IDDOC"), codeColumn = column("AUDI_COD"), dateColumn = column("AUDI_FECHA");
        QByteArray out;
        for (const Row& row : audit.rows) {
            if (row[idColumn].isNull()) continue;
            const QByteArray id = text(row[idColumn]), code = text(row[codeColumn]), date = text(row[dateColumn]);
            QList<QByteArray> line;
            if (type == 1) {
                line = voucher(id, code, date);
            } else if (const DocumentComparison* c = documentComparison(type)) {
                const fb::ResultSet o = fetch(origin_, originStatement(*c, id));
                if (o.rows.empty()) continue;
                const fb::ResultSet d = fetch(destination_, destinationStatement(*c, splitCode(code, c->width)));
                line = {code, date, text(o.rows[0][0]), d.rows.empty() ? noEncontrado : text(d.rows[0][0])};
            }
            if (!line.isEmpty()) out += line.join(',') + "\r\n";
        }
        return out;
    }

private:
    static QByteArray text(const Value& v) { return Field::textOf(v); }
    static fb::ResultSet fetch(SqlConnection& c, const QByteArray& sql) { return fb::fetchAll(c.statementTransaction(), sql); }

    QList<QByteArray> voucher(const QByteArray& id, const QByteArray& code, const QByteArray& date)
    {
        const fb::ResultSet h = fetch(origin_, voucherHeaderStatement(id));
        if (h.rows.empty()) return {};
        const Row& header = h.rows[0];
        const fb::ResultSet l =
            fetch(destination_, voucherLookupStatement(text(header[1]), text(header[2]), text(header[3])));
        if (l.rows.empty()) return {code, date, text(header[0]), text(header[1]), noEncontrado, noEncontrado};
        const qint32 destinationId = l.rows[0][0].isNull() ? 0 : qint32(l.rows[0][0].i);
        const fb::ResultSet os = fetch(origin_, voucherSumsStatement(id));
        const fb::ResultSet ds = fetch(destination_, voucherSumsStatement(QByteArray::number(destinationId)));
        return {code, date, text(os.rows[0][0]), text(os.rows[0][1]), text(ds.rows[0][0]), text(ds.rows[0][1])};
    }

    const QByteArray noEncontrado = "No encontrado";
    SqlConnection& origin_;
    SqlConnection& destination_;
};

} // namespace

class RunDiffTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<QTemporaryDir> folderDir;
    std::unique_ptr<TestAppFolder> folder;
    QString root, general, originDb, destDb;
    QList<Dialogs::Shown> shown;
    QObject owner;

    std::unique_ptr<Tfprincipalkvarel> window(const QByteArray& company)
    {
        return loggedInWindow(*server, root, *server, root, company, QDateTime(first, QTime(12, 0)),
                              QDateTime(last, QTime(0, 0)));
    }

    QByteArray run(Tfprincipalkvarel& w, int type)
    {
        const QString file = "comparacion" + QString::number(type) + ".txt";
        folder->removeFile(file);
        w.NroOp->setText(QString::number(type));
        guarded(&w, [&] { w.SpeedButton1Click(&w); });
        return folder->readFile(file);
    }

    QString company(const QString& code, const QString& name)
    {
        server->execute(general, "INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('" + code + "', '" + name + "');");
        return server->createCompany(root, code);
    }

private slots:
    void initTestCase()
    {
        // A fixture that cannot be built fails the test program's tests, not the program.
        try {
        useTestFormats(shown);
        server = std::make_unique<FirebirdServer>();
        folderDir = std::make_unique<QTemporaryDir>();
        folder = std::make_unique<TestAppFolder>(folderDir->path() + "/app");
        root = server->dataRoot();
        general = server->createGeneral(root);
        originDb = company("001", "Origen");
        destDb = server->createCompany(root, "900");
        // Lookup indexes on some destination tables: index and natural
        // reads must pick the same record.
        server->execute(destDb, "CREATE INDEX IX_FACO_NUM ON FACTURAS_COMPRA (PREF_PRE, FACO_NUMERO);"
                                "CREATE INDEX IX_ENTR_NUM ON ENTRADAS (PREF_PRE, ENTR_NUMERO);"
                                "CREATE INDEX IX_ENDE_ENTR ON ENTRADAS_DETALLE (ENTR_ID);"
                                "CREATE INDEX IX_ENCO_NUM ON COMPROBANTE_ENCABEZADO (TICO_COD, PRCO_PREF, ENCO_NUMERO);");
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server.reset(); }

    void init() { shown.clear(); }

    void everyTypeAgainstTheOracle()
    {
        try {
        const quint32 seed = qEnvironmentVariableIsSet("TESSOMAR_DIFF_SEED")
            ? quint32(qEnvironmentVariableIntValue("TESSOMAR_DIFF_SEED")) : 20261214u;
        qInfo("seed %u", seed);
        Generator g(seed);
        // More audit rows than one batch for type 21.
        for (const DocumentKind& k : kinds) g.document(k, k.type == 21 ? 300 : 60, k.type == 21 ? 1300 : 100);
        g.vouchers(150, 300);
        for (int i = 0; i < 5; ++i) g.audit(12, QByteArray::number(i), QByteArray("X"));
        server->execute(originDb, g.origin);
        server->execute(destDb, g.destination);

        SqlConnection origin(&owner, "origen"), destination(&owner, "destino");
        for (auto [c, path] : {std::pair{&origin, originDb}, std::pair{&destination, destDb}}) {
            c->Params.set("Database", server->remoteName(path).toLatin1());
            c->Params.set("User_Name", "SYSDBA");
            c->Params.set("password", server->password().toLatin1());
        }
        Oracle oracle(origin, destination);
        auto w = window("001");
        for (int type : {1, 11, 13, 21, 31, 41, 42, 51, 52, 61, 62, 12}) {
            const QByteArray expected = oracle.report(type);
            const QByteArray got = run(*w, type);
            if (got != expected) {
                const QList<QByteArray> a = got.split('\n'), b = expected.split('\n');
                for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
                    if (a.value(i) != b.value(i))
                        QFAIL(qPrintable(QStringLiteral("type %1, line %2: run '%3', oracle '%4'")
                                             .arg(type).arg(i + 1)
                                             .arg(QString::fromLatin1(a.value(i)), QString::fromLatin1(b.value(i)))));
                }
            }
            QVERIFY(shown.isEmpty());
            if (type != 12) QVERIFY2(expected.count('\n') > 20, qPrintable(QString::number(type)));
        }
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // A failure past the first batch: the lines of every row before the
    // failing one are in the file, the row line and the bar show that row.
    void failureAfterTheFirstBatch()
    {
        try {
        const QString db = company("002", "Fallida");
        QString sql = "ALTER TABLE NOTAS_CREDITO_CLIENTES DROP NCCL_MONTO;"
                      "ALTER TABLE NOTAS_CREDITO_CLIENTES ADD NCCL_MONTO COMPUTED BY (100 / (NCCL_ID - 1100));";
        for (int i = 1; i <= 1120; ++i)
            sql += QStringLiteral("INSERT INTO NOTAS_CREDITO_CLIENTES (NCCL_ID, PREF_PRE, NCCL_NUMERO) VALUES (%1, 'NC', '%2');"
                                  "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                                  "AUDI_COD) VALUES (%1, '2026-12-%3', '10:00:00', 42, %1, 'U', 'NC%2');")
                       .arg(i).arg(i, 6, 10, QLatin1Char('0')).arg(i < 1100 ? 7 : 9);
        server->execute(db, sql);
        auto w = window("002");
        folder->removeFile("ERRORES.TXT");
        const QList<QByteArray> lines = run(*w, 42).split('\n');
        QCOMPARE(lines.size(), 1100);   // 1099 whole lines and nothing after the last line end
        QCOMPARE(lines[1098], QByteArray("NC001099,07/12/2026,-100,No encontrado\r"));
        QVERIFY(lines[1099].isEmpty());
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains("divide by zero"), qPrintable(shown[0].text));
        QCOMPARE(w->Edit1->text(), QString("42,U,09/12/2026"));
        QCOMPARE(w->ProgressBar1->Position(), 1100);
        QCOMPARE(w->ProgressBar1->Max(), 1120);
        QVERIFY(w->Panel3->isVisibleTo(w.get()) && w->Edit1->isVisibleTo(w.get()));
        QVERIFY(w->DbCia->Connected() && w->DBEnvio->Connected());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // The row line and the bar follow every row but are painted at most
    // once a frame, and at the end with the last row.
    void displayPacedToTheScreen()
    {
        try {
        const QString db = company("004", "Muchas");
        server->execute(db, "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN\n"
                            "  WHILE (i <= 5000) DO BEGIN\n"
                            "    INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD)\n"
                            "      VALUES (:i, '2026-12-03', '10:00', 61, :i, 'I', 'RC' || LPAD(:i, 6, '0'));\n"
                            "    i = i + 1;\n"
                            "  END\nEND^\nSET TERM ; ^\n");
        auto w = window("004");
        w->primeravez = false;   // no access dialog
        w->show();               // only a visible window paints
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        w->ProgressBar1->installEventFilter(&counter);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run(*w, 61), QByteArray());
        const qint64 ms = timer.elapsed();
        QVERIFY2(counter.paints >= 2 && counter.paints <= ms / 16 + 4,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(ms)));
        QCOMPARE(w->ProgressBar1->Position(), 5000);
        QCOMPARE(w->Edit1->text(), QString("61,I,03/12/2026"));
        QVERIFY(shown.isEmpty());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }

    // An audit row without a document id gets no line, the others theirs.
    void rowsWithoutDocumentId()
    {
        try {
        const QString db = company("003", "Sin id");
        server->execute(db, "INSERT INTO ENTRADAS (ENTR_ID, PREF_PRE, ENTR_NUMERO) VALUES (1, 'EN', '000001');"
                            "INSERT INTO FACTURAS_COMPRA (FACO_ID, PREF_PRE, FACO_NUMERO, FACO_TOTAL) VALUES (1, 'FC', '000001', 5);"
                            "INSERT INTO COMPROBANTE_ENCABEZADO (ENCO_CONSEC, TICO_COD, PRCO_PREF, ENCO_NUMERO) VALUES (1, 'ZZ', 'P', '1');");
        QString audit;
        int id = 1;
        for (int type : {1, 11, 21}) {
            for (const char* iddoc : {"NULL", "1", "NULL"})
                audit += QStringLiteral("INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, "
                                        "AUDI_COD) VALUES (%1, '2026-12-02', %2, %3, 'I', 'XX000001');")
                             .arg(id++).arg(type).arg(iddoc);
        }
        server->execute(db, audit);
        auto w = window("003");
        QCOMPARE(run(*w, 1), QByteArray("XX000001,02/12/2026,1,ZZ,No encontrado,No encontrado\r\n"));
        QCOMPARE(run(*w, 11), QByteArray("XX000001,02/12/2026,,\r\n"));
        QCOMPARE(run(*w, 21), QByteArray("XX000001,02/12/2026,5,No encontrado\r\n"));
        QVERIFY(shown.isEmpty());
        } catch (const std::exception& e) {
            QFAIL(e.what());   // a fixture that cannot be built
        }
    }
};

TESSOMAR_TEST_MAIN(RunDiffTest)
#include "tst_rundiff.moc"

/*
 * Writes the purchase-invoice comparison report by querying both company databases directly
 * through the Firebird client interfaces. A LowerBound keeps an attachment and a read-only
 * read-committed transaction on the origin for its whole life. Each run attaches to the
 * destination, loads every destination invoice total into a hash, then walks the origin's type-21
 * audit rows joined to their invoices and appends one report line per row whose document still
 * exists. Status turns client errors into std::runtime_error, and Cursor reads fetched columns
 * straight out of the message buffer by offset.
 */
#include "lowerbound.h"

#include "platform/fbclient.h"
#include "platform/formats.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <stdexcept>
#include <vector>

using namespace Firebird;

namespace {

// Turns a failed call into std::runtime_error with the client's text.
class Status {
public:
    // operator& hands the wrapper to API calls, so &st fits any call; the IStatus itself is
    // disposed with the object.
    Status() : status_(fb::Library::instance().master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    CheckStatusWrapper* operator&() { return &wrapper_; }
    void check()
    {
        if (wrapper_.getState() & IStatus::STATE_ERRORS) {
            const QString text = fb::statusText(status_);
            // Clearing the wrapper before the throw leaves it free of the error if the exception
            // is caught while this Status still lives.
            wrapper_.init();
            throw std::runtime_error(text.toStdString());
        }
    }

private:
    IStatus* status_;
    CheckStatusWrapper wrapper_;
};

IAttachment* attach(const DirectLogin& login)
{
    IMaster* master = fb::Library::instance().master();
    Status st;
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    dpb->insertString(&st, isc_dpb_user_name, login.user.constData());
    dpb->insertString(&st, isc_dpb_password, login.password.constData());
    // With NONE the server does no character set conversion, so texts arrive as the stored bytes,
    // and the hash keys and report lines use them unchanged.
    dpb->insertString(&st, isc_dpb_lc_ctype, "NONE");
    IAttachment* attachment = master->getDispatcher()->attachDatabase(
        &st, login.database.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // The builder is disposed before the check, so a failed attach does not leak it.
    dpb->dispose();
    st.check();
    return attachment;
}

ITransaction* startReadCommitted(IAttachment* attachment)
{
    // Read-only and read committed; rec_version returns the latest committed version of each row
    // instead of waiting on uncommitted changes.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_wait};
    Status st;
    ITransaction* tr = attachment->startTransaction(&st, sizeof tpb, tpb);
    st.check();
    return tr;
}

// One open cursor and its output buffer; columns are read by position.
class Cursor {
public:
    Cursor(IAttachment* attachment, ITransaction* tr, const char* sql)
    {
        Status st;
        // Dialect 3; the output metadata read next comes from the prepared statement.
        statement_ = attachment->prepare(&st, tr, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        st.check();
        meta_ = statement_->getOutputMetadata(&st);
        st.check();
        const unsigned count = meta_->getCount(&st);
        for (unsigned i = 0; i < count; ++i) {
            // Clearing the low bit drops the nullable flag, so nullable columns still compare
            // equal to SQL_VARYING, SQL_LONG and the other types.
            types_.push_back(meta_->getType(&st, i) & ~1u);
            offsets_.push_back(meta_->getOffset(&st, i));
            nullOffsets_.push_back(meta_->getNullOffset(&st, i));
            scales_.push_back(meta_->getScale(&st, i));
            lengths_.push_back(meta_->getLength(&st, i));
        }
        // The buffer follows the output metadata's layout, and the cursor is opened with the same
        // metadata, so the stored offsets index into every fetched row.
        buffer_.resize(meta_->getMessageLength(&st));
        st.check();
        cursor_ = statement_->openCursor(&st, tr, nullptr, nullptr, meta_, 0);
        st.check();
    }
    ~Cursor()
    {
        Status st;
        // A successful close frees the result set; only when it fails is release needed. Errors
        // here are never thrown.
        if (cursor_) {
            cursor_->close(&st);
            if (st.operator&()->getState() & IStatus::STATE_ERRORS) cursor_->release();
        }
        meta_->release();
        statement_->release();
    }
    bool next()
    {
        Status st;
        const int r = cursor_->fetchNext(&st, buffer_.data());
        st.check();
        // RESULT_OK means a row was fetched; the end of data returns false.
        return r == IStatus::RESULT_OK;
    }
    // Each column's 16-bit indicator sits at its null offset; nonzero means NULL.
    bool isNull(int i) const { return *reinterpret_cast<const short*>(&buffer_[nullOffsets_[i]]) != 0; }
    QByteArray text(int i) const
    {
        const unsigned char* p = &buffer_[offsets_[i]];
        if (types_[i] == SQL_VARYING)
            return QByteArray(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const unsigned short*>(p));
        if (types_[i] == SQL_TEXT) return QByteArray(reinterpret_cast<const char*>(p), int(lengths_[i]));
        throw std::runtime_error("column is not a text");
    }
    qint64 number(int i) const
    {
        // The stored integer is returned without its scale, which callers take from scale().
        // ISC_DATE counts days from the Modified Julian Day epoch, so adding 2400001 gives the
        // Julian day number QDate expects; day 0 becomes 2400001.
        const unsigned char* p = &buffer_[offsets_[i]];
        switch (types_[i]) {
        case SQL_SHORT: return *reinterpret_cast<const qint16*>(p);
        case SQL_LONG: return *reinterpret_cast<const qint32*>(p);
        case SQL_INT64: return *reinterpret_cast<const qint64*>(p);
        case SQL_TYPE_DATE: return *reinterpret_cast<const ISC_DATE*>(p) + 2400001;   // Julian day
        }
        throw std::runtime_error("column is not a number");
    }
    int scale(int i) const { return scales_[i]; }

private:
    IStatement* statement_ = nullptr;
    IMessageMetadata* meta_ = nullptr;
    IResultSet* cursor_ = nullptr;
    std::vector<unsigned> types_, offsets_, nullOffsets_, lengths_;
    std::vector<int> scales_;
    std::vector<unsigned char> buffer_;
};

QByteArray isoLiteral(QDate d) { return "'" + d.toString(Qt::ISODate).toLatin1() + "'"; }

} // namespace

// Opened once and reused by every run until the object is destroyed.
LowerBound::LowerBound(const DirectLogin& origin)
{
    origin_ = attach(origin);
    originTr_ = startReadCommitted(origin_);
}

LowerBound::~LowerBound()
{
    Status st;
    // The transaction only reads, so commit just ends it; errors during teardown are not checked.
    if (originTr_) originTr_->commit(&st);
    if (origin_) origin_->detach(&st);
}

LowerBound::Result LowerBound::run(const DirectLogin& destinationLogin, QDate first, QDate last,
                                   const QString& reportPath, const Display& display)
{
    Result result;
    IAttachment* destination = attach(destinationLogin);
    ITransaction* destinationTr = nullptr;
    try {
        destinationTr = startReadCommitted(destination);

        // Every destination invoice by prefix and number; the first one read
        // stands for duplicates.
        QHash<QByteArray, QByteArray> totals;
        {
            // The whole table is read once, so each audit row's lookup goes to the hash instead of
            // the destination database.
            Cursor d(destination, destinationTr, "SELECT PREF_PRE, FACO_NUMERO, FACO_TOTAL FROM FACTURAS_COMPRA");
            while (d.next()) {
                if (d.isNull(0) || d.isNull(1)) continue;
                // The NUL byte keeps prefix and number apart. In the integer variant the prefix is
                // upper-cased and the number turned into decimal text, so 'fc' with 42 gives "FC",
                // NUL, "42".
                const QByteArray key = integerNumbers ? d.text(0).toUpper() + '\0' + QByteArray::number(d.number(1))
                                                      : d.text(0) + '\0' + d.text(1);
                if (totals.contains(key)) continue;
                // A NULL total is stored as empty text and becomes an empty field in the report.
                totals.insert(key, d.isNull(2) ? QByteArray()
                                               : SystemFormats::instance().decimalText(d.number(2), -d.scale(2)));
            }
        }

        QFile report(reportPath);
        // Append keeps whatever the file already holds.
        if (!report.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("cannot open " + reportPath.toStdString());
        // Only type-21 inserts and updates dated first..last, ordered so that each document's rows
        // come together. The LEFT JOIN keeps rows whose invoice is gone, with F.FACO_ID NULL.
        const QByteArray sql =
            "SELECT A.TIDO_COD, A.AUDI_OPER, A.AUDI_FECHA, A.AUDI_COD, F.FACO_ID, F.FACO_TOTAL "
            "FROM AUDITORIA A LEFT JOIN FACTURAS_COMPRA F ON F.FACO_ID = A.AUDI_IDDOC "
            "WHERE A.TIDO_COD = 21 AND ((A.AUDI_OPER = 'I') OR (A.AUDI_OPER = 'U')) AND A.AUDI_FECHA >= "
            + isoLiteral(first) + " AND A.AUDI_FECHA <= " + isoLiteral(last)
            + " ORDER BY A.AUDI_IDDOC, A.AUDI_FECHA, A.AUDI_HORA";
        Cursor o(origin_, originTr_, sql.constData());
        const SystemFormats& formats = SystemFormats::instance();
        // The formatted date is rebuilt only when the day changes from the previous row.
        qint64 day = -1;
        QByteArray dayText;
        // The row line of the last row walked: recorded per row, built when shown.
        qint64 rowType = 0;
        QByteArray rowOperation;
        QElapsedTimer shown;
        shown.start();
        const auto show = [&] {
            display(QByteArray::number(rowType) + ',' + rowOperation + ',' + dayText, result.rows);
            shown.restart();
        };
        QByteArray line;
        while (o.next()) {
            ++result.rows;
            if (o.number(2) != day) {
                day = o.number(2);
                dayText = formats.dateText(QDate::fromJulianDay(day));
            }
            if (display) {
                rowType = o.number(0);
                rowOperation = o.text(1);
                // Shown at most once every 16 ms; the call after the loop reports the last row and
                // the final count.
                if (shown.elapsed() >= 16) show();
            }
            // Such rows count in rows but not in lines.
            if (o.isNull(4)) continue;   // the origin no longer holds the document
            const QByteArray code = o.text(3);
            // The last six characters are the number and the rest is the prefix: 'FC000042' gives
            // 'FC' and '000042', and a code of six characters or fewer has an empty prefix. In the
            // integer variant '000042' becomes 42.
            const QByteArray number = code.size() <= 6 ? code : code.right(6);
            const QByteArray prefix = code.size() <= 6 ? QByteArray() : code.left(code.size() - 6);
            // The variant's prefixes are ASCII, where upper case stands for the collation.
            const auto found = totals.constFind(integerNumbers ? prefix.toUpper() + '\0' + QByteArray::number(number.toLongLong())
                                                               : prefix + '\0' + number);
            // Fields: audit code, date, origin total, then the destination total or "No
            // encontrado", ending in CRLF.
            line = code + ',' + dayText + ','
                + (o.isNull(5) ? QByteArray() : formats.decimalText(o.number(5), -o.scale(5))) + ','
                + (found == totals.constEnd() ? QByteArrayLiteral("No encontrado") : *found) + "\r\n";
            // A short write counts as a failure.
            if (report.write(line) != line.size())
                throw std::runtime_error("cannot write " + reportPath.toStdString());
            ++result.lines;
        }
        if (display) show();
        report.close();
        // Each handle is nulled as soon as it is closed, so the catch block never rolls back a
        // committed transaction or detaches twice.
        Status st;
        destinationTr->commit(&st);
        st.check();
        destinationTr = nullptr;
        destination->detach(&st);
        st.check();
        destination = nullptr;
    } catch (...) {
        // Cleanup errors are ignored so that the original exception is the one rethrown.
        Status st;
        if (destinationTr) destinationTr->rollback(&st);
        if (destination) destination->detach(&st);
        throw;
    }
    return result;
}

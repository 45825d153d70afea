/*
 * Loads the database client library once, through a process-wide singleton, and turns each failed
 * client call into an EDatabaseError through Status, which first marks the bound Attachment lost
 * when the error reports a broken link. Attachment and Transaction own their client handles and
 * end them in their destructors without throwing. fetchAll prepares a statement in a transaction,
 * describes its output message, then either executes it or opens a cursor whose rows fetchRows
 * decodes through decodeValue, reading blobs at once with readBlob unless blobsById is set. Client
 * objects are ended through finish, which nulls the holder's pointer first so no object is ended
 * twice.
 */
#include "platform/fbclient.h"
#include "platform/exceptions.h"
#include "platform/fbinternal.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <csignal>
#include <dlfcn.h>
#include <cstring>

using namespace Firebird;

namespace fb {

// Walks the status vector cluster by cluster, each led by an argument kind; it answers true at the
// first isc_arg_gds code that is one of the network or shutdown errors listed, and false for a
// null or empty vector.
bool linkLost(IStatus* status)
{
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds) {
            switch (v[1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_conn_lost:
            case isc_shutdown:
            case isc_att_shutdown:
                return true;
            default:
                break;
            }
        }
        // An isc_arg_cstring cluster carries a length and a pointer after its kind, so it takes
        // three slots; every other kind takes two, its kind and one value.
        v += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// Each Status takes a status object of its own from the master interface, disposed of by the
// destructor; with no attachment given, errors are thrown without marking anything lost.
Status::Status(Attachment* attachment)
    : status_(Library::instance().master()->getStatus()), wrapper_(status_), attachment_(attachment)
{
}

void Status::check()
{
    if (!failed()) return;
    if (attachment_ && linkLost(status_)) attachment_->markLost();
    // The text is taken first because init() empties the vector; after init the same Status
    // reports no failure, so it can be reused once the exception has been caught.
    const QString text = statusText(status_);
    wrapper_.init();
    throw EDatabaseError(text);
}

namespace {

// Lets a call that returns an object be checked inline: the object is handed back only when the
// status holds no error, otherwise check() throws.
template <typename T>
T* checked(Status& st, T* result)
{
    st.check();
    return result;
}

// The dispositions of SIGINT and SIGTERM, put back when the object goes.
class SignalActions {
public:
    SignalActions()
    {
        sigaction(SIGINT, nullptr, &int_);
        sigaction(SIGTERM, nullptr, &term_);
    }
    ~SignalActions()
    {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGTERM, &term_, nullptr);
    }
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;
private:
    struct sigaction int_ {};
    struct sigaction term_ {};
};

} // namespace

QByteArray Library::fileName()
{
    const QByteArray env = qgetenv("TESSOMAR_FBCLIENT");
    return env.isEmpty() ? QByteArray("libfbclient.so.2") : env;
}

Library& Library::instance()
{
    // A function-local static: built on the first call, and when the constructor throws, the next
    // call tries to load the library again.
    static Library library;
    return library;
}

Library::Library()
{
    const QByteArray name = fileName();
    // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a
    // later call; RTLD_GLOBAL makes its symbols visible to libraries loaded afterwards.
    handle_ = dlopen(name.constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle_) {
        const char* why = dlerror();
        throw EDatabaseError(QStringLiteral("Cannot load the database client library %1: %2")
                                 .arg(QString::fromLatin1(name), QString::fromLatin1(why ? why : "")));
    }
    using GetMaster = IMaster* (*)();
    auto get = reinterpret_cast<GetMaster>(dlsym(handle_, "fb_get_master_interface"));
    if (!get)
        throw EDatabaseError(QStringLiteral("The database client library %1 has no entry fb_get_master_interface")
                                 .arg(QString::fromLatin1(name)));
    master_ = get();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
}

QString statusText(IStatus* status)
{
    char buffer[4096];
    // The last byte is kept for the terminator, and the count is clamped with min so the
    // terminator stays inside the buffer whatever length comes back.
    const unsigned n = Library::instance().util()->formatStatus(buffer, sizeof buffer - 1, status);
    buffer[std::min<unsigned>(n, sizeof buffer - 1)] = '\0';
    // The texts name paths and servers: UTF-8 when they are valid UTF-8
    // (only then does the decoded text give the same bytes back).
    const QByteArray bytes(buffer);
    const QString utf8 = QString::fromUtf8(bytes);
    // For example the bytes C3 A9 decode to one character that encodes back to the same two bytes,
    // so UTF-8 is kept; a lone byte E9 decodes to a replacement character that does not
    // round-trip, so Latin-1 gives é instead.
    return (utf8.toUtf8() == bytes ? utf8 : QString::fromLatin1(bytes)).trimmed();
}

Attachment::Attachment(const ConnectOptions& options)
    : dialect_(options.dialect)
{
    Library& lib = Library::instance();
    Status st;
    // If the builder cannot be made, checked throws before dpb exists, so there is nothing to
    // dispose of yet.
    IXpbBuilder* dpb = checked(st, lib.util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
    auto add = [&](unsigned char tag, const QByteArray& value) {
        dpb->insertBytes(&st, tag, value.constData(), unsigned(value.size()));
        st.check();
    };
    try {
        // The name and the credentials are UTF-8 (clientText).
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        st.check();
        if (!options.user.isEmpty()) add(isc_dpb_user_name, options.user);
        if (!options.password.isEmpty()) add(isc_dpb_password, options.password);
        if (!options.role.isEmpty()) add(isc_dpb_sql_role_name, options.role);
        add(isc_dpb_lc_ctype, options.charSet.isEmpty() ? QByteArray("NONE") : options.charSet);
        dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
        st.check();
        {
            // The client installs its own SIGINT and SIGTERM handlers on its
            // first attachment; the program's stay in place.
            const SignalActions kept;
            // The guard's scope closes right after the call, so the dispositions are back in place
            // before st.check() can throw.
            attachment_ = lib.provider()->attachDatabase(&st, options.database.constData(),
                                                          dpb->getBufferLength(&st), dpb->getBuffer(&st));
        }
        st.check();
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
}

// Never throws: the Status has no attachment and is never checked, and finish releases the
// reference when detach fails.
Attachment::~Attachment()
{
    if (!attachment_) return;
    Status st;
    // A broken link cannot be detached cleanly: the reference is dropped.
    finish(attachment_, st, [](IAttachment* a, CheckStatusWrapper* s) { a->detach(s); });
}

void Attachment::detach()
{
    if (!attachment_) return;
    // Bound to this so that a link-loss error marks the attachment lost; attachment_ is null
    // afterwards either way, so a second detach() does nothing.
    Status st(this);
    if (!finish(attachment_, st, [](IAttachment* a, CheckStatusWrapper* s) { a->detach(s); })) st.check();
}

Transaction::Transaction(Attachment& attachment)
    : attachment_(attachment)
{
    // Read-only read-committed: the server marks such a transaction committed
    // as it starts, so one left open holds back no garbage collection.
    static const unsigned char tpb[] = {
        isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
    };
    Status st(&attachment);
    transaction_ = attachment.handle()->startTransaction(&st, sizeof tpb, tpb);
    st.check();
}

Transaction::Transaction(Attachment& attachment, Snapshot)
    : attachment_(attachment)
{
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
    Status st(&attachment);
    transaction_ = attachment.handle()->startTransaction(&st, sizeof tpb, tpb);
    st.check();
}

Transaction::~Transaction()
{
    if (!transaction_) return;
    Status st;
    finish(transaction_, st, [](ITransaction* t, CheckStatusWrapper* s) { t->rollback(s); });
}

// Once transaction_ is null, commit() and rollback() both return at once, so calling either after
// a successful end does nothing.
void Transaction::commit()
{
    if (!transaction_) return;
    Status st(&attachment_);
    transaction_->commit(&st);
    if (!st.failed()) {
        transaction_ = nullptr;   // disposed of by the commit
        return;
    }
    // Still held: the destructor rolls it back and releases it.
    st.check();
}

void Transaction::rollback()
{
    if (!transaction_) return;
    Status st(&attachment_);
    // Through finish, transaction_ is null after the call even when the rollback fails; the error
    // is then thrown.
    if (!finish(transaction_, st, [](ITransaction* t, CheckStatusWrapper* s) { t->rollback(s); })) st.check();
}

namespace {

Column::Type columnType(unsigned sqlType)
{
    // The low bit of a client type code is its nullable flag, so it is masked off: a nullable
    // SQL_LONG, SQL_LONG + 1, still maps to Long.
    switch (sqlType & ~1u) {
    case SQL_TEXT: return Column::Text;
    case SQL_VARYING: return Column::Varying;
    case SQL_SHORT: return Column::Short;
    case SQL_LONG: return Column::Long;
    case SQL_INT64: return Column::Int64;
    case SQL_FLOAT: return Column::Float;
    case SQL_DOUBLE: return Column::Double;
    case SQL_TYPE_DATE: return Column::Date;
    case SQL_TYPE_TIME: return Column::Time;
    case SQL_TIMESTAMP: return Column::Timestamp;
    case SQL_BLOB: return Column::Blob;
    case SQL_BOOLEAN: return Column::Boolean;
    default: return Column::Other;
    }
}

// Days since 1858-11-17 (ISC_DATE) and tenths of milliseconds since
// midnight (ISC_TIME), converted without a call into the client library.
constexpr qint64 kJulianDayOfDateZero = 2400001;

qint64 julianDay(ISC_DATE d)
{
    // For example ISC_DATE 0 gives Julian day 2400001, and ISC_DATE 1 the day after.
    return qint64(d) + kJulianDayOfDateZero;
}

qint64 msecsOfDay(ISC_TIME t)
{
    // Tenths of milliseconds to milliseconds: 10:00:00 is stored as 360000000 and gives 36000000.
    return qint64(t / 10);
}

} // namespace

QByteArray readBlob(Transaction& tr, quint64 blobId)
{
    ISC_QUAD id;
    static_assert(sizeof id == sizeof blobId);
    std::memcpy(&id, &blobId, sizeof id);
    Status st(&tr.attachment());
    IBlob* blob = tr.attachment().handle()->openBlob(&st, tr.handle(), &id, 0, nullptr);
    st.check();
    QByteArray data;
    char buffer[16384];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
        // RESULT_SEGMENT means the segment was longer than the buffer and its rest comes with the
        // next call; both results are appended.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            data.append(buffer, int(got));
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA) break;
        // On any other result the blob is released without being closed and st.check() throws, so
        // the data read so far is not returned.
        blob->release();
        st.check();
        return data;
    }
    finish(blob, st, [](IBlob* b, CheckStatusWrapper* s) { b->close(s); });
    return data;
}

QList<Column> describe(IMessageMetadata* meta, unsigned& length)
{
    // Collects each column's metadata and the total message length; offset and nullOffset locate
    // the value and its null indicator inside one fetched message buffer of that length.
    Status st;
    QList<Column> columns;
    const unsigned count = meta->getCount(&st);
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = meta->getAlias(&st, i);
        c.type = columnType(meta->getType(&st, i));
        c.scale = meta->getScale(&st, i);
        c.length = int(meta->getLength(&st, i));
        c.subType = meta->getSubType(&st, i);
        c.charSet = int(meta->getCharSet(&st, i));
        c.nullable = meta->isNullable(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        st.check();
        columns.append(c);
    }
    length = meta->getMessageLength(&st);
    st.check();
    return columns;
}

Value decodeValue(Transaction& tr, const Column& c, const unsigned char* message)
{
    // The null indicator is a short; any nonzero value means null, whatever the column type.
    if (*reinterpret_cast<const short*>(message + c.nullOffset)) return Value::null();
    const unsigned char* p = message + c.offset;
    // A negative scale makes an exact number a decimal: NUMERIC(9,2) holding 123.45 arrives as
    // 12345 with scale -2.
    auto number = [&](qint64 n) { return c.scale < 0 ? Value::decimal(n, c.scale) : Value::integer(n); };
    switch (c.type) {
    case Column::Text: return Value::bytes(QByteArray(reinterpret_cast<const char*>(p), c.length));
    case Column::Varying:
        // A varying text starts with its byte length in two bytes, followed by the bytes
        // themselves.
        return Value::bytes(QByteArray(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const quint16*>(p)));
    case Column::Short: return number(*reinterpret_cast<const qint16*>(p));
    case Column::Long: return number(*reinterpret_cast<const qint32*>(p));
    case Column::Int64: return number(*reinterpret_cast<const qint64*>(p));
    case Column::Float: return Value::floating(*reinterpret_cast<const float*>(p));
    case Column::Double: return Value::floating(*reinterpret_cast<const double*>(p));
    case Column::Date: {
        Value v;
        v.kind = Value::Date;
        v.i = julianDay(*reinterpret_cast<const ISC_DATE*>(p));
        return v;
    }
    case Column::Time: {
        Value v;
        v.kind = Value::Time;
        v.i = msecsOfDay(*reinterpret_cast<const ISC_TIME*>(p));
        return v;
    }
    case Column::Timestamp: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        Value v;
        v.kind = Value::Timestamp;
        // Milliseconds counted from Julian day 0: ISC_DATE 0 at 10:00:00 gives 2400001 * 86400000
        // + 36000000.
        v.i = julianDay(ts->timestamp_date) * 86400000LL + msecsOfDay(ts->timestamp_time);
        return v;
    }
    case Column::Blob: {
        quint64 id;
        std::memcpy(&id, p, sizeof id);
        // With blobById the id is passed on for a later readBlob; otherwise the contents are read
        // now, in tr.
        return c.blobById ? Value::blobId(id) : Value::bytes(readBlob(tr, id));
    }
    case Column::Boolean: return Value::boolean(*p != 0);
    case Column::Other: break;
    }
    return Value::null();
}

void fetchRows(IResultSet* cursor, Status& st, Transaction& tr, const QList<Column>& columns,
               unsigned char* message, std::vector<Row>& rows)
{
    // The loop ends at the first result other than RESULT_OK, the end of the data or an error; the
    // check after it throws only for an error. The one message buffer is refilled by each fetch,
    // so every row is decoded before the next.
    while (cursor->fetchNext(&st, message) == IStatus::RESULT_OK) {
        Row& row = rows.emplace_back();
        row.reserve(size_t(columns.size()));
        for (const Column& c : columns) row.push_back(decodeValue(tr, c, message));
    }
    st.check();
}

ResultSet fetchAll(Transaction& tr, const QByteArray& sql, bool blobsById)
{
    ResultSet result;
    Status st(&tr.attachment());
    IAttachment* att = tr.attachment().handle();
    IStatement* stmt = att->prepare(&st, tr.handle(), unsigned(sql.size()), sql.constData(),
                                    unsigned(tr.attachment().dialect()), IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    IMessageMetadata* meta = nullptr;
    IResultSet* cursor = nullptr;
    // Ends the cursor, then the metadata, then the statement, with a Status of its own so a
    // failing close neither disturbs st nor throws.
    auto cleanup = [&] {
        Status s2;
        if (cursor) finish(cursor, s2, [](IResultSet* c, CheckStatusWrapper* s) { c->close(s); });
        if (meta) meta->release();
        stmt->release();
    };
    try {
        meta = stmt->getOutputMetadata(&st);
        st.check();
        unsigned length = 0;
        result.columns = describe(meta, length);
        for (Column& c : result.columns) c.blobById = blobsById;
        const bool hasCursor = stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR;
        st.check();
        if (!hasCursor) {
            // A statement without a cursor: run it; its row is not kept.
            const bool hasOutput = !result.columns.isEmpty();
            // At least one byte, so data() points at storage even when the message length is 0.
            std::vector<unsigned char> buffer(length ? length : 1);
            stmt->execute(&st, tr.handle(), nullptr, nullptr, hasOutput ? meta : nullptr,
                          hasOutput ? buffer.data() : nullptr);
            st.check();
            cleanup();
            return result;
        }
        cursor = stmt->openCursor(&st, tr.handle(), nullptr, nullptr, meta, 0);
        st.check();
        std::vector<unsigned char> buffer(length);
        fetchRows(cursor, st, tr, result.columns, buffer.data(), result.rows);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    return result;
}

} // namespace fb

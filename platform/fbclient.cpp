#include "platform/fbclient.h"
#include "platform/exceptions.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <dlfcn.h>
#include <cstring>

using namespace Firebird;

namespace fb {

namespace {

// A status wrapper that turns errors into EDatabaseError.
class Status {
public:
    Status() : status_(Library::instance().master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    CheckStatusWrapper* operator&() { return &wrapper_; }
    void check() {
        if (wrapper_.getState() & IStatus::STATE_ERRORS) {
            const QString text = statusText(status_);
            wrapper_.init();
            throw EDatabaseError(text);
        }
    }
private:
    IStatus* status_;
    CheckStatusWrapper wrapper_;
};

template <typename T>
T* checked(Status& st, T* result)
{
    st.check();
    return result;
}

} // namespace

QByteArray Library::fileName()
{
    const QByteArray env = qgetenv("TESSOMAR_FBCLIENT");
    return env.isEmpty() ? QByteArray("libfbclient.so.2") : env;
}

Library& Library::instance()
{
    static Library library;
    return library;
}

Library::Library()
{
    const QByteArray name = fileName();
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
    const unsigned n = Library::instance().util()->formatStatus(buffer, sizeof buffer - 1, status);
    buffer[std::min<unsigned>(n, sizeof buffer - 1)] = '\0';
    // The texts name paths and servers: UTF-8 when they are valid UTF-8
    // (only then does the decoded text give the same bytes back).
    const QByteArray bytes(buffer);
    const QString utf8 = QString::fromUtf8(bytes);
    return (utf8.toUtf8() == bytes ? utf8 : QString::fromLatin1(bytes)).trimmed();
}

Attachment::Attachment(const ConnectOptions& options)
    : dialect_(options.dialect)
{
    Library& lib = Library::instance();
    Status st;
    IXpbBuilder* dpb = checked(st, lib.util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
    auto add = [&](unsigned char tag, const QByteArray& value) {
        dpb->insertBytes(&st, tag, value.constData(), unsigned(value.size()));
        st.check();
    };
    try {
        if (!options.user.isEmpty()) add(isc_dpb_user_name, options.user);
        if (!options.password.isEmpty()) add(isc_dpb_password, options.password);
        if (!options.role.isEmpty()) add(isc_dpb_sql_role_name, options.role);
        add(isc_dpb_lc_ctype, options.charSet.isEmpty() ? QByteArray("NONE") : options.charSet);
        dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
        st.check();
        attachment_ = lib.provider()->attachDatabase(&st, options.database.constData(),
                                                      dpb->getBufferLength(&st), dpb->getBuffer(&st));
        st.check();
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
}

Attachment::~Attachment()
{
    if (attachment_) {
        Status st;
        attachment_->detach(&st);
        if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
            // A broken connection cannot be detached cleanly: drop it.
        }
        attachment_->release();
    }
}

void Attachment::detach()
{
    if (!attachment_) return;
    Status st;
    attachment_->detach(&st);
    IAttachment* a = attachment_;
    attachment_ = nullptr;
    const bool failed = st.operator&()->getState() & IStatus::STATE_ERRORS;
    a->release();
    if (failed) st.check();
}

Transaction::Transaction(Attachment& attachment)
    : attachment_(attachment)
{
    static const unsigned char tpb[] = {
        isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
    };
    Status st;
    transaction_ = attachment.handle()->startTransaction(&st, sizeof tpb, tpb);
    st.check();
}

Transaction::~Transaction()
{
    if (transaction_) {
        Status st;
        transaction_->rollback(&st);
        transaction_->release();
    }
}

void Transaction::commit()
{
    if (!transaction_) return;
    Status st;
    transaction_->commit(&st);
    st.check();
    transaction_->release();
    transaction_ = nullptr;
}

void Transaction::rollback()
{
    if (!transaction_) return;
    Status st;
    transaction_->rollback(&st);
    ITransaction* t = transaction_;
    transaction_ = nullptr;
    const bool failed = st.operator&()->getState() & IStatus::STATE_ERRORS;
    t->release();
    if (failed) st.check();
}

namespace {

Column::Type columnType(unsigned sqlType)
{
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

QByteArray readBlob(Transaction& tr, ISC_QUAD id)
{
    Status st;
    IBlob* blob = tr.attachment().handle()->openBlob(&st, tr.handle(), &id, 0, nullptr);
    st.check();
    QByteArray data;
    char buffer[16384];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            data.append(buffer, int(got));
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA) break;
        blob->release();
        st.check();
        break;
    }
    blob->close(&st);
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) blob->release();
    return data;
}

QTime decodeTime(ISC_TIME t)
{
    unsigned h, m, s, f;
    Library::instance().util()->decodeTime(t, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

QDate decodeDate(ISC_DATE d)
{
    unsigned y, m, day;
    Library::instance().util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

} // namespace

ResultSet fetchAll(Transaction& tr, const QByteArray& sql)
{
    ResultSet result;
    Status st;
    IAttachment* att = tr.attachment().handle();
    IStatement* stmt = att->prepare(&st, tr.handle(), 0, sql.constData(), unsigned(tr.attachment().dialect()),
                                    IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    IMessageMetadata* meta = nullptr;
    IResultSet* cursor = nullptr;
    auto cleanup = [&] {
        Status s2;
        if (cursor) { cursor->close(&s2); if (s2.operator&()->getState() & IStatus::STATE_ERRORS) cursor->release(); }
        if (meta) meta->release();
        stmt->release();
    };
    try {
        meta = stmt->getOutputMetadata(&st);
        st.check();
        const unsigned count = meta->getCount(&st);
        st.check();
        for (unsigned i = 0; i < count; ++i) {
            Column c;
            c.name = meta->getAlias(&st, i);
            c.type = columnType(meta->getType(&st, i));
            c.scale = meta->getScale(&st, i);
            c.length = int(meta->getLength(&st, i));
            c.subType = meta->getSubType(&st, i);
            c.nullable = meta->isNullable(&st, i);
            c.offset = meta->getOffset(&st, i);
            c.nullOffset = meta->getNullOffset(&st, i);
            st.check();
            result.columns.append(c);
        }
        const unsigned length = meta->getMessageLength(&st);
        st.check();
        const bool hasCursor = stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR;
        st.check();
        if (!hasCursor) {
            // A statement without a cursor: run it and return its single row, if any.
            std::vector<unsigned char> buffer(length ? length : 1);
            stmt->execute(&st, tr.handle(), nullptr, nullptr, count ? meta : nullptr, count ? buffer.data() : nullptr);
            st.check();
            cleanup();
            return result;
        }
        cursor = stmt->openCursor(&st, tr.handle(), nullptr, nullptr, meta, 0);
        st.check();
        std::vector<unsigned char> buffer(length);
        const unsigned char* b = buffer.data();
        while (cursor->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
            Row row(result.columns.size());
            for (int i = 0; i < result.columns.size(); ++i) {
                const Column& c = result.columns[i];
                if (*reinterpret_cast<const short*>(b + c.nullOffset)) continue;
                const unsigned char* p = b + c.offset;
                Value& v = row[size_t(i)];
                switch (c.type) {
                case Column::Text: v = Value::bytes(QByteArray(reinterpret_cast<const char*>(p), c.length)); break;
                case Column::Varying: {
                    const unsigned short n = *reinterpret_cast<const unsigned short*>(p);
                    v = Value::bytes(QByteArray(reinterpret_cast<const char*>(p + 2), n));
                    break;
                }
                case Column::Short: {
                    const qint64 n = *reinterpret_cast<const qint16*>(p);
                    v = c.scale < 0 ? Value::decimal(n, c.scale) : Value::integer(n);
                    break;
                }
                case Column::Long: {
                    const qint64 n = *reinterpret_cast<const qint32*>(p);
                    v = c.scale < 0 ? Value::decimal(n, c.scale) : Value::integer(n);
                    break;
                }
                case Column::Int64: {
                    const qint64 n = *reinterpret_cast<const qint64*>(p);
                    v = c.scale < 0 ? Value::decimal(n, c.scale) : Value::integer(n);
                    break;
                }
                case Column::Float: v = Value::floating(*reinterpret_cast<const float*>(p)); break;
                case Column::Double: v = Value::floating(*reinterpret_cast<const double*>(p)); break;
                case Column::Date: v = Value::date(decodeDate(*reinterpret_cast<const ISC_DATE*>(p))); break;
                case Column::Time: v = Value::time(decodeTime(*reinterpret_cast<const ISC_TIME*>(p))); break;
                case Column::Timestamp: {
                    const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                    v = Value::timestamp(QDateTime(decodeDate(ts->timestamp_date), decodeTime(ts->timestamp_time)));
                    break;
                }
                case Column::Blob: v = Value::bytes(readBlob(tr, *reinterpret_cast<const ISC_QUAD*>(p))); break;
                case Column::Boolean: v = Value::boolean(*p != 0); break;
                case Column::Other: break;
                }
            }
            result.rows.push_back(std::move(row));
        }
        st.check();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    cursor = nullptr;
    return result;
}

} // namespace fb

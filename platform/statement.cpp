#include "platform/statement.h"
#include "platform/exceptions.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <climits>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace fb {

namespace {

// Turns errors into EDatabaseError; a broken link marks the attachment lost.
class Status {
public:
    explicit Status(Attachment* attachment = nullptr)
        : status_(Library::instance().master()->getStatus()), wrapper_(status_), attachment_(attachment) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const { return wrapper_.getState() & IStatus::STATE_ERRORS; }
    void check()
    {
        if (failed()) {
            if (attachment_ && linkLost(status_)) attachment_->markLost();
            const QString text = statusText(status_);
            wrapper_.init();
            throw EDatabaseError(text);
        }
    }
private:
    IStatus* status_;
    CheckStatusWrapper wrapper_;
    Attachment* attachment_;
};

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

QList<Column> describe(IMessageMetadata* meta, unsigned& length)
{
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

QByteArray withoutTrailingBlanks(const QByteArray& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == ' ') --n;
    return text.left(n);
}

// The whole number scaled for a numeric parameter of the scale (<= 0).
bool scaled(qint64 value, int scale, qint64& out)
{
    out = value;
    for (int s = scale; s < 0; ++s) {
        if (out > std::numeric_limits<qint64>::max() / 10 || out < std::numeric_limits<qint64>::min() / 10)
            return false;
        out *= 10;
    }
    return true;
}

QByteArray readBlob(Transaction& tr, ISC_QUAD id)
{
    Status st(&tr.attachment());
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
        if (rc != IStatus::RESULT_NO_DATA) {
            blob->release();
            st.check();
        }
        break;
    }
    blob->close(&st);
    if (st.failed()) blob->release();
    return data;
}

QDate decodeDate(ISC_DATE d)
{
    unsigned y, m, day;
    Library::instance().util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

QTime decodeTime(ISC_TIME t)
{
    unsigned h, m, s, f;
    Library::instance().util()->decodeTime(t, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

Value decode(Transaction& tr, const Column& c, const unsigned char* message)
{
    if (*reinterpret_cast<const short*>(message + c.nullOffset)) return Value::null();
    const unsigned char* p = message + c.offset;
    auto number = [&](qint64 n) { return c.scale < 0 ? Value::decimal(n, c.scale) : Value::integer(n); };
    switch (c.type) {
    case Column::Text: return Value::bytes(QByteArray(reinterpret_cast<const char*>(p), c.length));
    case Column::Varying:
        return Value::bytes(QByteArray(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const quint16*>(p)));
    case Column::Short: return number(*reinterpret_cast<const qint16*>(p));
    case Column::Long: return number(*reinterpret_cast<const qint32*>(p));
    case Column::Int64: return number(*reinterpret_cast<const qint64*>(p));
    case Column::Float: return Value::floating(*reinterpret_cast<const float*>(p));
    case Column::Double: return Value::floating(*reinterpret_cast<const double*>(p));
    case Column::Date: return Value::date(decodeDate(*reinterpret_cast<const ISC_DATE*>(p)));
    case Column::Time: return Value::time(decodeTime(*reinterpret_cast<const ISC_TIME*>(p)));
    case Column::Timestamp: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        return Value::timestamp(QDateTime(decodeDate(ts->timestamp_date), decodeTime(ts->timestamp_time)));
    }
    case Column::Blob: return Value::bytes(readBlob(tr, *reinterpret_cast<const ISC_QUAD*>(p)));
    case Column::Boolean: return Value::boolean(*p != 0);
    case Column::Other: break;
    }
    return Value::null();
}

} // namespace

Statement::Statement(Transaction& transaction, const QByteArray& sql)
{
    Attachment& att = transaction.attachment();
    Status st(&att);
    statement_ = att.handle()->prepare(&st, transaction.handle(), unsigned(sql.size()), sql.constData(),
                                       unsigned(att.dialect()), IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    try {
        input_ = statement_->getInputMetadata(&st);
        st.check();
        output_ = statement_->getOutputMetadata(&st);
        st.check();
        parameters_ = describe(input_, inputLength_);
        columns_ = describe(output_, outputLength_);
        hasCursor_ = statement_->getFlags(&st) & IStatement::FLAG_HAS_CURSOR;
        st.check();
    } catch (...) {
        release();
        throw;
    }
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    if (input_) input_->release();
    if (output_) output_->release();
    input_ = output_ = nullptr;
    if (!statement_) return;
    IStatement* s = statement_;
    statement_ = nullptr;
    // free() releases the interface only when it succeeds; a detached or
    // broken attachment makes it fail, and the interface is released here.
    Status st;
    s->free(&st);
    if (st.failed()) s->release();
}

bool Statement::fits(int index, const Value& value) const
{
    const Column& c = parameters_.at(index);
    switch (value.kind) {
    case Value::Null: return true;
    case Value::Text:
        return (c.type == Column::Text || c.type == Column::Varying)
            && withoutTrailingBlanks(value.text).size() <= c.length;
    case Value::Int: {
        qint64 n = 0;
        switch (c.type) {
        case Column::Short: return scaled(value.i, c.scale, n) && n >= SHRT_MIN && n <= SHRT_MAX;
        case Column::Long: return scaled(value.i, c.scale, n) && n >= INT_MIN && n <= INT_MAX;
        case Column::Int64: return scaled(value.i, c.scale, n);
        case Column::Float:
        case Column::Double: return true;
        case Column::Text:
        case Column::Varying: return QByteArray::number(value.i).size() <= c.length;
        default: return false;
        }
    }
    default: return false;
    }
}

void Statement::encode(int index, const Value& value, unsigned char* message) const
{
    const Column& c = parameters_.at(index);
    if (!fits(index, value))
        throw EDatabaseError(QStringLiteral("Value of parameter %1 does not fit its type").arg(index + 1));
    short* null = reinterpret_cast<short*>(message + c.nullOffset);
    *null = value.isNull() ? -1 : 0;
    if (value.isNull()) return;
    unsigned char* p = message + c.offset;
    if (c.type == Column::Text || c.type == Column::Varying) {
        QByteArray text = value.kind == Value::Int ? QByteArray::number(value.i) : value.text;
        if (text.size() > c.length) text = withoutTrailingBlanks(text);
        if (c.type == Column::Text) {
            std::memset(p, ' ', size_t(c.length));
            std::memcpy(p, text.constData(), size_t(text.size()));
        } else {
            *reinterpret_cast<quint16*>(p) = quint16(text.size());
            std::memcpy(p + 2, text.constData(), size_t(text.size()));
        }
        return;
    }
    qint64 n = 0;
    scaled(value.i, c.scale, n);
    switch (c.type) {
    case Column::Short: *reinterpret_cast<qint16*>(p) = qint16(n); break;
    case Column::Long: *reinterpret_cast<qint32*>(p) = qint32(n); break;
    case Column::Int64: *reinterpret_cast<qint64*>(p) = n; break;
    case Column::Float: *reinterpret_cast<float*>(p) = float(value.i); break;
    case Column::Double: *reinterpret_cast<double*>(p) = double(value.i); break;
    default: break;
    }
}

std::vector<Row> Statement::execute(Transaction& transaction, const std::vector<Value>& values)
{
    if (!statement_) throw EDatabaseError(QStringLiteral("The statement has been released"));
    if (int(values.size()) != parameterCount())
        throw EDatabaseError(QStringLiteral("The statement takes %1 parameters, %2 given")
                                 .arg(parameterCount()).arg(values.size()));
    std::vector<unsigned char> in(inputLength_ ? inputLength_ : 1);
    for (int i = 0; i < parameterCount(); ++i) encode(i, values[size_t(i)], in.data());

    Status st(&transaction.attachment());
    std::vector<Row> rows;
    std::vector<unsigned char> out(outputLength_ ? outputLength_ : 1);
    if (!hasCursor_) {
        statement_->execute(&st, transaction.handle(), input_, in.data(), output_, out.data());
        st.check();
        return rows;
    }
    IResultSet* cursor = statement_->openCursor(&st, transaction.handle(), input_, in.data(), output_, 0);
    st.check();
    auto close = [&] {
        Status s2;
        cursor->close(&s2);
        if (s2.failed()) cursor->release();
    };
    try {
        while (cursor->fetchNext(&st, out.data()) == IStatus::RESULT_OK) {
            Row row(size_t(columns_.size()));
            for (int i = 0; i < columns_.size(); ++i) row[size_t(i)] = decode(transaction, columns_[i], out.data());
            rows.push_back(std::move(row));
        }
        st.check();
    } catch (...) {
        close();
        throw;
    }
    close();
    return rows;
}

} // namespace fb

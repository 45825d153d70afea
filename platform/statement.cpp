/*
 * Prepares Firebird statements, packs parameter values into the input message its metadata lays
 * out, and runs them through a cursor or a single execute. The constructor reads the parameter and
 * column descriptions and message lengths that fits(), encode() and execute() rely on. execute()
 * checks the parameter count, encodes every value into one buffer, then fetches all rows before
 * closing the cursor. Blob parameters are written as new blobs in the caller's transaction while
 * encoding, before the statement runs.
 */
#include "platform/statement.h"
#include "platform/exceptions.h"
#include "platform/fbinternal.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace fb {

namespace {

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
    // Multiplies by ten once per step of negative scale. For example, 12 at scale -2 gives 1200;
    // the bound check comes before each multiplication, so an overflow returns false instead of
    // wrapping.
    for (int s = scale; s < 0; ++s) {
        if (out > std::numeric_limits<qint64>::max() / 10 || out < std::numeric_limits<qint64>::min() / 10)
            return false;
        out *= 10;
    }
    return true;
}

// A new blob holding the bytes, written in segments of at most 64 KiB - 1.
ISC_QUAD writeBlob(Transaction& tr, const QByteArray& data)
{
    Status st(&tr.attachment());
    ISC_QUAD id{};
    IBlob* blob = tr.attachment().handle()->createBlob(&st, tr.handle(), &id, 0, nullptr);
    st.check();
    try {
        // For example, 150000 bytes go as segments of 65535, 65535 and 18930; empty data writes no
        // segment and still gives a closed, empty blob.
        for (qsizetype at = 0; at < data.size(); at += 65535) {
            const qsizetype n = std::min<qsizetype>(65535, data.size() - at);
            blob->putSegment(&st, unsigned(n), data.constData() + at);
            st.check();
        }
    } catch (...) {
        // The cancel gets its own status, so the original error is what is rethrown.
        Status s2;
        finish(blob, s2, [](IBlob* b, CheckStatusWrapper* w) { b->cancel(w); });
        throw;
    }
    finish(blob, st, [](IBlob* b, CheckStatusWrapper* w) { b->close(w); });
    st.check();
    return id;
}

} // namespace

Statement::Statement(Transaction& transaction, const QByteArray& sql)
{
    Attachment& att = transaction.attachment();
    Status st(&att);
    statement_ = att.handle()->prepare(&st, transaction.handle(), unsigned(sql.size()), sql.constData(),
                                       unsigned(att.dialect()), IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    // Once prepare has succeeded, a failure while reading the metadata releases the statement and
    // any metadata already obtained, so nothing leaks from a half-built object.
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
    // A detached or broken attachment makes free() fail; the reference is
    // then released.
    Status st;
    finish(statement_, st, [](IStatement* s, CheckStatusWrapper* w) { s->free(w); });
}

bool Statement::fits(int index, const Value& value) const
{
    const Column& c = parameters_.at(index);
    switch (value.kind) {
    case Value::Null: return true;
    case Value::Text:
        return c.type == Column::Blob
            || ((c.type == Column::Text || c.type == Column::Varying)
                && withoutTrailingBlanks(value.text).size() <= c.length);
    case Value::Int: {
        qint64 n = 0;
        switch (c.type) {
        case Column::Short: return scaled(value.i, c.scale, n) && n >= SHRT_MIN && n <= SHRT_MAX;
        case Column::Long: return scaled(value.i, c.scale, n) && n >= INT_MIN && n <= INT_MAX;
        case Column::Int64: return scaled(value.i, c.scale, n);
        case Column::Float:
        case Column::Double: return true;
        case Column::Text:
        // The decimal form counts its sign: -123 needs a length of 4.
        case Column::Varying: return QByteArray::number(value.i).size() <= c.length;
        default: return false;
        }
    }
    default: return false;
    }
}

void Statement::encode(Transaction& transaction, int index, const Value& value, unsigned char* message) const
{
    const Column& c = parameters_.at(index);
    if (!fits(index, value))
        throw EDatabaseError(QStringLiteral("Value of parameter %1 does not fit its type").arg(index + 1));
    short* null = reinterpret_cast<short*>(message + c.nullOffset);
    *null = value.isNull() ? -1 : 0;
    if (value.isNull()) return;
    unsigned char* p = message + c.offset;
    if (c.type == Column::Blob) {
        *reinterpret_cast<ISC_QUAD*>(p) = writeBlob(transaction, value.text);
        return;
    }
    if (c.type == Column::Text || c.type == Column::Varying) {
        QByteArray text = value.kind == Value::Int ? QByteArray::number(value.i) : value.text;
        if (text.size() > c.length) text = withoutTrailingBlanks(text);
        if (c.type == Column::Text) {
            // A fixed-length parameter is blank-padded to its full length, with the text copied
            // over the start.
            std::memset(p, ' ', size_t(c.length));
            std::memcpy(p, text.constData(), size_t(text.size()));
        } else {
            *reinterpret_cast<quint16*>(p) = quint16(text.size());
            std::memcpy(p + 2, text.constData(), size_t(text.size()));
        }
        return;
    }
    qint64 n = 0;
    // The fits check above guarantees this scaling succeeded and the result lies within the target
    // range.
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
    // Sized at least one byte, so data() points to a buffer even for a statement with no
    // parameters or no columns.
    std::vector<unsigned char> in(inputLength_ ? inputLength_ : 1);
    for (int i = 0; i < parameterCount(); ++i) encode(transaction, i, values[size_t(i)], in.data());

    Status st(&transaction.attachment());
    std::vector<Row> rows;
    std::vector<unsigned char> out(outputLength_ ? outputLength_ : 1);
    // A statement without a cursor returns its single output row, if any, only into the buffer;
    // the returned list is empty.
    if (!hasCursor_) {
        statement_->execute(&st, transaction.handle(), input_, in.data(), output_, out.data());
        st.check();
        return rows;
    }
    IResultSet* cursor = statement_->openCursor(&st, transaction.handle(), input_, in.data(), output_, 0);
    st.check();
    auto close = [&] {
        // Closing uses its own status, so a close failure cannot overwrite st or replace an error
        // being rethrown.
        Status s2;
        finish(cursor, s2, [](IResultSet* c, CheckStatusWrapper* w) { c->close(w); });
    };
    try {
        fetchRows(cursor, st, transaction, columns_, out.data(), rows);
    } catch (...) {
        close();
        throw;
    }
    close();
    return rows;
}

} // namespace fb

/*
 * Streams a query's rows through a cursor in its own snapshot transaction and decodes each column
 * only when it is first read. The constructor first counts the rows by running the query without
 * its ORDER BY inside COUNT(*), in the same snapshot, so count_ agrees with what the cursor
 * returns. It then prepares the statement, sizes the message buffer from the output metadata and
 * opens the cursor. next fetches into that buffer and clears the decoded flags, and restart
 * reopens the cursor at the first row.
 */
#include "platform/cursor.h"
#include "platform/exceptions.h"
#include "platform/fbinternal.h"
#include "platform/sqltext.h"

using namespace Firebird;

namespace fb {

SnapshotCursor::SnapshotCursor(Attachment& attachment, const QByteArray& sql)
    : attachment_(attachment), transaction_(std::make_unique<Transaction>(attachment, Transaction::Snapshot{}))
{
    try {
        const ResultSet counted = fetchAll(*transaction_, "SELECT COUNT(*) FROM (" + withoutOrderBy(sql) + ")");
        count_ = counted.rows.empty() ? 0 : counted.rows.front().front().i;
        Status st(&attachment_);
        statement_ = attachment_.handle()->prepare(&st, transaction_->handle(), unsigned(sql.size()), sql.constData(),
                                                   unsigned(attachment_.dialect()),
                                                   IStatement::PREPARE_PREFETCH_METADATA);
        st.check();
        meta_ = statement_->getOutputMetadata(&st);
        st.check();
        unsigned length = 0;
        columns_ = describe(meta_, length);
        // A statement with no output columns still gets a one-byte buffer, so message_.data() can
        // be passed.
        message_.resize(length ? length : 1);
        row_.resize(size_t(columns_.size()));
        decoded_.assign(size_t(columns_.size()), false);
        openCursor();
    } catch (...) {
        closeCursor();
        if (meta_) meta_->release();
        if (statement_) statement_->release();
        throw;
    }
}

SnapshotCursor::~SnapshotCursor()
{
    closeCursor();
    if (meta_) meta_->release();
    if (statement_) statement_->release();
    // The transaction only read: its end is a rollback, quietly.
}

void SnapshotCursor::openCursor()
{
    Status st(&attachment_);
    cursor_ = statement_->openCursor(&st, transaction_->handle(), nullptr, nullptr, meta_, 0);
    st.check();
    onRow_ = false;
}

void SnapshotCursor::closeCursor()
{
    if (!cursor_) return;
    Status st;
    finish(cursor_, st, [](IResultSet* c, CheckStatusWrapper* s) { c->close(s); });
}

bool SnapshotCursor::next()
{
    if (!cursor_) return false;
    Status st(&attachment_);
    const int rc = cursor_->fetchNext(&st, message_.data());
    if (rc == IStatus::RESULT_OK) {
        onRow_ = true;
        std::fill(decoded_.begin(), decoded_.end(), false);
        return true;
    }
    // A result other than a row is checked for an error and then closes the cursor, so later calls
    // return false without fetching.
    st.check();
    onRow_ = false;
    closeCursor();
    return false;
}

const Value& SnapshotCursor::value(int column)
{
    static const Value null;
    // Before the first row and after the end, every column reads as a null Value.
    if (!onRow_) return null;
    const size_t c = size_t(column);
    // Reading column 2 twice on one row decodes it once, and columns never read are never decoded.
    if (!decoded_[c]) {
        row_[c] = decodeValue(*transaction_, columns_[column], message_.data());
        decoded_[c] = true;
    }
    return row_[c];
}

void SnapshotCursor::restart()
{
    closeCursor();
    openCursor();
}

} // namespace fb

#pragma once
// The rows of a query read in a read-only snapshot transaction of their own:
// counted first with the statement's filter, then walked by a forward-only
// cursor, so that the count and the rows agree however the database changes
// meanwhile. Only the current row is held, and a column is decoded when it
// is read.
#include "platform/fbclient.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
class IResultSet;
}

namespace fb {

class SnapshotCursor {
public:
    // Starts the transaction, counts the rows and opens the cursor.
    SnapshotCursor(Attachment& attachment, const QByteArray& sql);
    // Closes the cursor and ends the transaction without raising.
    ~SnapshotCursor();
    SnapshotCursor(const SnapshotCursor&) = delete;
    SnapshotCursor& operator=(const SnapshotCursor&) = delete;

    qint64 count() const { return count_; }
    const QList<Column>& columns() const { return columns_; }

    // Moves to the next row; false after the last.
    bool next();
    // A column of the current row.
    const Value& value(int column);
    // Back before the first row, in the same snapshot.
    void restart();

private:
    void openCursor();
    void closeCursor();

    Attachment& attachment_;
    std::unique_ptr<Transaction> transaction_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* meta_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    std::vector<unsigned char> message_;
    QList<Column> columns_;
    Row row_;
    std::vector<bool> decoded_;
    bool onRow_ = false;
    qint64 count_ = 0;
};

} // namespace fb

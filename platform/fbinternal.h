#pragma once
// Pieces of the client layer shared by its units (fbclient.cpp,
// statement.cpp): the status wrapper, the end of a client object, result
// descriptions and the decoding of a row's values. Only the platform's
// Firebird units include this.
#include "platform/fbclient.h"

#include <firebird/Interface.h>

namespace fb {

// Turns errors into EDatabaseError. Given the attachment that the call works
// on, it marks it lost when the error says that the link is broken.
class Status {
public:
    explicit Status(Attachment* attachment = nullptr);
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const { return wrapper_.getState() & Firebird::IStatus::STATE_ERRORS; }
    void check();

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
    Attachment* attachment_;
};

// commit(), rollback(), detach(), close() and free() dispose of the object
// when they succeed; after a failure the caller still holds its reference.
// Ends `object` by `end` and releases what is left: the object is gone
// afterwards either way. Returns whether `end` succeeded.
template <typename T, typename End>
bool finish(T*& object, Status& st, End end)
{
    T* o = object;
    object = nullptr;
    end(o, &st);
    if (!st.failed()) return true;
    o->release();
    return false;
}

// The columns of a message and its length in bytes.
QList<Column> describe(Firebird::IMessageMetadata* meta, unsigned& length);

// The value of a column in a fetched message; blobs are read in `tr`.
Value decodeValue(Transaction& tr, const Column& column, const unsigned char* message);

// Fetches every remaining row of the cursor into `rows`, decoding each
// message of `columns` fetched into `message`.
void fetchRows(Firebird::IResultSet* cursor, Status& st, Transaction& tr, const QList<Column>& columns,
               unsigned char* message, std::vector<Row>& rows);

} // namespace fb

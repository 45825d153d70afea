#pragma once
// A statement prepared once and run many times with '?' parameters. Values
// enter only as parameters; every row of a run is fetched before execute()
// returns. The statement is released exactly once, by release() or the
// destructor, and releasing it after its attachment has been detached or has
// lost its link is harmless.
#include "platform/fbclient.h"

#include <QByteArray>
#include <QList>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
}

namespace fb {

class Statement {
public:
    // Prepares the text (passed with its length) in the transaction's attachment.
    Statement(Transaction& transaction, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const { return int(parameters_.size()); }
    const Column& parameter(int index) const { return parameters_.at(index); }
    const QList<Column>& columns() const { return columns_; }

    // Whether the value can be sent as the parameter without a conversion
    // error: NULL always; a text to a text parameter when it is no longer
    // than the parameter once its trailing blanks are left out; a whole
    // number to a numeric parameter within its range, or to a text
    // parameter as its decimal digits; a text to a blob parameter, which
    // is written as a new blob.
    bool fits(int index, const Value& value) const;

    // Runs the statement with one value per parameter, in any transaction of
    // the same attachment, and returns every row. A value that does not fit
    // raises EDatabaseError before anything is sent.
    std::vector<Row> execute(Transaction& transaction, const std::vector<Value>& values);

    void release();

private:
    void encode(Transaction& transaction, int index, const Value& value, unsigned char* message) const;

    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* input_ = nullptr;
    Firebird::IMessageMetadata* output_ = nullptr;
    unsigned inputLength_ = 0;
    unsigned outputLength_ = 0;
    bool hasCursor_ = false;
    QList<Column> parameters_;
    QList<Column> columns_;
};

} // namespace fb

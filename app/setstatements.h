#pragma once
// Batch statements of the reconciliation run. One EXECUTE BLOCK runs a
// statement of the single-row comparison once for every key of a batch: the
// keys arrive packed in one text blob of character set NONE; each text key
// goes into a variable of character set NONE and each id into a BIGINT, put
// where the statement compares its literal, so that the database converts,
// collates and pads the value as it does the literal. For every key whose
// statement returns a row the block returns the key's position (from 1) and
// that first row's leading columns, typed as the statement types them.
#include "platform/fbclient.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <vector>

enum class KeyKind { Text, Id };

// Bytes of one chunk of packed keys; a key field may be this long less the
// heads of its record.
constexpr int kKeyChunk = 32000;

// The keys' fields packed for the block: chunks of at most kKeyChunk bytes,
// each "LLLLL" (its length, 5 digits) and whole records; a record is its
// fields, each its length in two bytes (high byte first) and its bytes. None
// when a record does not fit a chunk.
std::optional<QByteArray> packKeys(const std::vector<std::vector<QByteArray>>& keys);

// The same, a key at a time.
class KeyPacker {
public:
    // Adds a key's record; false when it does not fit a chunk.
    bool add(const std::vector<QByteArray>& fields);
    // What has been packed; the packer starts anew.
    QByteArray take();

private:
    void closeChunk();
    QByteArray out_;
    qsizetype chunk_ = -1;   // where the open chunk's head stands
};

// The variable names that stand for the keys in the statement: ":K1", ...
QList<QByteArray> keyVariables(int count);

// The block for `select` (the statement with keyVariables in the places of
// its literals), whose columns are declared by `types` (one for each column
// of the statement, in order), of which the first `returned` are returned.
// Text keys go into variables of `width` characters (1 to kKeyChunk).
QByteArray batchBlock(const QByteArray& select, const QList<KeyKind>& keys, const QList<QByteArray>& types,
                      int returned, int width = kKeyChunk);

// The width of the text variables for keys of at most `longest` bytes: a
// power of two from 32, at most kKeyChunk. Narrow variables are faster.
int keyWidth(qsizetype longest);

struct CharSet {
    QByteArray name;
    int bytesPerCharacter = 1;
};

// The declaration of a column's type ("NUMERIC(18,2)", "CHAR(3) CHARACTER SET
// UTF8", ...); `charSet` describes the column's character set where it has
// one. Empty for a type that a block cannot declare.
QByteArray typeDeclaration(const fb::Column& column, const CharSet* charSet);

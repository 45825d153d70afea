/*
 * Packs the keys of a batch into chunked text and builds the EXECUTE BLOCK that reads the same
 * layout back and runs one statement per key. KeyPacker appends records to out_, and chunk_ marks
 * the placeholder head of the open chunk. closeChunk writes that chunk's body length into the
 * placeholder, and take closes the last chunk and hands the bytes over. The block's inner loops
 * read chunk heads, then two-byte field lengths, mirroring add, and typeDeclaration supplies the
 * declarations of its column variables.
 */
#include "app/setstatements.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kHead = 5;   // digits of a length

QByteArray head(qsizetype length)
{
    // Zero-padded to five digits, e.g. 317 gives "00317"; a chunk body never exceeds kKeyChunk
    // (32000), so the head stays five digits.
    return QByteArray::number(length).rightJustified(kHead, '0');
}

} // namespace

bool KeyPacker::add(const std::vector<QByteArray>& fields)
{
    qsizetype size = 0;
    // Each field costs two length bytes plus its bytes; a record over kKeyChunk fits no chunk,
    // which also keeps every field length below 65536 for its two bytes.
    for (const QByteArray& field : fields) size += 2 + field.size();
    if (size > kKeyChunk) return false;
    // The open chunk's body is everything after its head: a head at 0 with out_ at 31990 bytes
    // leaves a body of 31985, so a 20-byte record (32005) closes it and starts a new chunk.
    if (chunk_ >= 0 && out_.size() - chunk_ - kHead + size > kKeyChunk) closeChunk();
    if (chunk_ < 0) {
        chunk_ = out_.size();
        out_ += QByteArray(kHead, '0');
    }
    for (const QByteArray& field : fields) {
        // High byte first: a 300-byte field gets bytes 1 and 44, which the block reads back as 1 *
        // 256 + 44.
        out_ += char((field.size() >> 8) & 0xff);
        out_ += char(field.size() & 0xff);
        out_ += field;
    }
    return true;
}

QByteArray KeyPacker::take()
{
    closeChunk();
    // out_ is left empty and chunk_ at -1, so the packer can be filled again; with nothing added
    // the result is empty.
    return std::exchange(out_, QByteArray());
}

void KeyPacker::closeChunk()
{
    if (chunk_ >= 0) out_.replace(chunk_, kHead, head(out_.size() - chunk_ - kHead));
    chunk_ = -1;
}

std::optional<QByteArray> packKeys(const std::vector<std::vector<QByteArray>>& keys)
{
    KeyPacker packer;
    for (const std::vector<QByteArray>& key : keys) {
        // The first record that fits no chunk discards everything packed so far; no keys at all
        // give an empty but present result.
        if (!packer.add(key)) return std::nullopt;
    }
    return packer.take();
}

QList<QByteArray> keyVariables(int count)
{
    QList<QByteArray> names;
    for (int i = 1; i <= count; ++i) names.append(":K" + QByteArray::number(i));
    return names;
}

int keyWidth(qsizetype longest)
{
    int width = 32;
    while (width < longest && width < kKeyChunk) width *= 2;
    // Doubles from 32 until it reaches longest: 100 gives 128 and 0 gives 32, while 40000 passes
    // 16384 to 32768, which the cap cuts to 32000.
    return std::min(width, kKeyChunk);
}

QByteArray batchBlock(const QByteArray& select, const QList<KeyKind>& keys, const QList<QByteArray>& types,
                      int returned, int width)
{
    QByteArray outputs = "POS INTEGER";
    QByteArray locals, into, readKeys;
    for (int i = 0; i < types.size(); ++i) {
        const QByteArray name = (i < returned ? "V" : "X") + QByteArray::number(i + 1);
        if (i < returned) outputs += ", " + name + " " + types[i];
        else locals += "DECLARE " + name + " " + types[i] + ";\n";
        into += (i ? ", :" : ":") + name;
    }
    for (int i = 0; i < keys.size(); ++i) {
        const QByteArray k = "K" + QByteArray::number(i + 1);
        const bool id = keys[i] == KeyKind::Id;
        locals += "DECLARE " + k
            + (id ? QByteArray(" BIGINT;\n") : " VARCHAR(" + QByteArray::number(width) + ") CHARACTER SET NONE;\n");
        const QByteArray field = "SUBSTRING(C FROM P + 2 FOR N)";
        readKeys += "      N = ASCII_VAL(SUBSTRING(C FROM P FOR 1)) * 256 + ASCII_VAL(SUBSTRING(C FROM P + 1 FOR 1));\n"
                    "      " + k + " = " + (id ? "CAST(" + field + " AS BIGINT)" : field) + ";\n"
                    "      P = P + 2 + N;\n";
    }
    // POS counts records across every chunk, so it is the key's position from 1. Each chunk's head
    // gives its body length CL, which is read into C, declared as wide as kKeyChunk. The FOR loop
    // suspends on the first row and leaves, so a key yields at most one row and a key without a
    // row yields none.
    return "EXECUTE BLOCK (KEYS BLOB SUB_TYPE TEXT CHARACTER SET NONE = ?)\n"
           "RETURNS (" + outputs + ")\nAS\n"
           "DECLARE L BIGINT;\nDECLARE B BIGINT = 1;\nDECLARE H VARCHAR(5) CHARACTER SET NONE;\n"
           "DECLARE CL INTEGER;\nDECLARE C VARCHAR(32000) CHARACTER SET NONE;\nDECLARE P INTEGER;\n"
           "DECLARE N INTEGER;\n" + locals +
           "BEGIN\n"
           "  POS = 0;\n"
           "  L = OCTET_LENGTH(KEYS);\n"
           "  WHILE (B <= L) DO\n"
           "  BEGIN\n"
           "    H = SUBSTRING(KEYS FROM B FOR 5);\n"
           "    CL = CAST(H AS INTEGER);\n"
           "    C = SUBSTRING(KEYS FROM B + 5 FOR CL);\n"
           "    B = B + 5 + CL;\n"
           "    P = 1;\n"
           "    WHILE (P <= CL) DO\n"
           "    BEGIN\n" + readKeys +
           "      POS = POS + 1;\n"
           "      FOR " + select + "\n"
           "      INTO " + into + " DO\n"
           "      BEGIN\n"
           "        SUSPEND;\n"
           "        LEAVE;\n"
           "      END\n"
           "    END\n"
           "  END\n"
           "END";
}

QByteArray typeDeclaration(const fb::Column& c, const CharSet* charSet)
{
    using fb::Column;
    auto exact = [&](const char* whole, int precision) -> QByteArray {
        if (c.scale == 0) return whole;
        // A scaled integer becomes NUMERIC of the type's precision, e.g. an Int64 with scale -2
        // gives NUMERIC(18,2).
        return "NUMERIC(" + QByteArray::number(precision) + "," + QByteArray::number(-c.scale) + ")";
    };
    auto characterSet = [&]() -> QByteArray { return charSet ? " CHARACTER SET " + charSet->name : QByteArray(); };
    switch (c.type) {
    case Column::Short: return exact("SMALLINT", 4);
    case Column::Long: return exact("INTEGER", 9);
    case Column::Int64: return exact("BIGINT", 18);
    case Column::Float: return "FLOAT";
    case Column::Double: return "DOUBLE PRECISION";
    case Column::Date: return "DATE";
    case Column::Time: return "TIME";
    case Column::Timestamp: return "TIMESTAMP";
    case Column::Boolean: return "BOOLEAN";
    case Column::Text:
    case Column::Varying: {
        // The length is in bytes: 12 bytes in a 4-byte character set give CHAR(3); a length that
        // the width does not divide, or no character set, declares nothing.
        if (!charSet || charSet->bytesPerCharacter < 1 || c.length % charSet->bytesPerCharacter) return {};
        const int characters = c.length / charSet->bytesPerCharacter;
        if (characters < 1) return {};
        return (c.type == Column::Text ? "CHAR(" : "VARCHAR(") + QByteArray::number(characters) + ")"
            + characterSet();
    }
    case Column::Blob:
        return "BLOB SUB_TYPE " + QByteArray::number(c.subType) + (c.subType == 1 ? characterSet() : QByteArray());
    case Column::Other: break;
    }
    return {};
}

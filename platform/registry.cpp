/*
 * Loads a registry export file into memory and answers string reads from it. Only the
 * HKEY_LOCAL_MACHINE hive is kept, with key paths and value names case-folded so that lookups
 * ignore case. The path comes from an environment variable, a fixed default or the caller. parse
 * fills keys_ with every key and its ancestors and values_ with typed values per key;
 * OpenKeyReadOnly then selects the key that ReadString reads from.
 */
#include "platform/registry.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

namespace {

// Registry type codes as a .reg file writes them in the hex(n) form; hex(2), for example, holds an
// expandable string.
constexpr int kRegSz = 1;
constexpr int kRegExpandSz = 2;
constexpr int kRegBinary = 3;
constexpr int kRegDword = 4;

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

// A key path below the hive: no leading or trailing backslashes, folded.
QString keyPath(QString path)
{
    // For example "\Software\App\" becomes "software\app".
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return fold(path);
}

// Reads a quoted text starting at s[pos] == '"'; "\\" and "\"" are escapes,
// any other backslash is kept. pos ends after the closing quote.
std::optional<QString> quoted(const QString& s, qsizetype& pos)
{
    QString out;
    // Returns nothing when the closing quote is missing. "C:\Dir\\x" yields C:\Dir\x: the lone
    // backslash is kept and the pair becomes one.
    for (++pos; pos < s.size(); ++pos) {
        const QChar c = s.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c == QLatin1Char('\\') && pos + 1 < s.size()
            && (s.at(pos + 1) == QLatin1Char('\\') || s.at(pos + 1) == QLatin1Char('"'))) {
            ++pos;
            out += s.at(pos);
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> hexBytes(const QString& list)
{
    QByteArray out;
    // Empty tokens are skipped, so a trailing comma is harmless; a token of more than two digits
    // or one that is not hexadecimal rejects the whole list.
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString token = part.trimmed();
        if (token.isEmpty())
            continue;
        bool ok = false;
        const uint b = token.toUInt(&ok, 16);
        if (!ok || token.size() > 2 || b > 0xff)
            return std::nullopt;
        out.append(static_cast<char>(b));
    }
    return out;
}

QString textFromData(const QByteArray& data, bool utf16)
{
    if (utf16) {
        // Two bytes make one UTF-16 unit, so an odd last byte is dropped; the text ends at the
        // first NUL.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
        const qsizetype nul = s.indexOf(QChar(0));
        return nul >= 0 ? s.left(nul) : s;
    }
    const qsizetype nul = data.indexOf('\0');
    return fromWindows1252(nul >= 0 ? data.left(nul) : data);
}

} // namespace

// Single-byte text of the Windows code page 1252: Latin-1 but for 0x80-0x9F.
QString fromWindows1252(const QByteArray& bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

// By the byte-order mark (UTF-16LE or UTF-8), else UTF-8 when the bytes are
// valid UTF-8 (as a Linux editor saves the file), else code page 1252 (as
// the registry editor saves a REGEDIT4 file).
QString decodeTextFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray body = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Any invalid sequence anywhere sets hasError and sends the whole file to code page 1252; a
    // lone 0xE9 byte, for example, is not valid UTF-8.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

Registry::Registry()
{
    load(defaultFilePath());
}

Registry::Registry(const QString& filePath)
{
    load(filePath);
}

QString Registry::defaultFilePath()
{
    const QString path = qEnvironmentVariable("TESSOMAR_REGISTRY");
    return path.isEmpty() ? QStringLiteral("/etc/tessomar/registry.reg") : path;
}

void Registry::load(const QString& filePath)
{
    QFile file(filePath);
    // A missing or unreadable file is no error: the registry stays empty and every key lookup
    // fails.
    if (!file.open(QIODevice::ReadOnly))
        return;
    parse(decodeTextFile(file.readAll()));
}

void Registry::addKey(const QString& key)
{
    QString k = key;
    keys_.insert(k);
    // Walks up the path: "software\app\x" also inserts "software\app", "software" and the empty
    // root, so every ancestor can be opened.
    for (qsizetype cut = k.lastIndexOf(QLatin1Char('\\')); cut >= 0; cut = k.lastIndexOf(QLatin1Char('\\'))) {
        k.truncate(cut);
        keys_.insert(k);
    }
    keys_.insert(QString());
}

void Registry::parse(const QString& content)
{
    // Splitting on '\n' and dropping a trailing '\r' reads LF and CRLF files alike.
    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    qsizetype i = 0;
    while (i < lines.size() && lines.at(i).trimmed().isEmpty())
        ++i;
    if (i == lines.size())
        return;
    // The first non-blank line must be one of the two headers, or nothing is read; the version 5
    // header marks hex string data as UTF-16.
    const QString header = lines.at(i).trimmed();
    bool utf16 = false;
    if (header == QLatin1String("Windows Registry Editor Version 5.00"))
        utf16 = true;
    else if (header != QLatin1String("REGEDIT4"))
        return;
    ++i;

    const QString hive = QStringLiteral("hkey_local_machine");
    std::optional<QString> current;   // the section's key, or none when it is not read
    while (i < lines.size()) {
        QString line = lines.at(i++).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;

        if (line.startsWith(QLatin1Char('['))) {
            // Reset first, so a malformed or skipped section also drops the value lines that
            // follow it.
            current.reset();
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            const QString path = line.mid(1, close - 1);
            const qsizetype slash = path.indexOf(QLatin1Char('\\'));
            // [HKEY_LOCAL_MACHINE\Software\App] gives the key "software\app"; a section of any
            // other hive leaves current empty.
            const QString root = fold(slash < 0 ? path : path.left(slash));
            if (root != hive)
                continue;   // another hive, or a deletion ("[-...]")
            current = keyPath(slash < 0 ? QString() : path.mid(slash));
            addKey(*current);
            continue;
        }

        // Hex data continues on the next line after a trailing backslash.
        while (line.endsWith(QLatin1Char('\\')) && i < lines.size()) {
            line.chop(1);
            line += lines.at(i++).trimmed();
        }
        // Continuation lines are joined before this check, so in a skipped section they are
        // consumed too and never read as lines of their own.
        if (!current)
            continue;

        qsizetype pos = 0;
        QString name;
        // '@' names the default value, kept under the empty name.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            const std::optional<QString> n = quoted(line, pos);
            if (!n)
                continue;
            name = *n;
        } else {
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='), pos);
        // Only spaces may stand between the name and '='; anything else drops the line.
        if (eq < 0 || !line.mid(pos, eq - pos).trimmed().isEmpty())
            continue;
        QString data = line.mid(eq + 1).trimmed();
        const QString folded = fold(name);

        // A "-" value removes what earlier lines of the file set for that name.
        if (data == QLatin1String("-")) {
            values_[*current].remove(folded);
            continue;
        }

        Value value;
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            const std::optional<QString> text = quoted(data, p);
            if (!text)
                continue;
            value.type = kRegSz;
            value.text = *text;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            // The number is only checked to be hexadecimal.
            data.mid(6).trimmed().toUInt(&ok, 16);
            if (!ok)
                continue;
            value.type = kRegDword;
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            qsizetype colon = data.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString kind = data.left(colon).trimmed();
            if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0) {
                value.type = kRegBinary;
            } else if (kind.size() > 5 && kind.at(3) == QLatin1Char('(') && kind.endsWith(QLatin1Char(')'))) {
                bool ok = false;
                value.type = static_cast<int>(kind.mid(4, kind.size() - 5).toUInt(&ok, 16));
                if (!ok)
                    continue;
            } else {
                continue;
            }
            const std::optional<QByteArray> bytes = hexBytes(data.mid(colon + 1));
            if (!bytes)
                continue;
            // Only the two string types turn their bytes into text, decoded by the header's width.
            if (value.type == kRegSz || value.type == kRegExpandSz)
                value.text = textFromData(*bytes, utf16);
        } else {
            continue;
        }
        values_[*current].insert(folded, value);
    }
}

bool Registry::OpenKeyReadOnly(const QString& key)
{
    const QString path = keyPath(key);
    // On failure any previously opened key stays open.
    if (!keys_.contains(path))
        return false;
    openKey_ = path;
    keyOpen_ = true;
    return true;
}

QString Registry::ReadString(const QString& name)
{
    if (!keyOpen_)
        return QString();
    const auto values = values_.constFind(openKey_);
    if (values == values_.constEnd())
        return QString();
    const auto value = values->constFind(fold(name));
    if (value == values->constEnd())
        return QString();
    // A missing key or value reads empty; an existing value of another type throws instead.
    if (value->type != kRegSz && value->type != kRegExpandSz)
        throw ERegistryException(QStringLiteral("Invalid data type for '") + name + QStringLiteral("'"));
    const qsizetype nul = value->text.indexOf(QChar(0));
    return nul >= 0 ? value->text.left(nul) : value->text;
}

#pragma once
// Read access to the local-machine registry, kept as a registry-export text
// file as the Windows registry editor writes it ("Windows Registry Editor
// Version 5.00" or "REGEDIT4"). The file is named by the environment
// variable TESSOMAR_REGISTRY, else /etc/tessomar/registry.reg; a missing or
// unreadable file is a hive in which no key opens. Only keys of
// HKEY_LOCAL_MACHINE are read. The file's text is decoded by its byte-order
// mark (UTF-16LE, UTF-8), else as UTF-8 when valid, else as code page 1252.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class Registry {
public:
    Registry();
    explicit Registry(const QString& filePath);

    static QString defaultFilePath();

    // Opens a key for reading, named from the hive's root with its leading
    // backslash ("\Software\..."); names compare without regard to letter
    // case. False when the hive holds no such key. Never creates a key.
    bool OpenKeyReadOnly(const QString& key);

    // A string or expandable-string value of the open key, up to its first
    // NUL (an expandable one is not expanded). A missing value gives the
    // empty text; a value of another type throws ERegistryException.
    QString ReadString(const QString& name);

private:
    struct Value {
        int type = 0;      // REG_* type number
        QString text;      // string types
    };

    void load(const QString& filePath);
    void parse(const QString& content);
    void addKey(const QString& key);

    QHash<QString, QHash<QString, Value>> values_;   // folded key -> folded name -> value
    QSet<QString> keys_;                             // folded keys, their ancestors included
    QString openKey_;
    bool keyOpen_ = false;
};

// The text of a file written on either system: by its byte-order mark
// (UTF-16LE, UTF-8), else UTF-8 when the bytes are valid UTF-8, else code
// page 1252.
QString decodeTextFile(const QByteArray& bytes);

// Single-byte text of the Windows code page 1252.
QString fromWindows1252(const QByteArray& bytes);

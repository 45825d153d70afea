#pragma once
// An application folder for tests that run the windows: a registry file
// naming the folder (made the process's registry through TESSOMAR_REGISTRY),
// files in it, and keys typed into the focused control of a window.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QWidget>
#include <QtTest>

class TestAppFolder {
public:
    // The folder and a registry file naming it as the value "Directorio".
    explicit TestAppFolder(const QString& folder)
        : folder_(folder)
    {
        QDir().mkpath(folder_);
        const QString registry = folder_ + QStringLiteral("/registro.reg");
        write(registry, "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvyn\\NorvaleERP2016]\r\n"
                        "\"Directorio\"=\"" + folder_.toLatin1() + "\"\r\n");
        qputenv("TESSOMAR_REGISTRY", registry.toLocal8Bit());
    }

    QString folder() const { return folder_; }
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    void writeFile(const QString& name, const QByteArray& content) const { write(path(name), content); }
    void removeFile(const QString& name) const { QFile::remove(path(name)); }
    QByteArray readFile(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    // The lines of a text file, each ended by CR LF; a lone LF (as inside a
    // logged message) does not end a line.
    QList<QByteArray> lines(const QString& name) const
    {
        QList<QByteArray> result;
        const QByteArray content = readFile(name);
        qsizetype from = 0;
        for (qsizetype end; (end = content.indexOf("\r\n", from)) >= 0; from = end + 2)
            result.append(content.mid(from, end - from));
        if (from < content.size()) result.append(content.mid(from));
        return result;
    }

private:
    static void write(const QString& file, const QByteArray& content)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    QString folder_;
};

// Keys as the operator types them: to the control that has the focus in
// the window (the window itself when none has).
inline QWidget* focusedIn(QWidget* window)
{
    QWidget* w = window->focusWidget();
    return w ? w : window;
}

inline void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focusedIn(window), key, modifiers);
}

inline void typeText(QWidget* window, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(focusedIn(window), c.toLatin1());
        else   // a Latin-1 letter: its key code is its capital's code
            QTest::sendKeyEvent(QTest::Click, focusedIn(window), Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

// Replaces the text of the focused box as typed: select all, then type.
inline void retypeText(QWidget* window, const QString& text)
{
    pressKey(window, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        pressKey(window, Qt::Key_Delete);
    else
        typeText(window, text);
}

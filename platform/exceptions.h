#pragma once
// Exception classes of the platform layer. Every failure of the system is
// one of these; the application's exception event receives those that no
// handler catches. Messages are kept as QString; texts that come from bytes
// are decoded as Latin-1, but those of the client library as UTF-8 when they
// are valid UTF-8 (they name paths, which are UTF-8 here).
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), bytes_(message_.toLocal8Bit()) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return bytes_.constData(); }
private:
    QString message_;
    QByteArray bytes_;
};

// The silent abort: dropped by the application object, never reported.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Errors of the data components and of the database client.
class EDatabaseError : public Exception { using Exception::Exception; };

// Conversion of a text to a number or a date failed.
class EConvertError : public Exception { using Exception::Exception; };

// A text file that was opened could not be written.
class EInOutError : public Exception { using Exception::Exception; };

// Reading the registry failed (for instance a value of the wrong type).
class ERegistryException : public Exception { using Exception::Exception; };

// Invalid floating-point operation (overflowing conversion to a currency amount).
class EInvalidOp : public Exception { using Exception::Exception; };

// A list or range property was given a value out of its bounds.
class EInvalidArgument : public Exception { using Exception::Exception; };

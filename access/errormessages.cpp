/*
 * Turns the raw message of an uncaught exception into the Spanish text of the message box, pulling
 * a file path or server name out of double quotes where the matched message carries one.
 */
#include "access/errormessages.h"

QString quotedPart(const QString& message)
{
    const qsizetype a = message.indexOf(QLatin1Char('"'));
    if (a < 0)
        return QString();
    const qsizetype b = message.indexOf(QLatin1Char('"'), a + 1);
    if (b < 0)
        return QString();
    return message.mid(a + 1, b - a - 1);
}

QString mensajeParaExcepcion(const QString& message)
{
    if (message.contains(QLatin1String("Your user name and password are not defined")))
        return QStringLiteral("El nombre de Usuario o la clave son incorrectas.");
    if (message.contains(QLatin1String("I/O error for file")))
        return QStringLiteral("No se encontró el archivo o la ruta ") + quotedPart(message);
    if (message.contains(QLatin1String("Unable to complete network request")))
        return QStringLiteral("No se encontró el equipo servidor con nombre ") + quotedPart(message);
    // Any unmatched message, the empty one included, falls through to here unchanged.
    return QStringLiteral("Se presento el siguiente error: ") + message;
}

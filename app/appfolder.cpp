/*
 * Gives the main window its file-system anchors: the application folder from the registry, and
 * from it the audit log of sent items and the connection settings file; each helper looks the
 * folder up again.
 */
#include "app/principalkvarel.h"

#include "platform/registry.h"
#include "platform/textfile.h"

// The application folder: value "Directorio" of the first of the two keys
// that opens. Looked up anew at every call.
QString Tfprincipalkvarel::diraplicacion()
{
    Registry registro;
    if (registro.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvyn\\NorvaleERP2016")))
        return registro.ReadString(QStringLiteral("Directorio"));
    if (registro.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvyn\\NorvaleERP2015")))
        return registro.ReadString(QStringLiteral("Directorio"));
    // When neither key opens, the message names only the first key and an empty folder is
    // returned, so callers then build paths that start with a backslash.
    Dialogs::ShowMessage(QStringLiteral("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016\\Directorio"));
    return {};
}

void Tfprincipalkvarel::archivo_auditoria(const QByteArray& primero, const QByteArray& segundo,
                                          const QByteArray& tercero)
{
    AppendFile archivo(diraplicacion() + "\\ENVIO.TXT");
    archivo.writeLine(logLineFields({primero, segundo, tercero}));
    archivo.close();
}

QByteArray Tfprincipalkvarel::ubicaciondb()
{
    const std::optional<QByteArray> texto = readConnectionSettings(localPath(diraplicacion() + "\\conectenvio.cfg"));
    if (!texto) {
        Dialogs::ShowMessage(QStringLiteral("No se encontró el archivo de conexión con la base de datos."));
        return {};
    }
    return *texto;
}

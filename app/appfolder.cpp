#include "app/principalkvarel.h"

#include "platform/registry.h"
#include "platform/textfile.h"

// The application folder: value "Directorio" of the first of the two keys
// that opens. Looked up anew at every call.
QByteArray Tfprincipalkvarel::diraplicacion()
{
    Registry registro;
    if (registro.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvyn\\NorvaleERP2016")))
        return registro.ReadString(QStringLiteral("Directorio")).toLatin1();
    if (registro.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvyn\\NorvaleERP2015")))
        return registro.ReadString(QStringLiteral("Directorio")).toLatin1();
    Dialogs::ShowMessage(QStringLiteral("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\Orvyn\\NorvaleERP2016\\Directorio"));
    return {};
}

void Tfprincipalkvarel::archivo_auditoria(const QByteArray& primero, const QByteArray& segundo,
                                          const QByteArray& tercero)
{
    AppendFile archivo(QString::fromLatin1(diraplicacion() + "\\ENVIO.TXT"));
    archivo.writeLine(logLineFields({primero, segundo, tercero}));
    archivo.close();
}

QByteArray Tfprincipalkvarel::ubicaciondb()
{
    const QByteArray ruta = diraplicacion() + "\\conectenvio.cfg";
    const std::optional<QByteArray> texto = readConnectionSettings(localPath(QString::fromLatin1(ruta)));
    if (!texto) {
        Dialogs::ShowMessage(QStringLiteral("No se encontró el archivo de conexión con la base de datos."));
        return {};
    }
    return *texto;
}

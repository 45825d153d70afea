#include "access/ctrlaccesokvarel.h"

#include "access/errormessages.h"
#include "app/principalkvarel.h"
#include "platform/formats.h"
#include "platform/textfile.h"

// Logs the exception to ERRORES.TXT (closed before anything is shown) and
// explains it in Spanish. Needs no dialog object.
void Tfaccesokvarel::ENoManejada(QObject*, const Exception& E)
{
    if (fprincipalkvarel) {
        AppendFile log(fprincipalkvarel->diraplicacion() + "\\ERRORES.TXT");
        try {
            log.writeLine(logLineFields({fprincipalkvarel->usuarioorigen, singleByte(E.Message())}));
        } catch (const EInOutError&) {
            // The log is attempted only; the box below still explains E.
        }
        log.close();
    }
    Dialogs::ShowMessage(mensajeParaExcepcion(E.Message()));
}

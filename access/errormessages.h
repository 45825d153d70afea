#pragma once
// Spanish explanation of an exception message that nothing caught.
#include <QString>

// The text between the first and the second double quote of the message;
// empty when it holds fewer than two.
QString quotedPart(const QString& message);

// The message box text for an exception message: three client-library
// texts are looked for, in order and with letter case counting; any other
// message is shown whole after a general lead-in.
QString mensajeParaExcepcion(const QString& message);

/*
 * Sets locale formats and command-line arguments, builds the main window and runs the event loop
 * until it ends.
 */
#include "platform/formats.h"
#include "platform/forms.h"
#include "platform/signals.h"

#include <QIcon>

// Creates the main window (app/principalkvarel.cpp).
Form* crearVentanaPrincipal();

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/tessomar.png")));
    setCommandLine(app.arguments().mid(1));
    SystemFormats::instance().loadFromLocale();

    Form* principal = nullptr;
    // A failure in signal set-up or window construction shows an error box and exits with 1 before
    // the loop starts.
    try {
        termination::closeOnSignals(app);
        principal = crearVentanaPrincipal();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        Dialogs::ApplicationErrorBox(own ? own->Message() : QString::fromLocal8Bit(e.what()));
        return 1;
    }
    app.MainForm = principal;
    principal->show();
    app.exec();
    delete principal;
    return 0;
}

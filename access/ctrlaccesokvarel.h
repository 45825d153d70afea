#pragma once
// Access dialog: origin and destination servers and credentials; opens the
// origin server's general database through the main window's connection.
// Also holds the application-wide exception handler.
#include "platform/datasets.h"
#include "platform/forms.h"
#include "platform/widgets.h"

#include "ui_ctrlaccesokvarel.h"

#include <QHash>

class Tfaccesokvarel : public Form, public Ui::Tfaccesokvarel {
    Q_OBJECT
public:
    // Created by the main window with itself as owner.
    explicit Tfaccesokvarel(QWidget* owner);
    ~Tfaccesokvarel() override;

    // Not visual.
    ClientDataSet* Cusuario;
    Provider* PUsuario;
    Field* CusuarioUSUA_NOMBRE;

    // Handlers.
    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void FormActivate(QObject* Sender) override;
    void FormClose(QObject* Sender, CloseAction& Action) override;
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) override;
    void SpeedButton1Click(QObject* Sender);   // the login
    void SpeedButton2Click(QObject* Sender);
    void TusuaKeyPress(QObject* Sender, char& Key);
    void TClaveKeyPress(QObject* Sender, char& Key);
    void EnteraTab(QObject* Sender, char& Key);

    // The application-wide exception handler. It touches no member of a
    // dialog instance, so it is installed and called without one.
    static void ENoManejada(QObject* Sender, const Exception& E);

    // Fields of the dialog.
    QStringList* listaservidores = nullptr;
    bool conectado = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Key-press events of the boxes, by the object that receives the keys.
    using KeyPressEvent = void (Tfaccesokvarel::*)(QObject* Sender, char& Key);
    struct KeyPressWiring {
        QObject* box;
        KeyPressEvent handler;
    };
    QHash<QObject*, KeyPressWiring> keyPress_;
};

extern Tfaccesokvarel* faccesokvarel;

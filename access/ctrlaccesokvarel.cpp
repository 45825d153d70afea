#include "access/ctrlaccesokvarel.h"

#include "access/serverlist.h"
#include "app/principalkvarel.h"
#include "platform/sqltext.h"
#include "platform/textfile.h"
#include "platform/textutil.h"
#include "scrambler/utilcodif.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <optional>

Tfaccesokvarel* faccesokvarel = nullptr;

namespace {

constexpr char kEnter = 13;
constexpr char kTab = 9;

QByteArray textOf(const QLineEdit* box)
{
    return clientText(box->text());
}

QByteArray textOf(const QComboBox* box)
{
    return clientText(box->currentText());
}

void fillServerBox(QComboBox* box, const QStringList& entries)
{
    box->clear();
    for (const QString& entry : entries)
        box->addItem(entry);
    box->setCurrentIndex(0);
    if (box->lineEdit()) box->lineEdit()->setCursorPosition(0);   // show the start of a long entry
}

// The character that a key press types, as one byte: Enter is 13, keys that
// type nothing (or more than one character) give none.
std::optional<char> typedCharacter(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return kEnter;
    const QString text = e->text();
    if (text.size() != 1 || text.at(0).unicode() > 0xFF)
        return std::nullopt;
    return char(text.at(0).unicode());
}

} // namespace

Tfaccesokvarel::Tfaccesokvarel(QWidget* owner)
    : Form(owner)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    KeyPreview = true;

    // Centre of the desktop, by the window's outer size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.x() + (desktop.width() - 479) / 2, desktop.y() + (desktop.height() - 292) / 2);
    }

    Cusuario = new ClientDataSet(this, QStringLiteral("Cusuario"), QStringLiteral("PUsuario"));
    CusuarioUSUA_NOMBRE = new Field(this, Cusuario, "USUA_NOMBRE", FieldType::String, 60);
    PUsuario = new Provider(this, QStringLiteral("PUsuario"), fprincipalkvarel->Qusuario, poAllowCommandText);

    SpeedButton1->OnClick = [this](QObject* sender) { SpeedButton1Click(sender); };
    SpeedButton2->OnClick = [this](QObject* sender) { SpeedButton2Click(sender); };

    // Key-press events of the boxes; the line edit of an editable combo box
    // stands for the box as well.
    const auto wire = [this](QWidget* box, KeyPressEvent handler) {
        keyPress_.insert(box, {box, handler});
        if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
            keyPress_.insert(combo->lineEdit(), {box, handler});
    };
    wire(Servidor, &Tfaccesokvarel::EnteraTab);
    wire(ServDest, &Tfaccesokvarel::EnteraTab);
    wire(Tusua, &Tfaccesokvarel::TusuaKeyPress);
    wire(Usrdest, &Tfaccesokvarel::TusuaKeyPress);
    wire(TClave, &Tfaccesokvarel::TClaveKeyPress);
    wire(Clavedest, &Tfaccesokvarel::TClaveKeyPress);
    for (QLabel* label : {Label1, Label3, Label4, Label2, Label5, Label6})
        label->adjustSize();

    created();
}

Tfaccesokvarel::~Tfaccesokvarel()
{
    destroying();
    if (faccesokvarel == this)
        faccesokvarel = nullptr;
}

void Tfaccesokvarel::FormCreate(QObject*)
{
    if (Application* app = Application::instance())
        app->setOnException(&Tfaccesokvarel::ENoManejada);
    listaservidores = new QStringList;
    conectado = false;
    *listaservidores = readServerList(localPath(fprincipalkvarel->diraplicacion() + "\\SERVIDORES.cfg"));
    fillServerBox(Servidor, *listaservidores);
    fillServerBox(ServDest, *listaservidores);
}

void Tfaccesokvarel::FormDestroy(QObject*)
{
    delete listaservidores;
    listaservidores = nullptr;
}

void Tfaccesokvarel::FormActivate(QObject*)
{
    Tusua->setFocus();
}

void Tfaccesokvarel::FormClose(QObject*, CloseAction& Action)
{
    Cusuario->Close();
    Action = CloseAction::caFree;
}

void Tfaccesokvarel::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift)
{
    if (Shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier))
        return;
    if (Key == Qt::Key_F2) {
        // An open server list closes before the login.
        Servidor->hidePopup();
        ServDest->hidePopup();
        SpeedButton1Click(this);
    }
    else if (Key == Qt::Key_Escape)
        SpeedButton2Click(this);
}

// The login: opens the origin server's general database with the origin
// user and password as typed, then hands the six values to the main window.
// Nothing here catches: a failure leaves the dialog open as it stands.
void Tfaccesokvarel::SpeedButton1Click(QObject*)
{
    Panel2->setCaption(QStringLiteral("Conectando con el servidor origen"));
    Panel2->setVisible(true);
    repaintNow();

    Tfprincipalkvarel* principal = fprincipalkvarel;
    principal->DbGeneral->Close();
    principal->DbGeneral->setDatabaseName(textOf(Servidor) + "/" + "datos" + "/" + "general.fdb");
    principal->DbGeneral->Params.set("User_Name", textOf(Tusua));
    principal->DbGeneral->Params.set("password", textOf(TClave));
    principal->DbGeneral->Open();

    principal->usuarioorigen = upperCaseAscii(textOf(Tusua));
    principal->claveorigen = Codificar(textOf(TClave));
    principal->servidororigen = textOf(Servidor);
    principal->servidordestino = textOf(ServDest);
    principal->usuariodestino = upperCaseAscii(textOf(Usrdest));
    principal->clavedestino = textOf(Clavedest);

    Cusuario->Close();
    Cusuario->CommandText = "select usua_nombre from usuario where usua_cod = " + quotedLiteral(upperCaseAscii(textOf(Tusua)));
    Cusuario->Open();
    Cusuario->Close();

    conectado = true;
    Panel2->setVisible(false);
    repaintNow();
    setModalResult(mrOk);
}

void Tfaccesokvarel::SpeedButton2Click(QObject*)
{
    if (Application* app = Application::instance())
        app->Terminate();
}

void Tfaccesokvarel::TusuaKeyPress(QObject*, char& Key)
{
    if (Key == kEnter) {
        Key = 0;
        SelectNext();
    }
}

void Tfaccesokvarel::TClaveKeyPress(QObject*, char& Key)
{
    if (Key == kEnter) {
        Key = 0;
        SelectNext();
    }
}

void Tfaccesokvarel::EnteraTab(QObject*, char& Key)
{
    if (Key == kEnter) {
        Key = kTab;
        SelectNext();
    }
}

// The form filters the key presses of its controls before they arrive
// (key preview). A key press of a box goes first to FormKeyDown, then, as
// the typed character, to the box's key-press event, which may change it:
// a character set to 0 is swallowed, and since a box takes no control
// character, one changed into Tab reaches it as nothing either.
bool Tfaccesokvarel::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return Form::eventFilter(watched, e);
    const auto found = keyPress_.constFind(watched);
    if (found == keyPress_.constEnd())
        return Form::eventFilter(watched, e);
    if (Form::eventFilter(watched, e))
        return true;
    const std::optional<char> typed = typedCharacter(static_cast<QKeyEvent*>(e));
    if (!typed)
        return false;
    char key = *typed;
    (this->*(found->handler))(found->box, key);
    return key != *typed;
}

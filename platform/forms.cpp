#include "platform/forms.h"
#include "platform/signals.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// Forms shown modally, innermost last.
QList<QPointer<Form>>& modalForms()
{
    static QList<QPointer<Form>> forms;
    return forms;
}

Dialogs::Observer& dialogObserver()
{
    static Dialogs::Observer observer;
    return observer;
}

QList<QByteArray>& commandLine()
{
    static QList<QByteArray> params;
    return params;
}

// Forms under an InputBlock, once per block.
QList<QPointer<Form>>& blockedForms()
{
    static QList<QPointer<Form>> forms;
    return forms;
}

bool isInput(const QEvent* e)
{
    if (e->isInputEvent())
        return true;
    switch (e->type()) {
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Input for a blocked form: for its window or for one of its controls.
// Input goes to the user-interface thread only, the one that keeps the list.
bool blockedInput(QObject* receiver, const QEvent* e)
{
    if (!isInput(e) || blockedForms().isEmpty())
        return false;
    for (const QPointer<Form>& form : blockedForms()) {
        if (!form)
            continue;
        if (receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() == form
                                     : receiver == form->windowHandle())
            return true;
    }
    return false;
}

QString applicationTitle()
{
    if (Application* app = Application::instance()) return app->Title;
    return QCoreApplication::applicationName();
}

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A message box centred on the screen rather than over the active window.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);   // gives the box its size
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        // The window manager frames the box only once it is shown; until
        // then the frame of the active window stands for its frame.
        QMargins frame;
        if (const QWidget* active = QApplication::activeWindow()) {
            const QRect inner = active->geometry(), outer = active->frameGeometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        }
        const QSize outer = size().grownBy(frame);
        const QPoint frameTopLeft = screen->geometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
        setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
    }
};

} // namespace

// --- Application ----------------------------------------------------------------

// The pictures and glyphs live in the library's resources, which a static
// link would otherwise leave out.
static void loadResources()
{
    Q_INIT_RESOURCE(resources);
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    loadResources();
    // Only closing the main form ends the program.
    setQuitOnLastWindowClosed(false);
    // The fonts that the form definitions name, with metric-alike fallbacks.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow")});
}

Application::~Application() = default;

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::HandleException(QObject* sender, const std::exception& e)
{
    // After a signal, a failure is that of work the closing cancelled.
    if (dynamic_cast<const EAbort*>(&e) || termination::requested()) return;
    const auto* own = dynamic_cast<const Exception*>(&e);
    const Exception wrapped(own ? QString() : QString::fromLocal8Bit(e.what()));
    const Exception& exception = own ? *own : wrapped;
    if (!onException_) {
        Dialogs::ErrorMessage(exception.Message());
        return;
    }
    try {
        onException_(sender, exception);
    } catch (const std::exception& inner) {
        // A failure of the handler itself gets the default report.
        const auto* innerOwn = dynamic_cast<const Exception*>(&inner);
        if (!dynamic_cast<const EAbort*>(&inner))
            Dialogs::ErrorMessage(innerOwn ? innerOwn->Message() : QString::fromLocal8Bit(inner.what()));
    }
}

void Application::Terminate()
{
    terminated_ = true;
    const QList<QPointer<Form>> forms = modalForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        Form* f = it->data();
        if (!f) continue;
        f->modalResult_ = mrCancel;
        f->QDialog::done(mrCancel);
    }
    // Quits once control is back in the message loop (also when the loop
    // has not started yet: the request waits for it).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QThread::currentThread()->loopLevel() > 0) quit();
        },
        Qt::QueuedConnection);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (blockedInput(receiver, event))
        return true;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(receiver, e);
    } catch (...) {
        HandleException(receiver, Exception(QStringLiteral("Unknown exception")));
    }
    return true;
}

void guarded(QObject* sender, const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        if (Application* app = Application::instance())
            app->HandleException(sender, e);
        else if (!dynamic_cast<const EAbort*>(&e))
            Dialogs::ErrorMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        if (Application* app = Application::instance())
            app->HandleException(sender, Exception(QStringLiteral("Unknown exception")));
    }
}

// --- Form -----------------------------------------------------------------------

Form::Form(QWidget* owner)
    : QDialog(owner)
{
    // Key preview: the form sees the key presses of its controls first.
    qApp->installEventFilter(this);
}

Form::~Form()
{
    destroying();
    modalForms().removeAll(this);
    if (Application* app = Application::instance())
        if (app->MainForm == this) app->MainForm = nullptr;
}

void Form::created()
{
    guarded(this, [this] { FormCreate(this); });
}

void Form::destroying()
{
    if (destroyed_) return;
    destroyed_ = true;
    guarded(this, [this] { FormDestroy(this); });
}

int Form::ShowModal()
{
    Application* app = Application::instance();
    if (app && app->Terminated()) return mrCancel;
    modalResult_ = mrNone;
    QPointer<Form> self(this);
    modalForms().append(self);
    exec();
    if (!self) return mrCancel;
    modalForms().removeAll(self);
    return modalResult_ != mrNone ? modalResult_ : mrCancel;
}

void Form::setModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && !closeForm()) modalResult_ = mrNone;
}

// Runs the close handler and closes unless it answers caNone or caMinimize.
bool Form::closeForm()
{
    CloseAction action = CloseAction::caHide;
    FormClose(this, action);
    if (action == CloseAction::caNone) return false;
    if (action == CloseAction::caMinimize) {
        showMinimized();
        return false;
    }
    QDialog::done(modalResult_ != mrNone ? modalResult_ : mrCancel);
    if (action == CloseAction::caFree) deleteLater();
    Application* app = Application::instance();
    if (app && app->MainForm == this) app->Terminate();
    return true;
}

void Form::done(int r)
{
    setModalResult(r == QDialog::Rejected ? mrCancel : r);
}

void Form::closeEvent(QCloseEvent* e)
{
    if (!isVisible()) {
        e->accept();
        return;
    }
    const bool resultWasSet = modalResult_ != mrNone;
    if (!resultWasSet) modalResult_ = mrCancel;
    bool closed = false;
    guarded(this, [&] { closed = closeForm(); });
    if (closed) {
        e->accept();
    } else {
        if (!resultWasSet) modalResult_ = mrNone;
        e->ignore();
    }
}

void Form::firstActivation()
{
    activationPending_ = false;
    active_ = true;
    guarded(this, [this] { FormActivate(this); });
}

bool Form::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
        if (!shownOnce_) {
            shownOnce_ = true;
            activationPending_ = true;
            // After the show has finished, so that the handler may show a
            // modal form of its own.
            QMetaObject::invokeMethod(this, [this] { firstActivation(); }, Qt::QueuedConnection);
        }
        break;
    case QEvent::WindowActivate:
        if (!activationPending_ && !active_) {
            active_ = true;
            guarded(this, [this] { FormActivate(this); });
        }
        break;
    case QEvent::WindowDeactivate:
        // Only another window of the program takes the form's place; when
        // another program takes the activation, none of ours is active and
        // the form is still the program's active form on the way back.
        if (!activationPending_ && QApplication::activeWindow()) active_ = false;
        break;
    default:
        break;
    }
    return QDialog::event(e);
}

bool Form::previewed(const QKeyEvent* e) const
{
    return previewedEvent_ == e && previewedStamp_ == e->timestamp() && previewedKey_ == e->key()
           && previewedReceiver_;
}

// The control whose open list (a popup window of its own) holds w.
QWidget* Form::listOwnerOf(QWidget* w) const
{
    const QWidget* list = w->window();
    if (list->windowType() != Qt::Popup) return nullptr;
    QWidget* owner = list->parentWidget();
    return owner && isAncestorOf(owner) ? owner : nullptr;
}

bool Form::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && KeyPreview && watched != this && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(e);
        // The focus stays with a control while its list is open, so the
        // list's keys are previewed too; Esc belongs to the list, which it
        // closes.
        if (isAncestorOf(w) || (ke->key() != Qt::Key_Escape && listOwnerOf(w))) {
            // A key that a control passed on to its parent was seen already.
            if (previewed(ke) && w->isAncestorOf(previewedReceiver_)) return false;
            previewedEvent_ = ke;
            previewedStamp_ = ke->timestamp();
            previewedKey_ = ke->key();
            previewedReceiver_ = w;
            int key = ke->key();
            guarded(this, [&] { FormKeyDown(this, key, ke->modifiers()); });
            if (key == 0) return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void Form::keyPressEvent(QKeyEvent* e)
{
    if (!(KeyPreview && previewed(e))) {
        int key = e->key();
        guarded(this, [&] { FormKeyDown(this, key, e->modifiers()); });
        if (key == 0) {
            e->accept();
            return;
        }
    }
    // Unlike a plain dialog, Esc and Enter do nothing by themselves.
    e->ignore();
}

void Form::SelectNext()
{
    focusNextChild();
}

void Form::repaintNow()
{
    // A program asked to end by a signal abandons the work that repaints.
    if (termination::requested()) throw EAbort();
    // A control shown since the last paint still has events pending (on X11
    // it would not be drawn); deliver them before painting the window.
    for (QWidget* w : findChildren<QWidget*>()) QCoreApplication::sendPostedEvents(w);
    repaint();
}

// --- InputBlock -----------------------------------------------------------------

InputBlock::InputBlock(Form* form)
    : form_(form)
{
    blockedForms().append(form_);
}

InputBlock::~InputBlock()
{
    if (form_ && blockedForms().count(form_) == 1) {
        // Input still queued for the form reaches notify now, while blocked.
        QCoreApplication::sendPostedEvents();
        QGuiApplication::sync();
    }
    blockedForms().removeOne(form_);
    blockedForms().removeAll(nullptr);
}

// --- Dialogs --------------------------------------------------------------------

void Dialogs::ShowMessage(const QString& text)
{
    const QString title = applicationTitle();
    if (dialogObserver()) return dialogObserver()({Plain, text, title});
    ScreenCentredBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Dialogs::ErrorMessage(const QString& text)
{
    const QString title = applicationTitle();
    if (dialogObserver()) return dialogObserver()({Error, text, title});
    showBox(QMessageBox::Critical, title, text);
}

void Dialogs::MessageBeep(unsigned)
{
    if (dialogObserver()) return dialogObserver()({Beep, QString(), QString()});
    QApplication::beep();
}

void Dialogs::ApplicationErrorBox(const QString& text)
{
    const QString title = QStringLiteral("Application Error");
    if (dialogObserver()) return dialogObserver()({ApplicationError, text, title});
    showBox(QMessageBox::Critical, title, text);
}

void Dialogs::setObserver(Observer observer)
{
    dialogObserver() = std::move(observer);
}

const Dialogs::Observer& Dialogs::observer()
{
    return dialogObserver();
}

// --- Command line ---------------------------------------------------------------

void setCommandLine(const QStringList& argumentsWithoutProgram)
{
    QList<QByteArray>& params = commandLine();
    params.clear();
    for (const QString& a : argumentsWithoutProgram)
        if (!a.isEmpty()) params.append(a.toLocal8Bit());
}

QByteArray ParamStr(int index)
{
    if (index == 0) return QCoreApplication::applicationFilePath().toLocal8Bit();
    const QList<QByteArray>& params = commandLine();
    if (index < 0 || index > params.size()) return {};
    return params.at(index - 1);
}

int ParamCount()
{
    return int(commandLine().size());
}

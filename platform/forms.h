#pragma once
// The forms layer: application object with its one exception event, forms
// with creation and activation handlers and modal results, and the service
// through which every message box and beep goes.
#include "platform/exceptions.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <functional>

class Form;

// Exception event of the application object.
using ExceptionEvent = std::function<void(QObject* sender, const Exception& e)>;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;
    static Application* instance();

    // The installed exception event; installing replaces the previous one.
    void setOnException(ExceptionEvent handler) { onException_ = std::move(handler); }
    const ExceptionEvent& onException() const { return onException_; }

    // Hands an exception to the exception event (EAbort is dropped; without
    // an event the default report is an error box with the message).
    void HandleException(QObject* sender, const std::exception& e);

    // Asks the application to terminate: every modal form ends with a result
    // other than OK and the message loop ends once control returns to it.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Title of the plain message boxes.
    QString Title = QStringLiteral("Tessomar");
    // The main form: closing it asks the application to terminate.
    Form* MainForm = nullptr;

    // Every exception that leaves an event handler reaches HandleException
    // and the message loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    ExceptionEvent onException_;
    bool terminated_ = false;
};

// Runs f as a window's message handling runs a handler: an exception goes to
// the application's exception event and the caller goes on.
void guarded(QObject* sender, const std::function<void()>& f);

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };
enum class CloseAction { caNone, caHide, caFree, caMinimize };

// A window of the system. Derived classes create their components, then call
// created(), which runs FormCreate guarded. FormActivate runs when the form
// is first shown and whenever it becomes the program's active window again
// after another window of the program was active (not on a return from
// another program).
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    // Shows the form modally and returns its modal result.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // A non-zero result ends the modal state (the close event runs on the way).
    void setModalResult(int result);
    // Whether the form's key-down handler sees keys before the focused control.
    bool KeyPreview = false;

    // Moves the focus to the next control of the focus order.
    void SelectNext();
    void repaintNow();

protected:
    void created();
    virtual void FormCreate(QObject*) {}
    virtual void FormActivate(QObject*) {}
    virtual void FormClose(QObject*, CloseAction&) {}
    virtual void FormDestroy(QObject*) {}
    // Key is the key code (Qt::Key), Shift the held modifiers.
    virtual void FormKeyDown(QObject*, int& /*key*/, Qt::KeyboardModifiers) {}

    void destroying();   // derived destructors call this first: runs FormDestroy

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    friend class Application;
    bool closeForm();
    void firstActivation();
    bool previewed(const QKeyEvent* e) const;
    QWidget* listOwnerOf(QWidget* w) const;

    int modalResult_ = mrNone;
    bool shownOnce_ = false;
    bool destroyed_ = false;
    bool activationPending_ = false;   // first activation posted, not yet run
    bool active_ = false;              // activation handler ran since the last deactivation
    // The key press last shown to FormKeyDown, so that a key that travels
    // up from a control to its parents is previewed once.
    const QEvent* previewedEvent_ = nullptr;
    quint64 previewedStamp_ = 0;
    int previewedKey_ = 0;
    QPointer<QWidget> previewedReceiver_;
};

// While one lives the form takes no input: mouse, key, wheel, touch and
// shortcut events for the form or its controls are discarded, also those
// that a repaint delivers; other windows (a message box) take theirs. When
// the last one on the form ends, input that arrived meanwhile is fetched
// from the window system and discarded, so nothing of it runs afterwards.
class InputBlock {
public:
    explicit InputBlock(Form* form);
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

private:
    QPointer<Form> form_;
};

// Message boxes and the beep. Tests install an observer, which then gets
// every box and beep in place of the real one.
class Dialogs {
public:
    enum Kind { Plain, Error, Beep, ApplicationError };
    struct Shown {
        Kind kind;
        QString text;
        QString title;
    };
    using Observer = std::function<void(const Shown&)>;

    // Plain box: modal, the application's title, no icon, one OK button,
    // centred on the screen.
    static void ShowMessage(const QString& text);
    // Error box with one OK button.
    static void ErrorMessage(const QString& text);
    // The system's default sound.
    static void MessageBeep(unsigned type = 0);
    // The last-resort report of a failure that prevents the program from
    // starting: a box titled "Application Error".
    static void ApplicationErrorBox(const QString& text);

    static void setObserver(Observer observer);
    static const Observer& observer();
};

// Command-line parameters: ParamStr(1) .. ParamStr(n) are the program's
// arguments with empty ones skipped; a parameter beyond the last reads empty.
void setCommandLine(const QStringList& argumentsWithoutProgram);
QByteArray ParamStr(int index);
int ParamCount();

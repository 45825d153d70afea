#pragma once
// SIGTERM and SIGINT end the program as closing its main form does.
//
// The handler only records the signal. Once the message loop turns, the
// main form is closed (its connections are switched off with it) and the
// application terminates. Work that keeps the loop from turning, a run,
// is abandoned with the silent abort at its next repaint (Form::repaintNow).
// A watchdog ends the program by the signal's default action only when the
// user-interface thread does not take the signal up within two seconds (a
// database call or handler that does not return). Once the message loop has
// taken it up, closing (detaching, the engine's shutdown) gets a minute.
// Failures reported after a signal are those of cancelled work: dropped.
class Application;

namespace termination {

// Installs the handlers for the application; call once, before the first
// database attachment.
void closeOnSignals(Application& app);

// Whether SIGTERM or SIGINT has asked the program to end. Asked from the
// user-interface thread, it also tells the watchdog that the thread runs.
bool requested();

} // namespace termination

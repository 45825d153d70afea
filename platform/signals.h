#pragma once
// SIGTERM and SIGINT end the program as closing its main form does.
//
// The handler only records the signal. Once the message loop turns, the
// main form is closed (its connections are switched off with it) and the
// application terminates. Work that keeps the loop from turning, a run,
// is abandoned with the silent abort at its next repaint (Form::repaintNow).
// Should the program still be running after a short grace period (a
// database call that does not return), the signal's default action ends it.
class Application;

namespace termination {

// Installs the handlers for the application; call once, before the first
// database attachment.
void closeOnSignals(Application& app);

// Whether SIGTERM or SIGINT has asked the program to end.
bool requested();

} // namespace termination

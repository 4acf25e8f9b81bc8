// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal both monitors draw on: one curses screen for the run, left on every way out,
// and the signals that end a monitor with the terminal restored.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tovrik {

// What a monitor says when standard input or output is no terminal it can draw on.
inline constexpr const char* kNeedsTerminal =
    "tovrik: -w needs a terminal of a known type on standard input and output\n";

// Records SIGINT, SIGTERM and SIGHUP instead of dying of them. Installed before the screen is
// made, so that curses keeps its own handlers off these signals.
void installSignalHandlers();

// The signal that ends the monitor, 0 while none has come.
int pendingSignal();

// SIGTERM and SIGHUP end the program as the signal would have, now that the terminal is
// restored; after SIGINT it returns, and the program ends with status 130.
void endBySignal();

// Sets the key wait and colours of a screen just made; called once per screen.
using ScreenSetup = void (*)();

// Full-screen mode for one call of a monitor, left on every way out of the call. The curses
// screen is made at the first call and kept for the run: a later call gets it back, with its
// settings, at its first refresh.
class FullScreen {
  public:
    FullScreen(bool& made, ScreenSetup setup);
    ~FullScreen();
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// Adds the lines of text that held does not have yet: a slot that cannot be read gives the same
// message at every pass, and it is said once when the screen is left.
void holdDistinctLines(std::vector<std::string>& held, const std::string& text);

// Writes each distinct line of text once.
void writeDistinctLines(std::ostream& err, const std::string& text);

}  // namespace tovrik

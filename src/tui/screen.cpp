// SPDX-License-Identifier: GPL-3.0-or-later
// The curses screen and the signal handling that the classic monitor and the table monitor share.
#include "tui/screen.h"

#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace tovrik {
namespace {

// The signal that ends the monitor, 0 while none has come. The handler only records it: no
// curses function may be called from a handler.
volatile sig_atomic_t g_signal = 0;

extern "C" void recordSignal(int sig) {
    g_signal = sig;
}

bool makeScreen(ScreenSetup setup) {
    // Keys from a file or a screen written to a pipe would make no monitor.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    // Names are UTF-8: the terminal's character set, not C's, decides how curses draws them.
    setlocale(LC_CTYPE, "");
    if (!newterm(nullptr, stdout, stdin)) return false;
    keypad(stdscr, TRUE);
    nonl();
    cbreak();
    noecho();
    setup();
    return true;
}

}  // namespace

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the signal must cut the key wait short
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

int pendingSignal() {
    return g_signal;
}

void endBySignal() {
    const int sig = g_signal;
    if (sig == SIGINT) return;
    signal(sig, SIG_DFL);
    raise(sig);
}

FullScreen::FullScreen(bool& made, ScreenSetup setup) {
    fflush(nullptr);  // what the readers printed goes to the terminal before the screen
    if (!made) made = makeScreen(setup);
    ok_ = made;
}

FullScreen::~FullScreen() {
    if (ok_) endwin();
}

void holdDistinctLines(std::vector<std::string>& held, const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (std::find(held.begin(), held.end(), line) == held.end()) held.push_back(line);
}

void writeDistinctLines(std::ostream& err, const std::string& text) {
    std::vector<std::string> lines;
    holdDistinctLines(lines, text);
    for (const std::string& line : lines) err << line << "\n";
    err.flush();
}

}  // namespace tovrik

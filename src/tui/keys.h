// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the table monitor and what a key makes it do, for every tab alike.
#pragma once

#include <optional>
#include <string>

namespace tovrik {

// What a tab shows: its list, the selected row's details, or the keys.
enum class MonitorView { kTable, kDetails, kKeys };

// A key, as the monitor reads it from the terminal.
enum class Key {
    kChar,
    kUp,
    kDown,
    kPageUp,
    kPageDown,
    kHome,
    kEnd,
    kEnter,
    kEscape,
    kBackspace,
    kTab,
    kBackTab,
    kOther
};
struct KeyPress {
    Key key = Key::kOther;
    char ch = 0;  // for kChar: the character typed
};

// What the monitor does after a key besides drawing again.
enum class KeyAction {
    kNone,
    kReselect,  // the sort or a filter changed: build the frame again
    kReadNow,
    kQuit
};

// A key typed into the text of /: a character adds to it, Backspace takes its last character
// off, Enter keeps it and ends the typing, Esc clears it and ends the typing.
KeyAction typeInto(std::string& text, bool& editing, KeyPress key);

// The monitor's tabs, in the order of their keys 1, 2, 3, ...
enum class MonitorTab { kTasks, kProjects, kTransfers, kHost, kLog, kCredit, kNotices, kDoctor };
inline constexpr MonitorTab kMonitorTabs[] = {
    MonitorTab::kTasks, MonitorTab::kProjects, MonitorTab::kTransfers, MonitorTab::kHost,
    MonitorTab::kLog,   MonitorTab::kCredit,   MonitorTab::kNotices,   MonitorTab::kDoctor};

// "Tasks", "Projects", ...
const char* tabName(MonitorTab tab);

// The tab a key switches to: its number, Tab for the next, Shift-Tab for the one before;
// empty for any other key.
std::optional<MonitorTab> tabOfKey(MonitorTab current, KeyPress key);

}  // namespace tovrik

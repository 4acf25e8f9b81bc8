// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/keys.h"

#include <iterator>

namespace tovrik {

const char* tabName(MonitorTab tab) {
    switch (tab) {
        case MonitorTab::kTasks:
            return "Tasks";
        case MonitorTab::kProjects:
            return "Projects";
        case MonitorTab::kTransfers:
            return "Transfers";
        case MonitorTab::kHost:
            return "Host";
        case MonitorTab::kLog:
            return "Log";
        case MonitorTab::kCredit:
            return "Credit";
        case MonitorTab::kNotices:
            return "Notices";
        case MonitorTab::kDoctor:
            return "Doctor";
    }
    return "Tasks";
}

// Adding kCount before subtracting keeps the size_t from wrapping below zero. From kTasks (0) with
// 8 tabs, BackTab gives (0 + 8 - 1) % 8 = 7, which is kDoctor. The index comes from the enum's
// value, so kMonitorTabs must list the tabs in enum order.
std::optional<MonitorTab> tabOfKey(MonitorTab current, KeyPress key) {
    constexpr size_t kCount = std::size(kMonitorTabs);
    const auto at = static_cast<size_t>(current);
    if (key.key == Key::kTab) return kMonitorTabs[(at + 1) % kCount];
    if (key.key == Key::kBackTab) return kMonitorTabs[(at + kCount - 1) % kCount];
    // Key '1' picks index 0. A key below '1' fails the first test, and '9' gives index 8, which
    // fails the second, so both fall through to nullopt.
    if (key.key == Key::kChar && key.ch >= '1' && static_cast<size_t>(key.ch - '1') < kCount)
        return kMonitorTabs[static_cast<size_t>(key.ch - '1')];
    return std::nullopt;
}

KeyAction typeInto(std::string& text, bool& editing, KeyPress key) {
    // Any byte from 0x20 up is kept except DEL. That includes the lead and continuation bytes of
    // UTF-8, since ch is read as unsigned; control characters are refused.
    if (key.key == Key::kChar && static_cast<unsigned char>(key.ch) >= 0x20 && key.ch != 0x7f) {
        text += key.ch;
        return KeyAction::kReselect;
    }
    if (key.key == Key::kBackspace) {
        // Backspace drops whole UTF-8 characters: bytes of the form 10xxxxxx are stripped first,
        // then the lead byte. For "é" (0xC3 0xA9) the loop removes 0xA9 and the next line removes
        // 0xC3.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty()) text.pop_back();
        return KeyAction::kReselect;
    }
    // Every other key ends the typing. Enter keeps the text and needs no new frame; any other key
    // clears the text.
    editing = false;
    if (key.key == Key::kEnter) return KeyAction::kNone;
    text.clear();  // Esc
    return KeyAction::kReselect;
}

}  // namespace tovrik

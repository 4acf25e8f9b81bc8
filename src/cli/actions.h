// SPDX-License-Identifier: GPL-3.0-or-later
// The actions on the running client, asked for by the first operand: task, project, transfer
// and mode. Nothing else in tovrik connects to the client.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/action_targets.h"
#include "cli/options.h"
#include "read/datadir.h"

namespace tovrik {

// Exit statuses of an action: every item done; the client refused one or could not be reached
// (or the user said no); a command line that names no action it can do.
inline constexpr int kActionDone = 0;
inline constexpr int kActionFailed = 1;
inline constexpr int kActionUsage = 2;

// True when the first operand names an action ("task", "project", "transfer", "mode").
bool isActionCommand(const Options& options);

// Runs the action. answers is where the user answers a question (the terminal), or null when
// there is no one to ask: then an action that needs a yes needs --yes. With --json the outcome
// is one JSON document on out and every other text goes to err.
int runAction(const Options& options, const DataPaths& paths, std::istream* answers,
              std::ostream& out, std::ostream& err);

// The parts runAction and the run modes share.
struct ItemOutcome {
    ActionTarget target;
    std::string error;  // empty when done
};

// Asks whether to go on when the action needs it (always, or for more than one item): true to
// go on. Without a terminal and without --yes it says so on err and status becomes 2; a "no"
// makes it 1.
bool confirmed(const Options& options, std::istream* answers, std::ostream& err, bool always,
               const std::string& what, const std::vector<ActionTarget>& targets, int& status);

// Prints each item's outcome ("done" as the word for a done one) and returns the exit status.
int reportOutcomes(const Options& options, const std::string& command, const char* done,
                   const std::vector<ItemOutcome>& outcomes, std::ostream& out, std::ostream& err);

// A failure before any item (the client unreachable, say): its message on err and, with
// --json, a document that says it; returns status.
int reportFailure(const Options& options, const std::string& command, const std::string& error,
                  int status, std::ostream& out, std::ostream& err);

// tovrik mode ...: the run modes, shown or set.
int runModeAction(const Options& options, const DataPaths& paths, std::ostream& out,
                  std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// What an action acts on, from the names the user gives as tovrik shows them: tasks by the
// Task column, projects by name or URL, transfers by file name. A name that matches nothing,
// or more than one thing, is refused with the close matches, before anything is sent.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/task.h"
#include "rpc/reply.h"

namespace tovrik {

struct ActionTarget {
    std::string name;         // the task's or file's name, or the project's shown name
    std::string project;      // the project's shown name
    std::string project_url;  // its master URL, as the client knows it
};

// The tasks named (exactly, or by a part only one of them holds), each kept only when its
// project matches project; with no names, every unfinished task of the projects project
// matches. status, when given, keeps only tasks of that status (its code or its wording, as
// -t shows it). False, with the reasons on err, when a name is unknown or ambiguous.
bool resolveTasks(const TaskModel& model, const std::vector<std::string>& names,
                  const std::string& project, const std::string& status,
                  std::vector<ActionTarget>& targets, std::ostream& err);

// The projects named, by a part of their shown name or URL, as --project matches them.
bool resolveProjects(const TaskModel& model, const std::vector<std::string>& names,
                     std::vector<ActionTarget>& targets, std::ostream& err);

// The pending transfers of a get_file_transfers reply: those named (by file name, or a part
// only one of them holds), or with no names all of them (maybe none), of the projects project
// matches.
bool resolveTransfers(const RpcElement& transfers, const std::vector<std::string>& names,
                      const std::string& project, std::vector<ActionTarget>& targets,
                      std::ostream& err);

}  // namespace tovrik

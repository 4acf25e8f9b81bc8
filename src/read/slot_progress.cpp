// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/slot_progress.h"

#include <dirent.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>

#include "core/numbers.h"
#include "read/files.h"
#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {
namespace {

struct FileClose {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;
struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirClose>;

File openFile(const std::string& path) {
    Fd file(openRegularFile(path));
    if (file.fd < 0) return nullptr;
    File stream(fdopen(file.fd, "r"));
    if (stream) file.release();
    return stream;
}

// One piece of a line: up to 79 characters, or up to and including the newline. Lines are read
// in such pieces, so a line of any length costs no more memory than one piece. False at the
// end of the file or on a read error.
bool readPiece(FILE* file, std::string& piece) {
    constexpr size_t kPieceLimit = 79;
    piece.clear();
    int c = 0;
    while (piece.size() < kPieceLimit && (c = getc(file)) != EOF) {
        piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !piece.empty();
}

std::optional<std::string> readSmallFile(const std::string& path, size_t limit) {
    File file = openFile(path);
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, got);
        if (content.size() > limit) return std::nullopt;
    }
    if (ferror(file.get())) return std::nullopt;
    return content;
}

std::optional<int64_t> modificationTime(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<int64_t>(status.st_mtime);
}

// The earliest modification time of the slot's link files, which the client writes when the
// task starts and never touches again ("<soft_link>../../projects/...</soft_link>").
std::optional<int64_t> earliestLinkFileTime(const std::string& slotDir) {
    Dir dir(opendir(slotDir.c_str()));
    if (!dir) return std::nullopt;  // a slot directory may be listable by its owner only
    std::optional<int64_t> earliest;
    // A slot holds a few dozen files; a directory stuffed with more must not stall the program.
    constexpr int kMostEntries = 1000;
    int seen = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (++seen > kMostEntries) break;
        const std::string path = slotDir + entry->d_name;
        struct stat status {};
        if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 4096)
            continue;
        const auto content = readSmallFile(path, 4096);
        if (!content || content->rfind("<soft_link>", 0) != 0) continue;
        const auto mtime = static_cast<int64_t>(status.st_mtime);
        earliest = earliest ? std::min(*earliest, mtime) : mtime;
    }
    return earliest;
}

// A checkpoint file as the parser reports it: the values are the texts directly inside the
// root's children checkpoint_cpu_time, checkpoint_elapsed_time and fraction_done. Read without
// a tree: a monitor reads the file of every running task at every pass.
struct CheckpointReading {
    xmlParserCtxt* parser = nullptr;
    TaskCheckpoint checkpoint;
    size_t open = 0;          // elements open
    double* value = nullptr;  // what the open child of the root gives, if anything
    std::string text;
    bool refused = false;

    void refuse() {
        refused = true;
        xmlStopParser(parser);
    }
};

CheckpointReading& checkpointOf(void* context) {
    return *static_cast<CheckpointReading*>(context);
}

void onCheckpointStart(void* context, const xmlChar* localname, const xmlChar* prefix,
                       const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**) {
    CheckpointReading& reading = checkpointOf(context);
    if (++reading.open > xmlParserMaxDepth) return reading.refuse();
    // A prefix that no namespace declaration binds stays part of the name.
    if (reading.open != 2 || (prefix && !uri)) return;
    const std::string_view name = reinterpret_cast<const char*>(localname);
    TaskCheckpoint& checkpoint = reading.checkpoint;
    reading.value = name == "checkpoint_cpu_time"       ? &checkpoint.cpu_time
                    : name == "checkpoint_elapsed_time" ? &checkpoint.elapsed_time
                    : name == "fraction_done"           ? &checkpoint.fraction_done
                                                        : nullptr;
    reading.text.clear();
}

void onCheckpointEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    CheckpointReading& reading = checkpointOf(context);
    if (reading.open-- == 2 && reading.value) {
        *reading.value = leadingDouble(reading.text);
        reading.value = nullptr;
    }
}

// Text and CDATA directly inside a child of the root; what its own children hold is not its.
void onCheckpointText(void* context, const xmlChar* text, int length) {
    CheckpointReading& reading = checkpointOf(context);
    if (reading.open == 2 && reading.value)
        reading.text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// The client writes no document type; one could declare entities that expand without bound.
void onCheckpointDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    checkpointOf(context).refuse();
}

void onCheckpointError(void* context, xmlError* error) {
    if (error && error->level == XML_ERR_FATAL) checkpointOf(context).refuse();
}

bool parseCheckpoint(const std::string& mended, const std::string& path,
                     CheckpointReading& reading) {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onCheckpointStart;
    sax.endElementNs = onCheckpointEnd;
    sax.characters = onCheckpointText;
    sax.cdataBlock = onCheckpointText;
    sax.internalSubset = onCheckpointDocumentType;
    sax.serror = onCheckpointError;
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &reading, nullptr, 0, path.c_str()));
    if (!parser) return false;
    reading.parser = parser.get();
    xmlCtxtUseOptions(parser.get(), kParseOptions);
    // The whole file at once, as the last chunk: the parser reads it without looking ahead.
    const int status =
        xmlParseChunk(parser.get(), mended.data(), static_cast<int>(mended.size()), 1);
    return status == 0 && !reading.refused && parser->wellFormed;
}

}  // namespace

std::string slotFilePath(const std::string& slotsPath, int32_t slot, const char* file) {
    return slotsPath + std::to_string(slot) + "/" + file;
}

ProgressLine readProgressLine(const std::string& path, float& percent) {
    File file = openFile(path);
    if (!file) return ProgressLine::kCannotOpen;
    // An application's state.sah holds a few kilobytes; a file far bigger (a sparse file of a
    // terabyte costs nothing to make) is read no further than this, as if it ended there.
    constexpr size_t kReadLimit = 16 << 20;
    std::string line;
    for (size_t read = 0; read < kReadLimit && readPiece(file.get(), line); read += line.size()) {
        if (line.find("prog") == std::string::npos) continue;
        // "<prog>" is six characters, "</prog>" and the newline seven more.
        if (line.size() < 13) return ProgressLine::kNotFound;
        const std::string number = line.substr(6, std::min<size_t>(line.size() - 13, 6));
        percent = toFloat(leadingDouble(number) * 100.0);
        return ProgressLine::kFound;
    }
    return ProgressLine::kNotFound;
}

std::optional<TaskCheckpoint> readTaskCheckpoint(const std::string& path) {
    const auto content = readSmallFile(path, 1 << 20);
    if (!content || content->empty()) return std::nullopt;
    // Mended like the state file and read as UTF-8 whatever it declares: bytes that looked like
    // another encoding would otherwise make the library print errors of its own.
    std::string mended;
    sanitizeXmlBytes(content->data(), content->size(), true, mended);
    CheckpointReading reading;
    if (!parseCheckpoint(mended, path, reading)) return std::nullopt;
    reading.checkpoint.written = modificationTime(path).value_or(0);
    return reading.checkpoint;
}

void updateProgress(wu& currwu, const std::string& slotsPath, std::ostream& err) {
    const std::string statePath = slotFilePath(slotsPath, currwu.slot, "state.sah");
    float percent = 0;
    const ProgressLine line = readProgressLine(statePath, percent);
    // The client rewrites boinc_task_state.xml at every checkpoint, while the times of the
    // state file's active task can be hours old.
    const auto checkpoint =
        readTaskCheckpoint(slotFilePath(slotsPath, currwu.slot, "boinc_task_state.xml"));
    const bool fresh = checkpoint && checkpoint->fraction_done >= 0;
    if (fresh) currwu.cpu_used = std::max(currwu.cpu_used, toFloat(checkpoint->cpu_time));
    if (line == ProgressLine::kFound) {
        // The application's own progress stands; only a checkpoint of the client's pairs an
        // elapsed time with the progress of that same moment.
        currwu.current_progress = percent;
        currwu.in_progress = true;
        if (fresh && checkpoint->elapsed_time > 0) {
            currwu.elapsed_used = checkpoint->elapsed_time;
            currwu.elapsed_progress = toFloat(checkpoint->fraction_done * 100.0);
            currwu.checkpoint_written = checkpoint->written;
        }
        return;
    }
    // Today's applications keep no state.sah: the client's own checkpoints tell the progress.
    double fraction = currwu.checkpoint_fraction;
    double elapsed = currwu.checkpoint_elapsed;
    int64_t written = 0;  // the state file's checkpoint has no time of its own
    if (fresh && (checkpoint->elapsed_time >= elapsed || fraction < 0)) {
        fraction = checkpoint->fraction_done;
        elapsed = checkpoint->elapsed_time;
        written = checkpoint->written;
    }
    // A checkpoint file caught while the client rewrites it reads empty: the checkpoint an
    // earlier reading took from it is fresher than the state file's, and stands.
    if (!fresh && currwu.in_progress && currwu.elapsed_used > elapsed) return;
    if (!(fraction >= 0)) {
        if (line == ProgressLine::kCannotOpen) err << "Cannot open " << statePath << "\n";
        return;
    }
    currwu.current_progress = toFloat(fraction * 100.0);
    currwu.in_progress = true;
    if (elapsed > 0) {
        currwu.elapsed_used = elapsed;
        currwu.elapsed_progress = currwu.current_progress;
        currwu.checkpoint_written = written;
    }
}

std::optional<int64_t> slotStartTime(const std::string& slotsPath, int32_t slot) {
    if (auto time = modificationTime(slotFilePath(slotsPath, slot, "work_unit.sah"))) return time;
    if (auto time = earliestLinkFileTime(slotFilePath(slotsPath, slot, ""))) return time;
    return modificationTime(slotFilePath(slotsPath, slot, "init_data.xml"));
}

}  // namespace tovrik

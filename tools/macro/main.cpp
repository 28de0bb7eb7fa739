// tarvex-macro: the macros of a macro file as text files, for version control and editors.
#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tools/macro/macro_names.h"
#include "tools/macro/macro_text.h"
#include "tools/macro/recorder_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarv::macrotool {
namespace {

// kUsage tells users these values and the tool's tests compare them, so they can't be renumbered
// on their own.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: tarvex-macro [OPTION]... COMMAND ARGUMENT...\n"
    "The macros of a Tarvex Plus macro file (tarvex.tvm) as text in the macro language.\n"
    "\n"
    "Commands:\n"
    "  list FILE                   the macros: number, name, lines of text, comment\n"
    "  show FILE NAME              one macro's text, as the macro editor shows it\n"
    "  compile TEXTFILE FILE NAME  compile a text into the macro NAME, replacing it or adding it\n"
    "  export FILE [OUTPUT]        every macro of FILE as one text, on standard output without OUTPUT\n"
    "  import TEXTFILE FILE        replace every macro of FILE with those of an exported text\n"
    "\n"
    "Options:\n"
    "  --events EVENTFILE   the scheduler's event file that names the macros\n"
    "                       (default: tarvex.bin beside FILE)\n"
    "  --timing MS          show, export: also write the pauses of at least MS milliseconds\n"
    "  --macro-timing N     compile, import: the timing value, as tarvex -MT<N> gives it\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "NAME is a name from the event file, or #N for the macro with number N. A TEXTFILE of \"-\"\n"
    "is standard input. The line break that ends a text file's last line is not typed.\n"
    "Files tarvex is using are left alone while it runs: it would write over them.\n"
    "Exit status: 0 done, 1 a macro did not compile or a file could not be read or written,\n"
    "2 wrong usage.\n";

// What the command line gave, filled by run and handed read-only to the commands. timeThreshold
// starts at a value --timing can't give, since run accepts at most one less; an empty macroTiming
// leaves the session's own timing in place.
struct Options {
    std::optional<std::string> eventFile;
    std::uint32_t timeThreshold = 0xFFFFFFFF;
    std::optional<std::uint16_t> macroTiming;
    std::vector<std::string> arguments;
};

// Returns the status so that a command can print and leave in one statement. usage does the same
// with the status for a wrong command line and points to --help in place of the full text.
int fail(const std::string& message) {
    std::fprintf(stderr, "tarvex-macro: %s\n", message.c_str());
    return kExitFailed;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "tarvex-macro: %s\nTry 'tarvex-macro --help'.\n", message.c_str());
    return kExitUsage;
}

// Takes a whole decimal number from 0 to maximum, and nothing for other text.
std::optional<std::uint32_t> numberOf(const char* text, std::uint32_t maximum) {
    // strtoull would turn an empty text into 0 and stop at its end, which would then pass as a
    // number.
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like one of its own.
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull also reads a minus sign and wraps the value around, so the sign is refused here;
    // otherwise "-0" would pass as 0. A character left over, as in "12ms", is refused by the test
    // on end.
    if (errno != 0 || *end != '\0' || text[0] == '-' || value > maximum)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

Result<std::string> readText(const std::string& path) {
    if (path != "-")
        return files::readFile(path);
    // Stream buffer iterators take each byte as it comes, blanks and line breaks included. The
    // extra parentheses keep the line from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return text;
}

std::string eventFileFor(const Options& options, const std::string& macroFile) {
    return options.eventFile ? *options.eventFile : eventFileBeside(macroFile);
}

// The scheduler keeps its macros in memory and writes both files whole at its next change, over
// whatever was written meanwhile. So a file is changed only while no scheduler runs on its
// directory, whatever path names that directory, and the locks held until we are done keep one
// from starting in between.
using SchedulerLocks = std::vector<std::unique_ptr<SingleInstanceLock>>;

std::string canonicalDirectory(const std::string& file) {
    std::string directory = files::directoryOf(file);
    char* resolved = realpath(directory.c_str(), nullptr);
    if (!resolved)
        return directory;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

Result<SchedulerLocks> keepSchedulerAway(const std::vector<std::string>& writtenFiles) {
    const std::string dataDirectory = dataDirectoryPath();
    const std::string ownDirectory =
        dataDirectory.empty() ? std::string() : canonicalDirectory(dataDirectory + "/x");
    std::vector<std::string> done;
    SchedulerLocks locks;
    for (const std::string& file : writtenFiles) {
        const std::string directory = canonicalDirectory(file);
        // One lock per directory: a second descriptor of the same file would find it held.
        if (std::find(done.begin(), done.end(), directory) != done.end())
            continue;
        done.push_back(directory);
        const bool own = directory == ownDirectory;
        // The data directory's copy also holds the lock of its session.
        auto lock = own ? std::make_unique<SingleInstanceLock>()
                        : std::make_unique<SingleInstanceLock>(
                              files::joinPath(files::directoryOf(file), "tarvex.lock"));
        if (!lock->acquire()) {
            if (!lock->failure().empty())
                return Error::withMessage(lock->failure());
            return Error::withMessage("tarvex is running on " +
                                      (own ? dataDirectory : files::directoryOf(file)) +
                                      " and would write over the change; exit it first");
        }
        locks.push_back(std::move(lock));
    }
    return locks;
}

void printCompileError(const std::string& file, int firstLine, const std::string& macroText,
                       const CompileOutcome& outcome, const std::string& macroName) {
    // The compiler reports byte offsets into the macro text, so the text passed must be the very
    // one that was compiled, with its CR LF breaks, or the position would drift.
    Position at = positionOf(macroText, outcome.errorStart);
    std::string message = compileMessage(outcome.result);
    // The offending piece is quoted when the range is not empty and lies inside the text;
    // otherwise substr could start past the end and throw.
    if (outcome.errorEnd > outcome.errorStart && outcome.errorEnd <= macroText.size())
        message +=
            ": \"" + macroText.substr(outcome.errorStart, outcome.errorEnd - outcome.errorStart) + "\"";
    if (!macroName.empty())
        message += " (macro " + macroName + ")";
    std::fprintf(stderr, "%s:%d:%d: error: %s\n", file.c_str(), at.line + firstLine - 1, at.column,
                 message.c_str());
}

// The macro a name stands for; 0 when none.
std::uint16_t macroNamed(MacroNames& names, const std::string& name) {
    // The "#N" form is tried first, so an entry whose name looks like that can't be reached by
    // name. The number is returned without checking that such a macro is stored; show checks that
    // itself.
    if (std::optional<std::uint16_t> number = macroNumberOf(name))
        return *number;
    CMacro* entry = names.find(name);
    return entry ? static_cast<std::uint16_t>(entry->m_nSlot) : 0;
}

// The "#N" given for a macro without a name is the form macroNumberOf reads, and by it
// importMacros later knows not to make a name of it.
std::string nameOf(const MacroNames& names, std::uint16_t macro) {
    const CMacro* entry = names.entryFor(macro);
    return entry ? entry->m_strName : "#" + std::to_string(macro);
}

int list(const Options& options, const std::string& file) {
    RecorderSession session;
    Result<MacroNames> names = MacroNames::load(eventFileFor(options, file));
    if (!names)
        return fail(names.error().message);
    if (Status loaded = session.load(file, false); !loaded)
        return fail(loaded.error().message);
    std::vector<std::uint16_t> stored = session.macros();
    for (std::uint16_t macro : stored) {
        Result<std::string> text = session.text(macro);
        std::size_t lines = 0;
        // A macro whose text can't be produced is still listed, with 0 lines, so one bad macro
        // does not hide the rest. An empty macro counts as 1 line, since the conversion ends each
        // text with a line break.
        if (text) {
            std::string fileText = macroTextToFileText(*text);
            lines = static_cast<std::size_t>(std::count(fileText.begin(), fileText.end(), '\n'));
        }
        const CMacro* entry = names->entryFor(macro);
        std::printf("#%-4u %-24s %5zu %s  %s\n", macro, entry ? entry->m_strName.c_str() : "(no name)", lines,
                    lines == 1 ? "line " : "lines", entry ? entry->m_strComment.c_str() : "");
    }
    // Names whose macro is gone are shown too: the scheduler would play nothing for them.
    for (const auto& entry : names->entries()) {
        auto macro = static_cast<std::uint16_t>(entry->m_nSlot);
        if (std::find(stored.begin(), stored.end(), macro) == stored.end())
            std::printf("#%-4u %-24s (no macro stored)  %s\n", macro, entry->m_strName.c_str(),
                        entry->m_strComment.c_str());
    }
    return kExitOk;
}

int show(const Options& options, const std::string& file, const std::string& name) {
    RecorderSession session;
    Result<MacroNames> names = MacroNames::load(eventFileFor(options, file));
    if (!names)
        return fail(names.error().message);
    if (Status loaded = session.load(file, false); !loaded)
        return fail(loaded.error().message);
    std::uint16_t macro = macroNamed(*names, name);
    std::vector<std::uint16_t> stored = session.macros();
    // 0 stands for no such name. The search in stored also catches a "#N" that is not in the file
    // and an entry whose macro is gone.
    if (macro == 0 || std::find(stored.begin(), stored.end(), macro) == stored.end())
        return fail("no macro named " + name + " in " + file);
    Result<std::string> text = session.text(macro, options.timeThreshold);
    if (!text)
        return fail(text.error().message);
    std::fputs(macroTextToFileText(*text).c_str(), stdout);
    return kExitOk;
}

int compile(const Options& options, const std::string& textFile, const std::string& file,
            const std::string& name) {
    if (macroNumberOf(name))
        return usage("compile needs a name, not a macro number: " + name);
    Result<SchedulerLocks> lock = keepSchedulerAway({file, eventFileFor(options, file)});
    if (!lock)
        return fail(lock.error().message);
    Result<std::string> fileText = readText(textFile);
    if (!fileText)
        return fail(fileText.error().message);
    Result<MacroNames> names = MacroNames::load(eventFileFor(options, file));
    if (!names)
        return fail(names.error().message);
    RecorderSession session;
    if (options.macroTiming)
        session.setMacroTiming(*options.macroTiming);
    if (Status loaded = session.load(file, true); !loaded)
        return fail(loaded.error().message);

    std::string text = fileTextToMacroText(*fileText);
    CompileOutcome outcome = session.compile(text);
    if (!outcome.succeeded()) {
        printCompileError(textFile == "-" ? "<stdin>" : textFile, 1, text, outcome, "");
        return kExitFailed;
    }
    if (CMacro* entry = names->find(name)) {
        // A name whose macro was missing may have its number taken by the new macro.
        auto old = static_cast<std::uint16_t>(entry->m_nSlot);
        if (old != outcome.macro)
            session.free(old);
        entry->m_nSlot = outcome.macro;
    } else {
        names->assign(name, "", outcome.macro);
    }
    // The macro file first, as the scheduler saves: a name never points into a file not yet written.
    if (Status saved = session.save(file); !saved)
        return fail(saved.error().message);
    if (Status saved = names->save(); !saved)
        return fail(saved.error().message);
    return kExitOk;
}

int exportMacros(const Options& options, const std::string& file, const std::optional<std::string>& output) {
    RecorderSession session;
    Result<MacroNames> names = MacroNames::load(eventFileFor(options, file));
    if (!names)
        return fail(names.error().message);
    if (Status loaded = session.load(file, false); !loaded)
        return fail(loaded.error().message);
    std::vector<ExportedMacro> macros;
    for (std::uint16_t macro : session.macros()) {
        Result<std::string> text = session.text(macro, options.timeThreshold);
        // Stops at the first macro that can't be turned into text, before any output is written,
        // so an export is either complete or not there.
        if (!text)
            return fail(nameOf(*names, macro) + ": " + text.error().message);
        const CMacro* entry = names->entryFor(macro);
        // The last field is a line number that parseExport fills in for error messages;
        // writeExport does not use it, so 0 will do.
        macros.push_back({nameOf(*names, macro), entry ? entry->m_strComment : "", std::move(*text), 0});
    }
    std::string exported = writeExport(macros);
    if (!output) {
        std::fputs(exported.c_str(), stdout);
        // fputs may leave the text in the buffer, so a full disk can first show when it is
        // flushed. Without this check a cut-off export would end with status 0.
        return std::fflush(stdout) == 0 ? kExitOk : fail("cannot write to standard output");
    }
    if (Status written = files::writeFileAtomically(*output, exported, 0644); !written)
        return fail(written.error().message);
    return kExitOk;
}

int importMacros(const Options& options, const std::string& textFile, const std::string& file) {
    Result<SchedulerLocks> lock = keepSchedulerAway({file, eventFileFor(options, file)});
    if (!lock)
        return fail(lock.error().message);
    Result<std::string> fileText = readText(textFile);
    if (!fileText)
        return fail(fileText.error().message);
    std::string shownFile = textFile == "-" ? "<stdin>" : textFile;
    Result<std::vector<ExportedMacro>> macros = parseExport(*fileText);
    if (!macros)
        return fail(shownFile + ": " + macros.error().message);
    Result<MacroNames> names = MacroNames::load(eventFileFor(options, file));
    if (!names)
        return fail(names.error().message);

    RecorderSession session(static_cast<std::uint16_t>(std::clamp<std::size_t>(macros->size(), 16, 0xFFFF)));
    if (options.macroTiming)
        session.setMacroTiming(*options.macroTiming);
    std::vector<std::unique_ptr<CMacro>> entries;
    int errors = 0;
    for (const ExportedMacro& exported : *macros) {
        CompileOutcome outcome = session.compile(exported.text);
        if (!outcome.succeeded()) {
            printCompileError(shownFile, exported.firstLine, exported.text, outcome, exported.name);
            ++errors;
            continue;
        }
        // A macro no name referred to comes back without one.
        if (macroNumberOf(exported.name))
            continue;
        auto entry = std::make_unique<CMacro>();
        entry->m_strName = exported.name;
        entry->m_strComment = exported.comment;
        entry->m_nSlot = outcome.macro;
        entries.push_back(std::move(entry));
    }
    if (errors > 0)
        return fail(std::to_string(errors) + (errors == 1 ? " macro" : " macros") + " did not compile; " +
                    file + " was left as it was");
    names->replaceAll(std::move(entries));
    if (Status saved = session.save(file); !saved)
        return fail(saved.error().message);
    if (Status saved = names->save(); !saved)
        return fail(saved.error().message);
    return kExitOk;
}

// Sorts options from arguments in one pass and then picks the command. Options may stand before,
// between or after the arguments, and --help or --version ends the run as soon as it is reached,
// so a wrong option in front of it is reported first.
int run(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (argument == "--version") {
            std::printf("tarvex-macro (Tarvex Plus) %s\n", TARVEX_VERSION);
            return kExitOk;
        }
        if (argument == "--events" || argument == "--timing" || argument == "--macro-timing") {
            if (i + 1 >= argc)
                return usage(argument + " needs a value");
            // Takes the next word as the value whatever it looks like, so "--timing -5" is judged
            // by numberOf and does not become an unknown option.
            const char* value = argv[++i];
            if (argument == "--events") {
                options.eventFile = value;
            } else if (argument == "--timing") {
                // The limit is one below the largest 32-bit value, which timeThreshold uses for
                // the case that no --timing was given.
                std::optional<std::uint32_t> ms = numberOf(value, 0xFFFFFFFE);
                if (!ms)
                    return usage("--timing takes milliseconds, not " + std::string(value));
                options.timeThreshold = *ms;
            } else {
                std::optional<std::uint32_t> timing = numberOf(value, 0xFFFF);
                if (!timing)
                    return usage("--macro-timing takes a number from 0 to 65535, not " + std::string(value));
                options.macroTiming = static_cast<std::uint16_t>(*timing);
            }
            continue;
        }
        // A lone "-" has size 1 and passes as an argument, since it names standard input.
        if (argument.size() > 1 && argument.front() == '-' && argument != "-")
            return usage("unknown option " + argument);
        options.arguments.push_back(argument);
    }
    const std::vector<std::string>& args = options.arguments;
    if (args.empty())
        return usage("no command given");
    const std::string& command = args[0];
    // args holds the command too, hence the 1 taken off. The check for an empty list above must
    // come first, or the subtraction would wrap around.
    auto wants = [&](std::size_t least, std::size_t most) {
        return args.size() - 1 >= least && args.size() - 1 <= most;
    };
    if (command == "list" && wants(1, 1))
        return list(options, args[1]);
    if (command == "show" && wants(2, 2))
        return show(options, args[1], args[2]);
    if (command == "compile" && wants(3, 3))
        return compile(options, args[1], args[2], args[3]);
    if (command == "export" && wants(1, 2))
        return exportMacros(options, args[1],
                            args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt);
    if (command == "import" && wants(2, 2))
        return importMacros(options, args[1], args[2]);
    // A known command gets this far when its argument count did not fit, so it gets a message of
    // its own. A new command has to be added here as well as above.
    if (command == "list" || command == "show" || command == "compile" || command == "export" ||
        command == "import")
        return usage("wrong number of arguments for " + command);
    return usage("unknown command " + command);
}

} // namespace
} // namespace tarv::macrotool

int main(int argc, char** argv) {
    return tarv::macrotool::run(argc, argv);
}

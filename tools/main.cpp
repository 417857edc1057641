// tessellink-join: the command-line face of the FLV library. Joins files in one call, or grows a
// running result in place for the merge script.

#include "flv/append.h"
#include "flv/check.h"
#include "flv/english.h"
#include "flv/error.h"
#include "flv/joiner.h"
#include "tools/console.h"
#include "tools/input_list.h"
#include "tools/protocol.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kProgram = "tessellink-join";
constexpr const char* kLicence =
    "Copyright (C) 2026 Tessellink developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

volatile std::sig_atomic_t interrupted = 0;

void report(const std::string& message) {
    tl::tools::WriteError(std::string(kProgram) + ": " + message + '\n');
}

// Arguments are UTF-8 on every system; the path type takes them as such.
std::filesystem::path pathOf(const std::string& argument) {
    return std::u8string(argument.begin(), argument.end());
}

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

// The lines for a program that runs this one (tools/protocol.h), written only when it asked for
// them; the lines for people are written all the same.
class MachineLines {
public:
    MachineLines() {
        const char* version = std::getenv(tl::tools::kProtocolVariable);
        enabled_ = version && version == tl::tools::kProtocolVersion;
    }
    bool enabled() const { return enabled_; }

    // The call reads `total` bytes; says so at once, so the caller knows it is heard.
    void start(std::uint64_t total) {
        total_ = total;
        progress(0.0);
    }
    // A line whenever another thousandth is done.
    void progress(double share) {
        const auto done =
            static_cast<std::uint64_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(total_));
        const std::uint64_t step = std::max<std::uint64_t>(total_ / 1000, 1);
        if (!enabled_ || (said_ && done / step == done_ / step))
            return;
        said_ = true;
        done_ = done;
        tl::tools::WriteError(tl::tools::ProgressLine(done, total_));
    }
    void problem(const tl::flv::Diagnostic& problem, bool error) {
        if (enabled_)
            tl::tools::WriteError(tl::tools::ProblemLine(problem, error));
    }
    void partFile(const std::filesystem::path& part) {
        std::error_code unknown;
        const std::filesystem::path full = std::filesystem::absolute(part, unknown);
        if (enabled_)
            tl::tools::WriteError(tl::tools::PartFileLine(unknown ? part : full));
    }
    void usageError(const std::string& text) {
        if (enabled_)
            tl::tools::WriteError(tl::tools::UsageErrorLine(text));
    }

private:
    bool enabled_ = false;
    bool said_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

// The bytes of the files a call reads; what cannot be read counts as nothing.
std::uint64_t sizeOf(const std::vector<std::filesystem::path>& files) {
    std::uint64_t total = 0;
    for (const auto& file : files) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(file, unknown);
        total += unknown ? 0 : size;
    }
    return total;
}

// A one-line percentage on a terminal, redrawn only when the number changes.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Ends the line so that what follows starts on a fresh one.
    void finish() {
        if (enabled_ && shown_ >= 0)
            tl::tools::WriteError("\n");
        enabled_ = false;
    }
    void operator()(double fraction) {
        const int percent = static_cast<int>(fraction * 100.0);
        if (!enabled_ || percent == shown_)
            return;
        shown_ = percent;
        tl::tools::WriteError('\r' + std::string(kProgram) + ": " + std::to_string(percent) + '%');
    }

private:
    bool enabled_;
    int shown_ = -1;
};

// A line per input that can be joined on standard output, or with `json` one JSON object for the
// whole answer; the first input that cannot, and why, on the error output. Reads headers only
// and writes nothing.
int checkInputs(const std::vector<std::filesystem::path>& paths, bool force, bool json,
                const tl::flv::WarningSink& warn, MachineLines& lines) {
    lines.start(sizeOf(paths));
    const tl::flv::CheckResult result =
        tl::flv::checkJoin(paths, force, warn, [&lines](double share) { lines.progress(share); });
    if (json) {
        tl::tools::WriteOutput(tl::tools::CheckJson(result, paths));
    } else {
        for (std::size_t i = 0; i < result.inputs.size(); ++i)
            tl::tools::WriteOutput(tl::flv::quoted(paths[i]) + ": " +
                                   tl::flv::describe(result.inputs[i]) + '\n');
    }
    if (!result.refusal)
        return 0;
    lines.problem(*result.refusal, true);
    report("input " + std::to_string(result.refusal->input.value() + 1) +
           " cannot be joined: " + tl::flv::english(*result.refusal));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Joins FLV files, in the given order, into one FLV file without re-encoding.",
                 kProgram};
    std::string output;
    std::string target;
    std::vector<std::string> inputs;
    bool force = false;
    bool quiet = false;
    auto* out = app.add_option("-o,--output", output, "The joined file to write")->type_name("OUT");
    auto* grow = app.add_option("--append", target,
                                "Grow TARGET in place by the inputs (used by the merge script)")
                     ->type_name("TARGET");
    out->excludes(grow);
    bool check = false;
    auto* checking =
        app.add_flag(
               "--check", check,
               "Only check that the inputs can be joined: reads their headers, writes nothing, and "
               "prints a line per input with its codecs (each track of a multitrack input), "
               "picture size and duration")
            ->excludes(out)
            ->excludes(grow);
    bool json = false;
    app.add_flag("--json", json, "With --check: answer in one JSON object (see the README)")
        ->needs(checking);
    app.add_option("IN", inputs, "The FLV files to join, in order")->type_name("IN");
    std::string inputList;
    app.add_option("--inputs-from", inputList,
                   "Read more inputs from LIST, one a line (UTF-8; blank lines are skipped), "
                   "after those named as IN; - reads standard input")
        ->type_name("LIST");
    app.add_flag("--force", force, "Join inputs even when their codecs differ");
    app.add_flag("-q,--quiet", quiet, "Show neither progress nor warnings");
    app.set_version_flag("--version",
                         std::string(kProgram) + " " + TESSELLINK_VERSION + "\n" + kLicence);
    // Windows builds would take "/videos/a.flv" for an option; here it names a file.
    app.allow_windows_style_options(false);
    app.footer("Examples:\n"
               "  tessellink-join -o joined.flv part1.flv part2.flv part3.flv\n"
               "  tessellink-join --append running.flv next.flv\n"
               "  tessellink-join --check part1.flv part2.flv part3.flv\n"
               "  find . -name '*.flv' | sort | tessellink-join -o joined.flv --inputs-from -");
    const std::vector<std::string> arguments = tl::tools::Arguments(argc, argv);
    std::vector<const char*> words;
    for (const auto& argument : arguments)
        words.push_back(argument.c_str());
    MachineLines lines;
    const auto usage = [&lines](const std::string& text) {
        lines.usageError(text);
        report(text + " (see --help)");
        return 2;
    };
    try {
        app.parse(static_cast<int>(words.size()), words.data());
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e); // --help, --version
        return usage(e.what());
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& input : inputs)
        paths.push_back(pathOf(input));
    if (!inputList.empty()) {
        try {
            const auto listed = tl::tools::ReadInputList(pathOf(inputList));
            paths.insert(paths.end(), listed.begin(), listed.end());
        } catch (const tl::flv::Error& e) {
            lines.problem(e.diagnostic(), true);
            report(e.what());
            return 1;
        }
    }
    if (paths.empty())
        return usage("name the inputs: IN... or --inputs-from LIST");
    const tl::flv::WarningSink warn = [quiet, &lines](const tl::flv::Diagnostic& warning) {
        lines.problem(warning, false);
        if (!quiet)
            report("warning: " + tl::flv::english(warning));
    };
    if (check)
        return checkInputs(paths, force, json, warn, lines);
    if (output.empty() && target.empty())
        return usage("name the output with -o OUT");

    // The percentage is redrawn in place, which lines for a program would break up.
    ProgressLine line(!quiet && !lines.enabled() && tl::tools::ErrorIsTerminal());
    // Ctrl-C ends the run through the library's own failure path, which removes a half-written
    // output and puts a target grown in place back as it was; so does closing the terminal.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, onInterrupt);
#endif
#ifdef SIGXFSZ
    // A write past the file size limit (ulimit -f) would end the process without a word and
    // leave the part file behind; ignored, it fails the write, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const auto progress = [&line, &lines](double fraction) {
        if (interrupted)
            throw tl::flv::Error({.code = tl::flv::Code::Interrupted});
        line(fraction);
        lines.progress(fraction);
    };
    const auto partFile = [&lines](const std::filesystem::path& part) { lines.partFile(part); };
    try {
        if (!output.empty()) {
            lines.start(sizeOf(paths));
            tl::flv::JoinOptions options;
            options.force = force;
            options.warn = warn;
            options.progress = progress;
            options.partFile = partFile;
            tl::flv::join(paths, pathOf(output), options);
        } else {
            std::vector<std::filesystem::path> read = paths;
            read.push_back(pathOf(target));
            lines.start(sizeOf(read));
            tl::flv::AppendOptions options;
            options.force = force;
            options.warn = warn;
            options.progress = progress;
            options.partFile = partFile;
            tl::flv::append(pathOf(target), paths, options);
        }
    } catch (const tl::flv::Error& e) {
        line.finish();
        lines.problem(e.diagnostic(), true);
        report(e.what());
        return 1;
    } catch (const std::exception& e) {
        line.finish();
        lines.problem({.code = tl::flv::Code::Unexpected, .reason = e.what()}, true);
        report(e.what());
        return 1;
    }
    return 0;
}

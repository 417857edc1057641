// tessellink-join: the command-line face of the FLV library. Joins files in one call, or grows a
// running result in place for the merge script.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "flv/append.h"
#include "flv/joiner.h"

namespace {

constexpr const char* kProgram = "tessellink-join";

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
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
            std::cerr << '\n';
        enabled_ = false;
    }
    void operator()(double fraction) {
        const int percent = static_cast<int>(fraction * 100.0);
        if (!enabled_ || percent == shown_)
            return;
        shown_ = percent;
        std::cerr << '\r' << kProgram << ": " << percent << '%' << std::flush;
    }

private:
    bool enabled_;
    int shown_ = -1;
};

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
    app.add_option("IN", inputs, "The FLV files to join, in order")->type_name("IN")->required();
    app.add_flag("--force", force, "Join inputs even when their codecs differ");
    app.add_flag("-q,--quiet", quiet, "Show neither progress nor warnings");
    app.set_version_flag("--version", std::string(kProgram) + " " + TESSELLINK_VERSION);
    app.footer("Examples:\n"
               "  tessellink-join -o joined.flv part1.flv part2.flv part3.flv\n"
               "  tessellink-join --append running.flv next.flv");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e); // --help, --version
        std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
        return 2;
    }
    if (output.empty() && target.empty()) {
        std::cerr << kProgram << ": name the output with -o OUT (see --help)\n";
        return 2;
    }

    const tl::flv::WarningSink warn = [quiet](const std::string& message) {
        if (!quiet)
            std::cerr << kProgram << ": warning: " << message << '\n';
    };
    ProgressLine line(!quiet && isatty(fileno(stderr)));
    // Ctrl-C ends the run through the library's own failure path, which removes a half-written
    // output and puts a target grown in place back as it was; so does closing the terminal.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, onInterrupt);
#endif
    const auto progress = [&line](double fraction) {
        if (interrupted)
            throw tl::flv::Error("interrupted; nothing was written or changed");
        line(fraction);
    };
    try {
        if (!output.empty()) {
            tl::flv::JoinOptions options;
            options.force = force;
            options.warn = warn;
            options.progress = progress;
            tl::flv::join({inputs.begin(), inputs.end()}, output, options);
        } else {
            tl::flv::AppendOptions options;
            options.force = force;
            options.warn = warn;
            options.progress = progress;
            tl::flv::append(target, {inputs.begin(), inputs.end()}, options);
        }
    } catch (const std::exception& e) {
        line.finish();
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

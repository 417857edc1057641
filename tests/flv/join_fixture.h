#pragma once

// Shared by the join and append tests: inputs built in a temporary folder and what came out.

#include "diagnostics.h"
#include "flv/joiner.h"
#include "flv/tag.h"
#include "flv_builder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tl::flv::test {

class JoinFixture : public testing::Test {
protected:
    std::filesystem::path save(const std::string& name, const FlvBuilder& builder) {
        const auto path = dir / name;
        builder.save(path);
        return path;
    }
    WarningSink collectWarnings() {
        return [this](const Diagnostic& w) { warnings.push_back(w); };
    }
    // The warnings of `code`, in the order they came.
    std::vector<Diagnostic> warningsOf(Code code) const {
        std::vector<Diagnostic> found;
        for (const auto& w : warnings)
            if (w.code == code)
                found.push_back(w);
        return found;
    }
    bool warned(Code code) const { return !warningsOf(code).empty(); }

    TempDir dir;
    std::vector<Diagnostic> warnings;
};

// For the tests of joins: one output, read back tag by tag.
class JoinOutputFixture : public JoinFixture {
protected:
    // The tags of the join of `inputs` into `out`, its warnings collected.
    std::vector<ReadTag> joined(const std::vector<std::filesystem::path>& inputs,
                                JoinOptions options = {}) {
        options.warn = collectWarnings();
        join(inputs, out, options);
        return readTags(out);
    }

    std::filesystem::path out = dir / "out.flv";
};

// A video-only input: an AVC configuration, then a keyframe at each of `times`.
inline FlvBuilder videoInput(const std::vector<std::uint32_t>& times, std::uint8_t config = 1) {
    FlvBuilder b(false, true);
    b.avcConfig(times.empty() ? 0 : times.front(), config);
    for (std::uint32_t t : times)
        b.avcFrame(t, true);
    return b;
}

inline std::vector<std::uint32_t> timesOf(const std::vector<ReadTag>& tags, TagType type) {
    std::vector<std::uint32_t> times;
    for (const auto& t : tags)
        if (t.type == static_cast<std::uint8_t>(type))
            times.push_back(t.time);
    return times;
}

// Video tags carrying coded frames (not configurations or end markers).
inline bool isVideoFrame(const ReadTag& t) {
    return t.type == static_cast<std::uint8_t>(TagType::Video) && t.body.size() > 1 &&
           t.body[1] == 1;
}

inline bool isSequenceHeader(const ReadTag& t) {
    return (t.type == static_cast<std::uint8_t>(TagType::Video) ||
            t.type == static_cast<std::uint8_t>(TagType::Audio)) &&
           t.body.size() > 1 && t.body[1] == 0;
}

// Where the index may send a player for each video keyframe: the keyframe itself, or the
// sequence headers right before it.
inline std::vector<std::pair<std::uint64_t, std::uint64_t>>
seekTargets(const std::vector<ReadTag>& tags) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> targets;
    std::optional<std::uint64_t> run;
    for (const auto& t : tags) {
        if (isVideoFrame(t) && t.body[0] >> 4 == 1)
            targets.emplace_back(run.value_or(t.position), t.position);
        if (isSequenceHeader(t))
            run = run.value_or(t.position);
        else
            run.reset();
    }
    return targets;
}

inline std::vector<std::uint32_t> frameTimes(const std::vector<ReadTag>& tags) {
    std::vector<std::uint32_t> times;
    for (const auto& t : tags)
        if (isVideoFrame(t))
            times.push_back(t.time);
    return times;
}

#ifdef _WIN32
// Why the tests of a full disk cannot run on Windows.
inline constexpr auto kNoFileSizeLimit =
    "Windows has no per-process file size limit to stand in for a full disk";
#else
// A full disk, as the process sees it: writes past the size limit fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};
#endif

} // namespace tl::flv::test

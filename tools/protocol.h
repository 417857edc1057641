#pragma once

// The lines tessellink-join writes for a program that runs it, beside the lines for people: each
// one is kLinePrefix followed by a JSON object on one line. A caller asks for them by setting
// kProtocolVariable to the version it reads; tools/README.md documents them. The same objects
// describe the answer of --check --json.

#include "flv/check.h"
#include "flv/diagnostic.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tl::tools {

// The environment variable that asks for the lines, set to the version the caller reads.
inline constexpr const char* kProtocolVariable = "TESSELLINK_PROTOCOL";
inline constexpr std::string_view kProtocolVersion = "1";
// What every line starts with; it names the version too.
inline constexpr std::string_view kLinePrefix = "@tessellink-join/1 ";

// The lines, each ending in a newline.

// How far the call has got: `done` of `total` bytes.
std::string ProgressLine(std::uint64_t done, std::uint64_t total);
// A problem the call worked around ("warning"), or the one that ended it ("error").
std::string ProblemLine(const flv::Diagnostic& problem, bool error);
// A part file the call writes, by its full path, as soon as it exists.
std::string PartFileLine(const std::filesystem::path& part);
// A command line the program does not take: `text` says why.
std::string UsageErrorLine(const std::string& text);

// The answer of --check --json, a JSON object and a newline: what each input holds, and the first
// one that cannot be joined. `inputs` are the paths as the caller gave them.
std::string CheckJson(const flv::CheckResult& result,
                      const std::vector<std::filesystem::path>& inputs);

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

} // namespace tl::tools

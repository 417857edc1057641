// One fuzz entry point for the whole library: the bytes are an FLV file that is read tag by tag,
// joined with itself, and appended to the result. Any exception but Error, any crash and any
// sanitizer report is a bug.

#include "flv/amf0.h"
#include "flv/append.h"
#include "flv/audio.h"
#include "flv/joiner.h"
#include "flv/reader.h"
#include "flv/video.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace tl::flv;

// A folder of our own for the whole run, removed when the process ends normally.
struct Scratch {
    Scratch() {
        std::random_device random;
        dir = fs::temp_directory_path() / ("tessellink-fuzz-" + std::to_string(random()));
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

void readEveryTag(const fs::path& path) {
    // A tiny window makes bodies arrive in many pieces, the path big tags take.
    InputFile file(path, 64);
    TagReader reader(file, [](const std::string&) {});
    Tag tag;
    Bytes body;
    while (reader.next(tag)) {
        const auto prefix = reader.bodyPrefix(tag, kMediaPrefixSize);
        if (tag.header.is(TagType::Video))
            parseVideoTag(prefix);
        else if (tag.header.is(TagType::Audio))
            parseAudioTag(prefix);
        else {
            reader.readBody(tag, body);
            std::size_t pos = 0;
            if (amf0::readScriptName(body, pos))
                amf0::read(body, pos);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const fs::path input = scratch.dir / "in.flv";
    const fs::path output = scratch.dir / "out.flv";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        readEveryTag(input);
    } catch (const Error&) {
    }
    try {
        JoinOptions options;
        options.reservedRoom = 64;
        join({input, input}, output, options);
        AppendOptions small;
        small.minimumRoom = 64;
        append(output, {input}, small);
        readEveryTag(output);
    } catch (const Error&) {
    }
    std::error_code ignored;
    fs::remove(output, ignored);
    return 0;
}

// One fuzz entry point for the whole library: the bytes are an FLV file that is read tag by tag,
// joined with itself, and appended to the result. The input may be refused with Error; any other
// exception, any crash and any sanitizer report is a bug, and so is a written output that does
// not read back cleanly: without a warning and to its end, or a join that writes other bytes
// when it reads the tags a second time than when it replays what its plan recorded.

#include "flv/amf0.h"
#include "flv/append.h"
#include "flv/audio.h"
#include "flv/audio_config.h"
#include "flv/configuration.h"
#include "flv/english.h"
#include "flv/error.h"
#include "flv/joiner.h"
#include "flv/picture_size.h"
#include "flv/reader.h"
#include "flv/video.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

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

void readEveryTag(const fs::path& path, const WarningSink& warn) {
    // A tiny window makes bodies arrive in many pieces, the path big tags take.
    InputFile file(path, 64);
    TagReader reader(file, warn);
    Tag tag;
    Bytes body;
    while (reader.next(tag)) {
        const auto prefix = reader.bodyPrefix(tag, kMediaPrefixSize);
        if (tag.header.is(TagType::Video)) {
            const VideoTag video = parseVideoTag(prefix);
            framePictureSize(video.codec, prefix.subspan(video.first.offset));
        } else if (tag.header.is(TagType::Audio)) {
            const AudioTag audio = parseAudioTag(prefix);
            frameAudioFormat(audio.codec, prefix.subspan(audio.first.offset));
        }
        if (tag.header.is(TagType::Video) || tag.header.is(TagType::Audio)) {
            // Every configuration, not only the first that a join learns from.
            reader.readBody(tag, body);
            const auto type = static_cast<TagType>(tag.header.type);
            for (const auto& [track, configuration] : configurationsOf(type, body)) {
                if (!configuration)
                    continue;
                if (type == TagType::Video)
                    configurationPictureSize(configuration->codec(), configuration->record());
                else
                    configurationAudioFormat(configuration->codec(), configuration->record());
            }
        } else {
            reader.readBody(tag, body);
            std::size_t pos = 0;
            if (amf0::readScriptName(body, pos))
                amf0::read(body, pos);
        }
    }
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void wrongResult(const char* step, const std::string& what) {
    std::fprintf(stderr, "%s wrote an output that does not read back: %s\n", step, what.c_str());
    std::abort();
}

// What the library wrote must be a clean FLV file, however damaged its input was.
void readBackCleanly(const char* step, const fs::path& path) {
    try {
        readEveryTag(path, [step](const Diagnostic& warning) {
            wrongResult(step, std::string(codeName(warning.code)) + ": " + english(warning));
        });
    } catch (const Error& error) {
        wrongResult(step, error.what());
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
        readEveryTag(input, [](const Diagnostic&) {});
    } catch (const Error&) {
    }
    try {
        JoinOptions options;
        options.reservedRoom = 64;
        join({input, input}, output, options);
    } catch (const Error&) {
        return 0; // refused, which an input may be; a refused join leaves no output
    }
    readBackCleanly("join", output);
    {
        JoinOptions again;
        again.reservedRoom = 64;
        again.recordLimit = 0;
        const fs::path second = scratch.dir / "again.flv";
        join({input, input}, second, again);
        if (readAll(second) != readAll(output)) {
            std::fprintf(stderr, "the join read twice wrote other bytes than the recorded one\n");
            std::abort();
        }
        fs::remove(second);
    }
    try {
        AppendOptions small;
        small.minimumRoom = 64;
        append(output, {input}, small);
    } catch (const Error&) {
    }
    // Appended or refused, the file must be whole: a refused append puts the target back.
    readBackCleanly("append", output);
    std::error_code ignored;
    fs::remove(output, ignored);
    return 0;
}

// One fuzz entry point for the whole library: the bytes are an FLV file that is read tag by tag,
// joined with itself, and appended to the result. The input may be refused with Error; any other
// exception, any crash and any sanitizer report is a bug, and so is a written output that does
// not read back cleanly: without a warning and to its end, or a join that writes other bytes
// when it reads the tags a second time than when it replays what its plan recorded.
//
// Bytes that start with 'R' stand for an FLV file whose script data is far larger than the
// fuzzer's own inputs (4 KiB at most): an onMetaData of one small piece repeated up to the
// 16 MiB a tag holds, or nested thousands deep, in front of the tags of the file that follows
// (see expand()). Memory out of proportion to it shows as libFuzzer's out-of-memory report.

#include "flv/amf0.h"
#include "flv/append.h"
#include "flv/audio.h"
#include "flv/audio_config.h"
#include "flv/configuration.h"
#include "flv/english.h"
#include "flv/error.h"
#include "flv/header.h"
#include "flv/joiner.h"
#include "flv/picture_size.h"
#include "flv/reader.h"
#include "flv/video.h"

#include <algorithm>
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

// 'R', shape (1 byte), knob (2), piece length (1), piece, then an FLV file (its header is
// replaced). The shapes, each an onMetaData body:
//   0: an ECMA array whose every property is "k" with the piece as value, repeated up to the
//      16 MiB a tag holds less `knob` times 256 bytes (near the top, the joiner's own values no
//      longer fit beside), and no more than 65,536 times: the joiner reads a few million
//      properties in seconds, more than a fuzzer's run may take;
//   1: a strict array of the piece repeated up to that size, without such a limit;
//   2: the piece inside `knob` objects nested one in the other.
Bytes expand(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return {};
    const std::uint8_t shape = data[1] % 3;
    const std::size_t knob = std::size_t{data[2]} << 8 | data[3];
    const std::size_t length = std::min<std::size_t>(data[4], size - 5);
    const Bytes piece(data + 5, data + 5 + length);
    const Bytes file(data + 5 + length, data + size);

    Bytes body;
    amf0::writeScriptName(body, "onMetaData");
    const std::size_t target =
        TagHeader::kMaxDataSize - std::min<std::size_t>(knob * 256, TagHeader::kMaxDataSize);
    if (shape == 2) {
        for (std::size_t i = 0; i < knob; ++i) {
            body.push_back(static_cast<std::uint8_t>(amf0::Type::Object));
            amf0::writeKey(body, "a");
        }
        body.insert(body.end(), piece.begin(), piece.end());
        for (std::size_t i = 0; i < knob; ++i)
            body.insert(body.end(), {0, 0, 9});
    } else {
        const bool properties = shape == 0;
        Bytes unit;
        if (properties)
            amf0::writeKey(unit, "k");
        unit.insert(unit.end(), piece.begin(), piece.end());
        const std::size_t head = body.size() + 5 + (properties ? 3 : 0);
        constexpr std::size_t kMaxProperties = 65536;
        std::size_t count =
            target > head ? (target - head) / std::max<std::size_t>(unit.size(), 1) : 0;
        if (properties)
            count = std::min(count, kMaxProperties);
        appendU8(body, static_cast<std::uint8_t>(properties ? amf0::Type::EcmaArray
                                                            : amf0::Type::StrictArray));
        appendU32(body, static_cast<std::uint32_t>(count));
        // The units doubled at each copy: one insert each would take most of the run.
        const std::size_t start = body.size();
        body.resize(start + count * unit.size());
        std::size_t done = std::min(count, std::size_t{1}) * unit.size();
        std::copy(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(done),
                  body.begin() + static_cast<std::ptrdiff_t>(start));
        for (const std::size_t all = count * unit.size(); done < all; done *= 2)
            std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(start),
                        std::min(done, all - done),
                        body.begin() + static_cast<std::ptrdiff_t>(start + done));
        if (properties)
            body.insert(body.end(), {0, 0, 9});
    }

    Bytes out;
    FileHeader().serialize(out);
    TagHeader tag;
    tag.type = static_cast<std::uint8_t>(TagType::Script);
    tag.dataSize = static_cast<std::uint32_t>(body.size());
    out.resize(out.size() + TagHeader::kSize);
    tag.serialize(&out[out.size() - TagHeader::kSize]);
    out.insert(out.end(), body.begin(), body.end());
    appendU32(out, static_cast<std::uint32_t>(TagHeader::kSize + body.size()));
    constexpr std::size_t kFileHead = FileHeader::kSizeWithFirstTagSize;
    if (file.size() > kFileHead)
        out.insert(out.end(), file.begin() + kFileHead, file.end());
    return out;
}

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
    Bytes expanded;
    if (size > 0 && data[0] == 'R') {
        expanded = expand(data, size);
        data = expanded.data();
        size = expanded.size();
    }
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

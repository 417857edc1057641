#include "tools/protocol.h"

#include "flv/codec.h"
#include "flv/english.h"

#include <algorithm>
#include <cstdio>

namespace tl::tools {
namespace {

// One JSON object, written field by field in the order given.
class Object {
public:
    Object& text(std::string_view key, std::string_view value) {
        return raw(key, JsonString(value));
    }
    Object& number(std::string_view key, std::uint64_t value) {
        return raw(key, std::to_string(value));
    }
    Object& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    // `json` is put in unquoted and unchecked; a comma goes before every field but the first.
    // Returning *this lets calls chain.
    Object& raw(std::string_view key, const std::string& json) {
        if (!body_.empty())
            body_ += ',';
        body_ += JsonString(key);
        body_ += ':';
        body_ += json;
        return *this;
    }
    std::string json() const {
        std::string object = "{";
        object += body_;
        object += '}';
        return object;
    }

private:
    std::string body_;
};

// A progress of 5 of 10 bytes gives the prefix, then {"event":"progress","done":5,"total":10},
// then a newline.
std::string line(const Object& object) {
    std::string text(kLinePrefix);
    text += object.json();
    text += '\n';
    return text;
}

// The JSON array of `items`, each one JSON already.
// How many of the onMetaData keys a line names.
constexpr std::size_t kKeysNamed = 8;

std::string array(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items) {
        // A size above 1 means an item already follows the "[", so commas fall only between items,
        // and no items give "[]".
        if (text.size() > 1)
            text += ',';
        text += item;
    }
    text += ']';
    return text;
}

// The path's UTF-8 form is copied byte for byte, so JsonString sees UTF-8 on every system.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

const char* streamName(flv::Stream stream) {
    return stream == flv::Stream::Video ? "video" : "audio";
}

const char* kindName(flv::FileKind kind) {
    using flv::FileKind;
    switch (kind) {
    case FileKind::Folder:
        return "folder";
    case FileKind::NamedPipe:
        return "named-pipe";
    case FileKind::CharacterDevice:
        return "character-device";
    case FileKind::BlockDevice:
        return "block-device";
    case FileKind::Socket:
        return "socket";
    case FileKind::Special:
        return "special";
    case FileKind::SizeUnknown:
        return "size-unknown";
    }
    // Reached only for a value outside the listed enumerators.
    return "special";
}

// A codec's name, or null for none.
std::string codecJson(flv::Stream stream, flv::CodecId codec) {
    // With no codec this is the bare JSON literal null, since callers pass it through raw.
    return codec == flv::kNoCodec ? "null" : JsonString(flv::codecName(stream, codec));
}

// The fields of a diagnostic that say something: the code, where it applies, the facts its code
// has, and its English sentence.
Object problem(const flv::Diagnostic& d) {
    Object object;
    object.text("code", flv::codeName(d.code));
    if (d.input)
        object.number("input", *d.input);
    if (d.output)
        object.flag("output", true);
    if (d.offset)
        object.number("offset", *d.offset);
    if (!d.path.empty())
        object.text("path", utf8(d.path));
    if (!d.reason.empty())
        object.text("reason", d.reason);
    if (d.count != 0)
        object.number("count", d.count);
    // The kind and the stream are written only for the codes they belong to.
    if (d.code == flv::Code::NotRegularFile)
        object.text("kind", kindName(d.kind));
    if (d.code == flv::Code::ConfigChanged)
        object.text("stream", streamName(d.stream));
    if (d.nothingWritten)
        object.flag("nothingWritten", true);
    if (d.undoPending)
        object.flag("undoPending", true);
    if (!d.codecs.empty()) {
        std::vector<std::string> codecs;
        for (const flv::CodecDifference& c : d.codecs) {
            Object difference;
            difference.text("stream", streamName(c.stream))
                .text("before", flv::codecName(c.stream, c.before))
                .number("beforeInput", c.beforeInput)
                .text("beforePath", utf8(c.beforePath))
                .text("now", flv::codecName(c.stream, c.now));
            codecs.push_back(difference.json());
        }
        object.raw("codecs", array(codecs));
    }
    if (!d.keys.empty()) {
        // A few name the problem; the count tells the rest, which may be thousands.
        std::vector<std::string> keys;
        // At most kKeysNamed names are listed, in the order the diagnostic holds them.
        for (std::size_t i = 0; i < std::min<std::size_t>(d.keys.size(), kKeysNamed); ++i)
            keys.push_back(JsonString(d.keys[i]));
        // The count is the full number of keys: 20 keys give 8 names and a count of 20.
        object.raw("keys", array(keys)).number("count", d.keys.size());
    }
    object.text("text", flv::english(d));
    return object;
}

Object checkedInput(const flv::InputSummary& input, const std::filesystem::path& path) {
    Object object;
    object.text("path", utf8(path));
    object.raw("video", codecJson(flv::Stream::Video, input.video));
    if (input.pictureSize)
        object.number("width", input.pictureSize->width)
            .number("height", input.pictureSize->height);
    object.raw("audio", codecJson(flv::Stream::Audio, input.audio));
    // A negative duration becomes 0 before the cast, which would otherwise wrap -5 to a value near
    // 2^64.
    object.number("durationMs",
                  static_cast<std::uint64_t>(std::max<std::int64_t>(input.durationMs, 0)));
    if (!input.tracks.empty()) {
        std::vector<std::string> tracks;
        for (const flv::TrackSummary& t : input.tracks) {
            Object track;
            track.text("stream", streamName(t.stream))
                .number("id", t.id)
                .raw("codec", codecJson(t.stream, t.codec));
            tracks.push_back(track.json());
        }
        object.raw("tracks", array(tracks));
    }
    object.text("text", flv::describe(input));
    return object;
}

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when none does.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    // Lead C0 and C1 would only start overlong forms, and F5 to FF or a lone continuation byte
    // start nothing, so all of these return 0.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF; // the range of the second byte; later ones are 0x80 to 0xBF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, and after ED at most 9F; the other
        // three-byte leads take 80 to BF.
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be at least 90, and after F4 at most 8F, which keeps the
        // value at or below U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before any following byte is read, so a sequence cut off by the end of
    // the text returns 0 without reading past it.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string json(1, '"');
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(text, at);
            json += length ? text.substr(at, length) : "\\ufffd";
            at += length ? length : 1;
            continue;
        }
        ++at;
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += static_cast<char>(c);
        }
    }
    json += '"';
    return json;
}

std::string ProgressLine(std::uint64_t done, std::uint64_t total) {
    return line(Object().text("event", "progress").number("done", done).number("total", total));
}

std::string ProblemLine(const flv::Diagnostic& d, bool error) {
    return line(
        Object().text("event", error ? "error" : "warning").raw("problem", problem(d).json()));
}

std::string PartFileLine(const std::filesystem::path& part) {
    return line(Object().text("event", "part-file").text("path", utf8(part)));
}

std::string UsageErrorLine(const std::string& text) {
    Object object;
    object.text("code", "usage").text("text", text);
    // A usage error has no Diagnostic, so its problem object is built by hand with the code
    // "usage"; the event has the same shape as ProblemLine's error event.
    return line(Object().text("event", "error").raw("problem", object.json()));
}

std::string CheckJson(const flv::CheckResult& result,
                      const std::vector<std::filesystem::path>& inputs) {
    std::vector<std::string> checked;
    // Bounded by both sizes, so neither vector is read past its end; results beyond the given
    // paths are left out.
    for (std::size_t i = 0; i < result.inputs.size() && i < inputs.size(); ++i)
        checked.push_back(checkedInput(result.inputs[i], inputs[i]).json());
    Object answer;
    // Put in raw, so the version appears as the JSON number 1, not as a string.
    answer.raw("version", std::string(kProtocolVersion)).raw("inputs", array(checked));
    // null when nothing was refused.
    answer.raw("refusal", result.refusal ? problem(*result.refusal).json() : "null");
    std::string text = answer.json();
    text += '\n';
    return text;
}

} // namespace tl::tools

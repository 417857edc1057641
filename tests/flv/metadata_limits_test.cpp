// An onMetaData at the limits of the format and of memory: too large to go on into the output
// as it is, or made of millions of small values.

#include "flv/append.h"
#include "flv/header.h"
#include "flv/joiner.h"
#include "join_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tl::flv::test {
namespace {

class MetadataLimits : public JoinFixture {
protected:
    // An input of a few frames whose onMetaData holds `properties`, given encoded.
    std::filesystem::path
    withMetadata(const std::string& name,
                 const std::vector<std::pair<std::string, Bytes>>& properties) {
        FlvBuilder b;
        b.tag(TagType::Script, 0, encodedMetadata(properties));
        return save(name, withFrames(b));
    }

    static FlvBuilder& withFrames(FlvBuilder& b) {
        return b.avcConfig(0).aacConfig(0).avStream(0, 9, 40, 3, 5);
    }

    std::filesystem::path out = dir / "out.flv";
};

#ifndef _WIN32
// Joins in this process with `extra` bytes of address space more than it has now, and ends it,
// saying on the error output how it went: "joined", or the failure's code, input and words.
// Large blocks come from the system afresh, where the limit holds, not from memory the
// allocator kept when it was freed.
[[noreturn]] void joinWithin(std::size_t extra, const std::vector<std::filesystem::path>& inputs,
                             const std::filesystem::path& out, const TempDir& dir) {
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
    const rlimit both{limit, limit};
    ::setrlimit(RLIMIT_AS, &both);
    std::string said = "joined";
    try {
        join(inputs, out, {});
        if (!std::filesystem::exists(out))
            said = "no output";
    } catch (const Error& e) {
        said = std::string(codeName(e.diagnostic().code)) + " " +
               std::to_string(e.diagnostic().input.value_or(99)) + ": " + e.what();
        if (!std::filesystem::is_empty(dir.path()) && std::filesystem::exists(out))
            said += " (an output was left)";
    } catch (const std::exception& e) {
        said = std::string("threw: ") + e.what();
    }
    std::fputs(said.c_str(), stderr);
    std::error_code ignored;
    std::filesystem::remove_all(dir.path(), ignored); // no destructor runs past _exit
    std::_Exit(0);
}
#endif

// Why a test of memory limits cannot run here, if it cannot.
const char* noMemoryLimit() {
#if defined(_WIN32)
    return "Windows has no limit on a process's address space to set";
#elif defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer reserves terabytes of address space up front";
#else
    return nullptr;
#endif
}

// A value costs the reader a hundred bytes and more when it is built: an onMetaData of millions
// of small ones (here 2 Mi nulls) must be read at a small multiple of its size. The join runs in
// a process of its own, so that no memory freed by earlier tests blurs the limit.
TEST_F(MetadataLimits, OneOfManySmallValuesIsReadInLittleMemory) {
    if (const char* reason = noMemoryLimit())
        GTEST_SKIP() << reason;
#ifndef _WIN32
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes many = encodedNulls(2u << 20);
    const auto a = withMetadata("a.flv", {{"encoder", encodedLongString(5, 'x')}, {"many", many}});
    EXPECT_EXIT(joinWithin(std::size_t{160} << 20, {a, a}, out, dir), testing::ExitedWithCode(0),
                "^joined$");
    // And the values go on into the output as they were.
    join({a, a}, out, {});
    const Bytes written = readTags(out).at(0).body;
    EXPECT_NE(std::search(written.begin(), written.end(), many.begin(), many.end()), written.end());
#endif
}

// Running out of memory names the file it happened on, as any other failure does.
TEST_F(MetadataLimits, RunningOutOfMemoryNamesTheInput) {
    if (const char* reason = noMemoryLimit())
        GTEST_SKIP() << reason;
#ifndef _WIN32
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto small = withMetadata("small.flv", {});
    // Its 12 MB onMetaData is written piece by piece: built in memory first, it would leave the
    // allocator holding as much, free, where the limit does not see it.
    const auto big = dir / "big.flv";
    {
        const Bytes head = encodedMetadata({{"big", encodedLongString(0, 'b')}});
        const std::size_t size = 12u << 20;
        Bytes start;
        FileHeader().serialize(start);
        TagHeader tag;
        tag.type = static_cast<std::uint8_t>(TagType::Script);
        tag.dataSize = static_cast<std::uint32_t>(head.size() + size);
        start.resize(start.size() + TagHeader::kSize);
        tag.serialize(&start[start.size() - TagHeader::kSize]);
        const std::size_t lengthAt = head.size() - 3 - 4; // the long string's length field
        start.insert(start.end(), head.begin(),
                     head.begin() + static_cast<std::ptrdiff_t>(lengthAt));
        appendU32(start, static_cast<std::uint32_t>(size));
        std::ofstream file(big, std::ios::binary);
        file.write(reinterpret_cast<const char*>(start.data()),
                   static_cast<std::streamsize>(start.size()));
        const std::string piece(1 << 16, 'b');
        for (std::size_t done = 0; done < size; done += piece.size())
            file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        Bytes end{0, 0, 9};
        appendU32(end, static_cast<std::uint32_t>(TagHeader::kSize + tag.dataSize));
        FlvBuilder frames;
        withFrames(frames);
        end.insert(end.end(), frames.bytes().begin() + 13, frames.bytes().end());
        file.write(reinterpret_cast<const char*>(end.data()),
                   static_cast<std::streamsize>(end.size()));
    }
    EXPECT_EXIT(joinWithin(std::size_t{8} << 20, {small, big}, out, dir),
                testing::ExitedWithCode(0),
                "^out-of-memory 1: not enough memory to read '.*big\\.flv'$");
#endif
}

// The body of an onMetaData with a long string under `key` and two small values, `size` bytes
// in all.
Bytes bodyOfSize(std::size_t size, const std::string& key = "huge") {
    const std::vector<std::pair<std::string, Bytes>> small{{"encoder", encodedLongString(3, 'x')},
                                                           {"", encodedLongString(0, 'x')}};
    std::vector<std::pair<std::string, Bytes>> properties = small;
    properties.insert(properties.begin() + 1, {key, encodedLongString(0, 'h')});
    const std::size_t bare = encodedMetadata(properties).size();
    properties[1].second = encodedLongString(size - bare, 'h');
    return encodedMetadata(properties);
}

// The output's onMetaData is the first input's and ours: where both do not fit in one tag, as
// FLV limits a tag to 16 MiB, the first input's largest keys give way, with a warning naming
// them; the file is whole, and its other keys, ours and the first input's, stay.
TEST_F(MetadataLimits, AnOnMetaDataThatOutgrowsATagGivesUpTheFirstInputsLargestKeys) {
    const Bytes body = bodyOfSize(16777210);
    ASSERT_EQ(body.size(), 16777210u);
    FlvBuilder b;
    b.tag(TagType::Script, 0, body);
    const auto big = save("big.flv", withFrames(b));
    const auto other = withMetadata("other.flv", {});
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended" : "joined");
        warnings.clear();
        if (appended) {
            std::filesystem::remove(out);
            std::filesystem::copy_file(big, out);
            AppendOptions options;
            options.warn = collectWarnings();
            EXPECT_EQ(append(out, {other}, options), AppendResult::Rewritten);
        } else {
            JoinOptions options;
            options.warn = collectWarnings();
            join({big, other}, out, options);
        }
        const auto tags = readTags(out);
        EXPECT_LE(tags.at(0).body.size(), TagHeader::kMaxDataSize);
        EXPECT_EQ(frameTimes(tags).size(), 18u);
        const auto dropped = warningsOf(Code::MetadataKeysDropped);
        ASSERT_EQ(dropped.size(), 1u) << testing::PrintToString(warnings);
        EXPECT_EQ(dropped[0].keys, std::vector<std::string>{"huge"});
        EXPECT_EQ(dropped[0].input, 0u);
        EXPECT_EQ(dropped[0].path, appended ? out : big);
        const amf0::Value meta = readMetadata(out);
        EXPECT_FALSE(meta.find("huge"));
        EXPECT_EQ(meta.find("encoder")->text, "xxx");
        EXPECT_TRUE(meta.find(""));
        EXPECT_EQ(meta.find("filesize")->number,
                  static_cast<double>(std::filesystem::file_size(out)));
        EXPECT_EQ(meta.find("keyframes")->find("times")->numbers.size(), 6u);
    }
    // Grown once more, in the room the rewrite left.
    AppendOptions options;
    EXPECT_EQ(append(out, {other}, options), AppendResult::InPlace);
}

// Room kept for a file to grow in place is given up before any key of the first input: a file
// without it is rewritten again by the next append, which costs time, not content.
TEST_F(MetadataLimits, RoomToGrowGivesWayBeforeTheFirstInputsKeys) {
    FlvBuilder b;
    b.tag(TagType::Script, 0, bodyOfSize(TagHeader::kMaxDataSize - 20000));
    const auto big = save("big.flv", withFrames(b));
    std::filesystem::copy_file(big, out);
    AppendOptions options;
    options.warn = collectWarnings();
    EXPECT_EQ(append(out, {big}, options), AppendResult::Rewritten);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    EXPECT_LE(readTags(out).at(0).body.size(), TagHeader::kMaxDataSize);
    EXPECT_TRUE(readMetadata(out).find("huge"));
    EXPECT_EQ(append(out, {big}, options), AppendResult::InPlace) << "some room is left";
    EXPECT_EQ(frameTimes(readTags(out)).size(), 27u);

    // More keyframes than the room holds: rewritten, and now the index needs the key's place.
    FlvBuilder keyframes(false, true);
    keyframes.avcConfig(0);
    for (std::uint32_t i = 0; i < 1200; ++i)
        keyframes.avcFrame(40 * i, true, 5);
    EXPECT_EQ(append(out, {save("keyframes.flv", keyframes)}, options), AppendResult::Rewritten);
    const auto dropped = warningsOf(Code::MetadataKeysDropped);
    ASSERT_EQ(dropped.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(dropped[0].keys, std::vector<std::string>{"huge"});
    EXPECT_LE(readTags(out).at(0).body.size(), TagHeader::kMaxDataSize);
}

// Our own fields are not given up: a keyframe index too long for one tag (some 932,000
// keyframes) is refused, naming the output, and nothing is written.
TEST_F(MetadataLimits, AKeyframeIndexTooLongForATagIsRefused) {
    FlvBuilder b(false, true);
    b.avcConfig(0);
    constexpr std::uint32_t kKeyframes = 932100;
    for (std::uint32_t i = 0; i < kKeyframes; ++i)
        b.avcFrame(i, true, 5);
    const auto many = save("many.flv", b);
    const Diagnostic refused =
        expectFailure([&] { join({many}, out, {}); }, Code::MetadataTooLarge);
    EXPECT_TRUE(refused.output);
    EXPECT_EQ(refused.path, out);
    EXPECT_EQ(refused.count, kKeyframes);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"many.flv"});
}

} // namespace
} // namespace tl::flv::test

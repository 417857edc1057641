// An onMetaData at the limits of the format and of memory: too large to go on into the output
// as it is, or made of millions of small values.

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

} // namespace
} // namespace tl::flv::test

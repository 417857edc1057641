#include "flv/error.h"
#include "flv/file.h"
#include "flv_builder.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <system_error>

namespace tl::flv {
namespace {

using test::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A byte that differs from its neighbours and from the same place one window further on.
std::uint8_t patternAt(std::uint64_t pos) {
    return static_cast<std::uint8_t>((pos * 131) ^ (pos >> 13));
}

Bytes pattern(std::uint64_t size) {
    Bytes bytes(size);
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = patternAt(i);
    return bytes;
}

void expectPattern(const std::uint8_t* p, std::uint64_t pos, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (p[i] != patternAt(pos + i))
            FAIL() << "byte " << pos + i << " is wrong";
}

void expectFails(const std::function<void()>& read, const std::string& what) {
    try {
        read();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in.flv"), std::string::npos) << e.what();
    }
}

class InputFileTest : public ::testing::TestWithParam<std::size_t> {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "in.flv";
};

// Skimming (small views) and copying (large views) map differently; both must see the same.
INSTANTIATE_TEST_SUITE_P(Windows, InputFileTest, ::testing::Values(4096, 4 * kMiB));

TEST_P(InputFileTest, ViewsAnywhereSeeTheFilesBytes) {
    const std::uint64_t size = 21 * kMiB + 123;
    test::writeFile(path, pattern(size));
    InputFile file(path, GetParam());
    ASSERT_EQ(file.size(), size);
    const struct {
        std::uint64_t pos;
        std::size_t len;
    } cases[] = {
        {0, 11},
        {8 * kMiB - 5, 11},          // across the end of the first map
        {8 * kMiB - 5, 11},          // the same again, now mapped
        {3, 8 * kMiB + 1000},        // longer than a map
        {0, size},                   // the whole file
        {16 * kMiB + 7, 4},          // forward past a map
        {64 * 1024 - 1, 2},          // backward, across an alignment step
        {size - 1, 1},               // the last byte
        {size - 9 * kMiB, 9 * kMiB}, // a long view ending at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        expectPattern(file.view(c.pos, c.len), c.pos, c.len);
    }
}

TEST_P(InputFileTest, PeekLeavesTheLastViewValid) {
    test::writeFile(path, pattern(20 * kMiB));
    InputFile file(path, GetParam());
    const std::uint8_t* viewed = file.view(100, 50);
    for (const std::uint64_t pos : {std::uint64_t{120}, 8 * kMiB - 2, 19 * kMiB}) {
        std::uint8_t peeked[4];
        file.peek(pos, peeked, sizeof peeked);
        expectPattern(peeked, pos, sizeof peeked);
    }
    expectPattern(viewed, 100, 50);
}

TEST_P(InputFileTest, AFileCutShortWhileOpenIsAnErrorNotACrash) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to shorten a file while a view of it is mapped";
#endif
    test::writeFile(path, pattern(20 * kMiB));
    InputFile file(path, GetParam());
    file.view(0, 16);
    std::filesystem::resize_file(path, kMiB);
    expectFails([&] { file.view(10 * kMiB, 16); }, "the file got shorter while reading");
    expectFails(
        [&] {
            std::uint8_t out[16];
            file.peek(15 * kMiB, out, sizeof out);
        },
        "the file got shorter while reading");
    expectPattern(file.view(kMiB - 16, 16), kMiB - 16, 16); // what is left is still readable
}

TEST(InputFile, ReadsPastFourGibibytes) {
    TempDir dir;
    const auto path = dir / "in.flv";
    const std::uint64_t far = (std::uint64_t{4} << 30) + 4093; // a view across a page boundary
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(far));
        const char text[] = "far out";
        out.write(text, sizeof text);
    }
    InputFile file(path, 4096);
    ASSERT_EQ(file.size(), far + 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.view(far, 8))), "far out");
    EXPECT_EQ(file.view(far - 4, 4)[0], 0);
}

TEST(OutputFile, PiecesOfAnySizeAndSeeksLandWhereTheyBelong) {
    TempDir dir;
    const auto path = dir / "out.flv";
    const Bytes source = pattern(3 * kMiB);
    Bytes expected;
    OutputFile out(path, OutputFile::Mode::CreateNew);
    std::uint64_t from = 0;
    // Tiny pieces, one filling the buffer exactly, and ones larger than it.
    for (const std::size_t len :
         {std::size_t{11}, std::size_t{4}, std::size_t{256 * 1024 - 15}, std::size_t{1},
          std::size_t{700 * 1024}, std::size_t{9}, std::size_t{kMiB}}) {
        out.write(source.data() + from, len);
        expected.insert(expected.end(), source.begin() + from, source.begin() + from + len);
        from += len;
    }
    EXPECT_EQ(out.position(), expected.size());
    const Bytes patch = {1, 2, 3};
    out.seek(5);
    out.write(patch);
    std::copy(patch.begin(), patch.end(), expected.begin() + 5);
    out.seek(expected.size());
    out.write(patch);
    expected.insert(expected.end(), patch.begin(), patch.end());
    out.close();
    EXPECT_EQ(test::readFile(path), expected);
}

TEST(OutputFile, AFullDiskIsAnError) {
    const std::filesystem::path full = "/dev/full";
    if (!std::filesystem::exists(full))
        GTEST_SKIP() << "no /dev/full here";
    OutputFile out(full, OutputFile::Mode::Update);
    const Bytes bytes(kMiB);
    try {
        out.write(bytes);
        out.close();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write '/dev/full'"), std::string::npos)
            << e.what();
    }
}

// Each failure gives the system's own reason. On Windows it is gone unless read at the failing
// call: throwing an exception resets the system's last error.
TEST(OutputFile, FailuresGiveTheSystemsReason) {
    TempDir dir;
    const auto missing = dir / "no such folder" / "out.flv";
#ifdef _WIN32
    constexpr int kPathNotFound = 3; // ERROR_PATH_NOT_FOUND
    const std::string reason = std::system_category().message(kPathNotFound);
#else
    const std::string reason = std::generic_category().message(ENOENT);
#endif
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"new", [&] { OutputFile(missing, OutputFile::Mode::CreateNew); }},
        {"update", [&] { OutputFile(missing, OutputFile::Mode::Update); }},
        {"pending", [&] { PendingFile pending(missing); }},
    };
    for (const auto& [name, open] : cases) {
        try {
            open();
            ADD_FAILURE() << name << ": no error";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(reason), std::string::npos) << name << ": " << message;
            EXPECT_NE(message.find("out.flv"), std::string::npos) << name << ": " << message;
        }
    }
}

} // namespace
} // namespace tl::flv

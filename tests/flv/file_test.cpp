#include "diagnostics.h"
#include "flv/file_lock.h"
#include "flv/input_file.h"
#include "flv/output_file.h"
#include "flv/part_files.h"
#include "flv/pending_file.h"
#include "flv_builder.h"
#include "tests/support/without_root_rights.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <sys/resource.h>
#endif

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

// The place in its call's inputs that an input read here is given.
constexpr std::size_t kInput = 3;

// `read` finds that input kInput, in.flv, changed while it was read: at `at` when given.
void expectChanged(const std::function<void()>& read,
                   std::optional<std::uint64_t> at = std::nullopt) {
    const Diagnostic changed = test::expectFailure(read, Code::InputChanged);
    EXPECT_EQ(changed.input, kInput);
    EXPECT_FALSE(changed.output);
    EXPECT_EQ(changed.path.filename(), "in.flv");
    EXPECT_TRUE(changed.offset);
    if (at) {
        EXPECT_EQ(changed.offset, at);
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
    InputFile file(path, GetParam(), kInput);
    file.view(0, 16);
    std::filesystem::resize_file(path, kMiB);
    expectChanged([&] { file.view(10 * kMiB, 16); }, 10 * kMiB);
    expectChanged(
        [&] {
            std::uint8_t out[16];
            file.peek(15 * kMiB, out, sizeof out);
        },
        15 * kMiB);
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

// Where copies of an input's bytes go: beside the input, or on another file system (a tmpfs),
// which must make no difference.
class OutputFileCopy : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam())
            return;
        std::error_code ec;
        if (!std::filesystem::is_directory("/dev/shm") ||
            std::filesystem::equivalent("/dev/shm", dir.path(), ec))
            GTEST_SKIP() << "no second file system here";
        elsewhere = std::make_unique<TempDirIn>("/dev/shm");
        outputPath = elsewhere->path / "out.flv";
    }

    struct TempDirIn {
        explicit TempDirIn(const std::filesystem::path& parent)
            : path(parent / ("tessellink-test-" + std::to_string(std::random_device{}()))) {
            std::filesystem::create_directories(path);
        }
        ~TempDirIn() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };

    // Writes `bytes` to `out`, and expects them there.
    void write(OutputFile& out, const Bytes& bytes) {
        out.write(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // As a tag's copy does: its header read first, then the whole tag copied from `in` (whose
    // bytes are `input`) with a new header of `headLen` bytes, numbered so that each is told
    // apart.
    void copy(InputFile& in, OutputFile& out, const Bytes& input, std::uint64_t pos,
              std::uint64_t len, std::size_t headLen) {
        in.view(pos, 1);
        Bytes head(headLen);
        for (auto& b : head)
            b = ++stamp;
        out.copy(in, pos, len, head);
        expected.insert(expected.end(), head.begin(), head.end());
        expected.insert(expected.end(), input.begin() + static_cast<std::ptrdiff_t>(pos + headLen),
                        input.begin() + static_cast<std::ptrdiff_t>(pos + len));
    }

    TempDir dir;
    std::filesystem::path inputPath = dir / "in.flv";
    std::unique_ptr<TempDirIn> elsewhere;
    std::filesystem::path outputPath = dir / "out.flv";
    Bytes expected; // what the output should hold
    std::uint8_t stamp = 0;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, OutputFileCopy, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Other" : "Same"; });

TEST_P(OutputFileCopy, RangesWithNewHeadsLandAsIfWrittenOneByOne) {
    const Bytes input = pattern(3 * kMiB);
    test::writeFile(inputPath, input);
    InputFile in(inputPath, 4096);
    OutputFile out(outputPath, OutputFile::Mode::CreateNew);
    const auto copyTag = [&](std::uint64_t pos, std::uint64_t len, std::size_t headLen) {
        copy(in, out, input, pos, len, headLen);
    };

    write(out, {1, 2, 3});
    std::uint64_t pos = 100;
    // Small tags close together: their new headers are written in groups, more than are
    // held in memory at once.
    for (; pos < 3 * kMiB / 2; pos += 1000)
        copyTag(pos, 1000, 11);
    // Tags of mixed sizes, some with their own header kept.
    for (const std::uint64_t len : {415, 36000, 900, 11, 150000, 4200, 20})
        for (const std::size_t head : {std::size_t{11}, std::size_t{0}, std::size_t{16}}) {
            copyTag(pos, len, std::min<std::size_t>(head, len));
            pos += len;
        }
    write(out, {4});
    copyTag(2 * kMiB + 77, 500, 3);   // short, not following on
    copyTag(2 * kMiB + 577, 9000, 0); // following on
    copyTag(10, 200 * 1024, 11);      // long, backwards
    write(out, {5, 6});
    out.seek(1);
    out.write(Bytes{9, 9});
    expected[1] = expected[2] = 9;
    out.seek(expected.size());
    write(out, {7});
    EXPECT_EQ(out.position(), expected.size());
    out.close();
    EXPECT_EQ(test::readFile(outputPath), expected);
}

// A long range is copied in blocks by two workers taking turns: every block must land in its
// place with its new headers, also those that straddle two blocks, and what is written after
// must follow it.
TEST_P(OutputFileCopy, LongRangesLandAsIfWrittenOneByOne) {
    const Bytes input = pattern(11 * kMiB);
    test::writeFile(inputPath, input);
    InputFile in(inputPath, 4096);
    OutputFile out(outputPath, OutputFile::Mode::CreateNew);
    write(out, {1, 2, 3});
    std::uint64_t pos = 7;
    const auto copyTags = [&](std::uint64_t end) {
        // Tags of many sizes, and one whose header straddles each block edge: the blocks are
        // counted from the range's start, one MiB each.
        const std::uint64_t start = pos;
        std::uint64_t edge = start + kMiB - 5;
        for (std::uint64_t step = 1; pos < end; step = step * 7 % 65521 + 5) {
            if (edge <= pos)
                edge += kMiB;
            const std::uint64_t len = std::min({step, end - pos, edge - pos});
            copy(in, out, input, pos, len,
                 static_cast<std::size_t>(std::min<std::uint64_t>(len, 11)));
            pos += len;
        }
    };
    for (const std::uint64_t end : {4 * kMiB + 5, 10 * kMiB + 3, 11 * kMiB}) {
        SCOPED_TRACE(end);
        copyTags(end);
        // A written byte ends the range; the next range starts where it left off.
        write(out, {4});
        EXPECT_EQ(out.position(), expected.size());
    }
    out.seek(1);
    out.write(Bytes{9});
    expected[1] = 9;
    out.close();
    EXPECT_EQ(test::readFile(outputPath), expected);
}

TEST_P(OutputFileCopy, AnInputCutShortBeforeItsBytesAreCopiedIsAnError) {
    // Short and long ranges: a long one is copied by two workers in turns, and the one that
    // meets the cut must hand its failure on and stop both.
    for (const std::uint64_t len : {std::uint64_t{1000}, kMiB, 9 * kMiB}) {
        SCOPED_TRACE(len);
        test::writeFile(inputPath, pattern(10 * kMiB));
        std::filesystem::remove(outputPath);
        InputFile in(inputPath, 4096, kInput);
        OutputFile out(outputPath, OutputFile::Mode::CreateNew);
        out.copy(in, kMiB / 2, len);
        std::filesystem::resize_file(inputPath, kMiB / 2 + 10);
        // The range is read only now, and still knows which input it is.
        expectChanged([&] { out.close(); });
    }
}

// A long range is copied by a second thread as well, where the system gives one; where it does
// not (a limit on the user's processes, a container's), the copy goes on alone. The copy runs in
// a process of its own, as an ordinary user, whose limit allows no new thread.
TEST(OutputFile, ALongRangeIsCopiedAloneWhereNoThreadIsToBeHad) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on a user's processes to set";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto inputPath = dir / "in.flv";
    const Bytes input = pattern(9 * kMiB);
    test::writeFile(inputPath, input);
    const auto outputPath = dir / "out.flv";
    const auto copyWithoutThreads = [&] {
        std::string said = "copied";
        {
            tl::test::WithoutRootRights user;
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NPROC, &none);
            try {
                InputFile in(inputPath, 4096);
                OutputFile out(outputPath, OutputFile::Mode::CreateNew);
                out.copy(in, 0, 9 * kMiB);
                out.close();
                if (test::readFile(outputPath) != input)
                    said = "copied other bytes";
            } catch (const std::exception& e) {
                said = e.what();
            }
        }
        std::fputs(said.c_str(), stderr);
        std::error_code ignored;
        std::filesystem::remove_all(dir.path(), ignored); // no destructor runs past _Exit
        std::_Exit(0);
    };
    EXPECT_EXIT(copyWithoutThreads(), testing::ExitedWithCode(0), "^copied$");
#endif
}

TEST(OutputFile, AFullDiskIsAnError) {
    const std::filesystem::path full = "/dev/full";
    if (!std::filesystem::exists(full))
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    const auto inputPath = dir / "in.flv";
    test::writeFile(inputPath, pattern(9 * kMiB));
    InputFile in(inputPath, 4096);
    // Written bytes, and a range long enough to be copied by two threads in turns.
    const std::pair<const char*, std::function<void(OutputFile&)>> cases[] = {
        {"write", [](OutputFile& out) { out.write(Bytes(kMiB)); }},
        {"copy", [&](OutputFile& out) { out.copy(in, 0, 9 * kMiB); }},
    };
    for (const auto& [name, fill] : cases) {
        OutputFile out(full, OutputFile::Mode::Update);
        SCOPED_TRACE(name);
        const Diagnostic failed = test::expectFailure(
            [&, fill = fill] {
                fill(out);
                out.close();
            },
            Code::CannotWrite);
        EXPECT_TRUE(failed.output);
        EXPECT_EQ(failed.path, full);
        EXPECT_FALSE(failed.reason.empty());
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
    const struct {
        const char* name;
        std::function<void()> open;
        Code code;
    } cases[] = {
        {"new", [&] { OutputFile(missing, OutputFile::Mode::CreateNew); }, Code::CannotWrite},
        {"update", [&] { OutputFile(missing, OutputFile::Mode::Update); }, Code::CannotWrite},
        {"pending", [&] { PendingFile pending(missing, [](const Diagnostic&) {}); },
         Code::CannotCreate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagnostic failed = test::expectFailure(c.open, c.code);
        EXPECT_EQ(failed.reason, reason);
        EXPECT_TRUE(failed.output);
        EXPECT_EQ(failed.path, missing);
        EXPECT_NE(english(failed).find(reason), std::string::npos);
    }
}

// A rewrite ends by renaming its part file over the target while its run still holds the
// target's lock; some systems cannot replace a file that is open, and there the run has to give
// that lock up first. Either way no other run may take the target between.
TEST(PendingFile, ItsRenameReplacesATargetItsRunHoldsAndNoOtherRunGetsBetween) {
    TempDir dir;
    const auto target = dir / "1.flv";
    const auto ignore = [](const Diagnostic&) {};
    test::writeFile(target, {'o', 'l', 'd'});
    // What a killed run left behind keeps nobody out.
    test::writeFile(detail::partFileName(target, 0x0123abcd), {1});
    EXPECT_TRUE(FileLock::tryLock(target)) << "a part file that nobody writes any more";

    std::optional<FileLock> lock = FileLock::tryLock(target);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(FileLock::tryLock(target)) << "locked twice";
    {
        PendingFile pending(target, ignore);
        pending.file().write(Bytes{'n', 'e', 'w'});
        lock->release();
        EXPECT_FALSE(FileLock::tryLock(target)) << "taken while its rewrite is under way";
        pending.commit(&*lock);
        EXPECT_EQ(test::readFile(target), (Bytes{'n', 'e', 'w'}));
        EXPECT_FALSE(FileLock::tryLock(target)) << "taken before its rewriting run is done";
    }
    EXPECT_TRUE(FileLock::tryLock(target));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"1.flv"});

    // The same with the run's lock still held when the commit begins.
    lock = FileLock::tryLock(target);
    ASSERT_TRUE(lock);
    {
        PendingFile pending(target, ignore);
        pending.file().write(Bytes{'t', 'w', 'o'});
        pending.commit(&*lock);
    }
    lock.reset();
    EXPECT_EQ(test::readFile(target), (Bytes{'t', 'w', 'o'}));
    EXPECT_TRUE(FileLock::tryLock(target));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"1.flv"});
}

// A player that holds the target open without letting others delete it: Windows cannot replace
// the file then, and the rewrite gives up in time, saying why, with nothing lost. Elsewhere the
// player goes on reading the old file.
TEST(PendingFile, ATargetHeldOpenByAnotherProgramIsReplacedOrLeftAsItWas) {
    TempDir dir;
    const auto target = dir / "1.flv";
    test::writeFile(target, {'o', 'l', 'd'});
    std::ifstream player(target, std::ios::binary);
    ASSERT_TRUE(player);
    const auto rewrite = [&] {
        PendingFile pending(target, [](const Diagnostic&) {});
        pending.file().write(Bytes{'n', 'e', 'w'});
        pending.commit();
    };
#ifdef _WIN32
    // It would have replaced a file that another program holds open.
    const Diagnostic failed = test::expectFailure(rewrite, Code::OutputInUse);
    EXPECT_TRUE(failed.output);
    EXPECT_EQ(failed.path, target);
    EXPECT_EQ(test::readFile(target), (Bytes{'o', 'l', 'd'}));
#else
    rewrite();
    EXPECT_EQ(test::readFile(target), (Bytes{'n', 'e', 'w'}));
    std::string seen(3, '\0');
    player.read(seen.data(), 3);
    EXPECT_EQ(seen, "old");
#endif
    EXPECT_EQ(dir.names(), std::vector<std::string>{"1.flv"});
}

} // namespace
} // namespace tl::flv

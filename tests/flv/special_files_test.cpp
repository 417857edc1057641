// Files that are not what a join expects: pipes, devices and folders where a file should be, an
// input cut short while it is copied, and the part files of runs that were killed.
#include "diagnostics.h"
#include "flv/append.h"
#include "flv/input_file.h"
#include "flv/joiner.h"
#include "flv/part_files.h"
#include "flv/pending_file.h"
#include "join_fixture.h"
#include "stopped_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::flv::test {
namespace {

class SpecialFiles : public JoinFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_directory(folder);
    }

    std::filesystem::path fifo = dir / "pipe";
    std::filesystem::path folder = dir / "folder";
};

TEST_F(SpecialFiles, AnInputThatIsNotARegularFileIsRefusedSayingWhatItIs) {
    // The pipe has no writer: opening it to read would wait for one forever.
    const auto good = save("good.flv", videoInput({0, 40}));
    const struct {
        std::filesystem::path input;
        FileKind kind;
    } cases[] = {
        {fifo, FileKind::NamedPipe},
        {"/dev/zero", FileKind::CharacterDevice},
        {folder, FileKind::Folder},
        {"/proc/self/status", FileKind::SizeUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Diagnostic refused = expectFailure(
            [&] {
                join({good, c.input}, dir / "out.flv", {});
            },
            Code::NotRegularFile);
        EXPECT_EQ(refused.kind, c.kind);
        EXPECT_EQ(refused.input, 1u);
        EXPECT_FALSE(refused.output);
        EXPECT_EQ(refused.path, c.input);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.flv"));
    }
}

TEST_F(SpecialFiles, AnOutputThatIsNotARegularFileIsLeftAlone) {
    const auto good = save("good.flv", videoInput({0, 40}));
    std::filesystem::create_symlink(fifo, dir / "link to pipe");
    const struct {
        std::filesystem::path output;
        FileKind kind;
    } cases[] = {
        {fifo, FileKind::NamedPipe},
        {folder, FileKind::Folder},
        {dir / "link to pipe", FileKind::NamedPipe},
        {"/dev/null", FileKind::CharacterDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Diagnostic refused =
            expectFailure([&] { join({good}, c.output, {}); }, Code::NotRegularFile);
        EXPECT_EQ(refused.kind, c.kind);
        EXPECT_TRUE(refused.output);
        EXPECT_FALSE(refused.input);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"folder", "good.flv", "link to pipe", "pipe"}));
}

// A big input, cut by another program once the copy is under way: to a tenth, or by its last
// few bytes only.
class CutWhileCopied : public JoinFixture {
protected:
    std::filesystem::path big =
        save("big.flv", FlvBuilder().avcConfig(0).avStream(0, 20000, 40, 25, 0));
    const std::uint64_t size = std::filesystem::file_size(big);
    std::function<void(double)> cutOnce(std::uint64_t to) {
        return [this, to, cut = false](double) mutable {
            if (!std::exchange(cut, true))
                std::filesystem::resize_file(big, to);
        };
    }
};

TEST_F(CutWhileCopied, AJoinFailsAndLeavesNothing) {
    for (const std::uint64_t to : {size / 10, size - 3}) {
        writeFile(big, FlvBuilder().avcConfig(0).avStream(0, 20000, 40, 25, 0).bytes());
        JoinOptions options;
        options.progress = cutOnce(to);
        const Diagnostic changed =
            expectFailure([&] { join({big}, dir / "out.flv", options); }, Code::InputChanged);
        EXPECT_EQ(changed.input, 0u);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.flv"}));
    }
}

TEST_F(CutWhileCopied, AnAppendPutsTheTargetBack) {
    const auto run = dir / "run.flv";
    std::filesystem::copy_file(save("a.flv", videoInput({0, 40})), run);
    AppendOptions first;
    append(run, {dir / "a.flv"}, first); // now with room to grow in place
    const Bytes before = readFile(run);
    AppendOptions options;
    options.progress = cutOnce(size / 10);
    const Diagnostic changed =
        expectFailure([&] { append(run, {big}, options); }, Code::InputChanged);
    EXPECT_EQ(changed.input, 1u) << "the inputs of an append follow its target";
    EXPECT_EQ(readFile(run), before);
}

TEST_F(CutWhileCopied, AViewOfTheLostBytesFailsTheSameWay) {
    InputFile file(big, 1024, 4);
    file.view(0, 16);
    std::filesystem::resize_file(big, size / 10);
    const Diagnostic changed = expectFailure([&] { file.view(size - 16, 16); }, Code::InputChanged);
    EXPECT_EQ(changed.input, 4u);
    EXPECT_EQ(changed.offset, size - 16);
}

TEST(PartFiles, ThoseOfKilledRunsAreRemovedThoseOfLiveOnesKept) {
    TempDir dir;
    const auto input = dir / "in.flv";
    videoInput({0, 40}).save(input);
    const auto out = dir / "out.flv";
    // A run that was killed while it wrote: its part file stays, locked by nobody.
    StoppedChild killed([&] {
        JoinOptions options;
        options.progress = [](double) { stopHere(); };
        join({input}, out, options);
    });
    ASSERT_TRUE(killed.stopped());
    killed.kill();
    // A part file that a live writer holds, files that only look alike, and a part file of
    // another output, which only a run for that one may remove.
    const std::string live = detail::partFileName(out, 0x0123abcd).filename().string();
    const std::string tag = live.substr(0, 12);
    const std::vector<std::string> others{
        live,
        tag + ".part",
        tag + "-0123abcdX.part",
        tag + "-0123ABCD.part",
        "out.flv.0123abcd.part",
        detail::partFileName(dir / "other.flv", 7).filename().string()};
    for (const auto& name : others)
        writeFile(dir / name, {1});
    const int held = ::open((dir / others[0]).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::vector<Diagnostic> warnings;
    JoinOptions options;
    options.warn = [&](const Diagnostic& w) { warnings.push_back(w); };
    join({input}, out, options);
    ::close(held);
    std::vector<std::string> expected{"in.flv", "out.flv"};
    expected.insert(expected.end(), others.begin(), others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, Code::StalePartRemoved) << testing::PrintToString(warnings[0]);
    EXPECT_TRUE(warnings[0].output);
    EXPECT_EQ(warnings[0].path.parent_path(), dir.path());
    // The name is part of the joiner's contract: the window removes what matches it.
    const std::string removed = warnings[0].path.filename().string();
    EXPECT_TRUE(std::regex_match(removed, std::regex(R"(\.tl-[0-9a-f]{8}-[0-9a-f]{8}\.part)")))
        << removed;
    EXPECT_TRUE(removed.starts_with(tag)) << "a part file of out.flv";
}

TEST(PendingFile, TheResultKeepsTheModeOfTheFileItReplacesAndALinkStaysALink) {
    TempDir dir;
    const auto input = dir / "in.flv";
    videoInput({0, 40}).save(input);
    const auto real = dir / "real.flv";
    writeFile(real, {1, 2, 3});
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
    std::filesystem::permissions(real, mode);
    // Only root may give a file to someone else; for anyone else it stays theirs anyway.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(real.c_str(), 4321, 4321), 0);
    }
    std::filesystem::create_symlink(real, dir / "link.flv");
    join({input}, dir / "link.flv", {});
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? 4321u : ::geteuid());
    EXPECT_EQ(st.st_gid, root ? 4321u : ::getegid());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.flv"));
    EXPECT_EQ(readFile(real), readFile(dir / "link.flv"));
    EXPECT_EQ(readTags(real).size(), 4u);
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all, mode);
}

// As cp does: a link whose file does not exist yet names the file to write; the link stays. An
// append needs a file to grow, and a link to none names none.
TEST(PendingFile, ADanglingLinkAsTheOutputIsWrittenThroughAndStays) {
    TempDir dir;
    const auto input = dir / "in.flv";
    videoInput({0, 40}).save(input);
    std::filesystem::create_directory(dir / "sub");
    const struct {
        const char* name;
        std::filesystem::path link;
        std::filesystem::path names; // what the link holds
        std::filesystem::path real;  // the file that is to appear
    } cases[] = {
        {"beside it", dir / "link.flv", "real.flv", dir / "real.flv"},
        {"in another folder", dir / "sub" / "link.flv", "../other.flv", dir / "other.flv"},
        {"absolute", dir / "abs.flv", dir / "sub" / "abs real.flv", dir / "sub" / "abs real.flv"},
        {"through a second link", dir / "first.flv", "link.flv", dir / "real.flv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_symlink(c.names, c.link);
        std::filesystem::remove(c.real);
        join({input}, c.link, {});
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
        EXPECT_EQ(std::filesystem::read_symlink(c.link), c.names);
        ASSERT_TRUE(std::filesystem::is_regular_file(c.real));
        EXPECT_EQ(readTags(c.real).size(), 4u);
    }
    std::filesystem::remove(dir / "real.flv");
    const Diagnostic refused = expectFailure(
        [&] {
            AppendOptions options;
            append(dir / "link.flv", {input}, options);
        },
        Code::NotFound);
    EXPECT_EQ(refused.path, dir / "link.flv");
    EXPECT_FALSE(std::filesystem::exists(dir / "real.flv"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.flv"));
}

} // namespace
} // namespace tl::flv::test

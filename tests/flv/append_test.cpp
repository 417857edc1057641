#include "flv/append.h"
#include "flv/joiner.h"
#include "join_fixture.h"

#include <gtest/gtest.h>

namespace tl::flv::test {
namespace {

using amf0::Value;

class Append : public JoinFixture {
protected:
    AppendResult grow(const std::filesystem::path& input, std::uint32_t room = 64 * 1024) {
        AppendOptions options;
        options.warn = collectWarnings();
        options.minimumRoom = room;
        return append(run, input, options);
    }

    // A complete file whose metadata tells the truth about it.
    void expectComplete() {
        const auto tags = readTags(run);
        const Value meta = readMetadata(run);
        EXPECT_EQ(meta.find("filesize")->number,
                  static_cast<double>(std::filesystem::file_size(run)));
        ASSERT_NE(meta.find("tessellink"), nullptr) << "room to grow again";
        const auto& positions = meta.find("keyframes")->find("filepositions")->numbers;
        const auto targets = seekTargets(tags);
        ASSERT_EQ(targets.size(), positions.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto [headers, keyframe] = targets[i];
            EXPECT_TRUE(positions[i] == static_cast<double>(headers) ||
                        positions[i] == static_cast<double>(keyframe))
                << "entry " << i << " at " << positions[i] << ", keyframe at " << keyframe;
        }
    }

    std::filesystem::path run = dir / "1.flv";
};

FlvBuilder avInput(std::uint32_t start, std::uint8_t config, bool endMarker) {
    FlvBuilder b;
    b.avcConfig(0, config).aacConfig(0).avStream(start, 9, 40, 3, 5);
    if (endMarker)
        b.avcEnd(start + 8 * 40);
    return b;
}

// Tags without their positions and the metadata, which differ by the reserved room.
std::vector<ReadTag> content(const std::filesystem::path& path) {
    auto tags = readTags(path);
    tags.erase(tags.begin());
    for (auto& t : tags)
        t.position = 0;
    return tags;
}

TEST_F(Append, AChainOfAppendsEqualsOneJoinAndEveryStepIsComplete) {
    FlvBuilder first;
    first.metadata(Value::makeEcmaArray({{"encoder", Value::makeString("x")}}))
        .avcConfig(0)
        .aacConfig(0)
        .avStream(0, 9, 40, 3, 5)
        .avcEnd(320);
    const std::vector<std::filesystem::path> inputs{
        save("a.flv", first), save("b.flv", avInput(50000, 1, true)),
        // Ends on a picture shown long after it is decoded, as if cut inside a group.
        save("c.flv", avInput(0, 2, true)
                          .avcFrame(330, false, 40, 400)
                          .script("onCuePoint", Value::makeObject({}), 30)),
        save("d.flv", avInput(7, 2, false))};

    std::filesystem::copy_file(inputs[0], run);
    std::vector<AppendResult> results;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        results.push_back(grow(inputs[i]));
        expectComplete();
    }
    EXPECT_EQ(results, (std::vector<AppendResult>{AppendResult::Rewritten, AppendResult::InPlace,
                                                  AppendResult::InPlace}));

    join(inputs, dir / "joined.flv", {});
    EXPECT_EQ(content(run), content(dir / "joined.flv"));
    const Value grown = readMetadata(run);
    const Value joined = readMetadata(dir / "joined.flv");
    for (const char* key : {"encoder", "duration", "videosize", "audiosize", "lasttimestamp",
                            "lastkeyframetimestamp", "canSeekToEnd", "hasAudio"})
        EXPECT_EQ(*grown.find(key), *joined.find(key)) << key;
    EXPECT_EQ(*grown.find("keyframes")->find("times"), *joined.find("keyframes")->find("times"));
}

TEST_F(Append, RewritesOnlyWhenTheRoomRunsOutAndThenDoublesIt) {
    const auto input = save("b.flv", avInput(0, 1, false)); // three keyframes: 54 index bytes
    std::filesystem::copy_file(input, run);
    std::vector<AppendResult> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(grow(input, 20));
        expectComplete();
    }
    // Room after a rewrite is the size of the index: 6 keyframes leave room for 6 more (two
    // appends), 15 leave room for 15 (five appends).
    using enum AppendResult;
    EXPECT_EQ(results, (std::vector<AppendResult>{Rewritten, InPlace, InPlace, Rewritten, InPlace,
                                                  InPlace, InPlace, InPlace}));
    EXPECT_EQ(frameTimes(readTags(run)).size(), 9u * 9u);
}

TEST_F(Append, AFailedAppendPutsTheTargetBackByteForByte) {
    const auto a = save("a.flv", avInput(0, 1, true));
    std::filesystem::copy_file(a, run);
    ASSERT_EQ(grow(a), AppendResult::Rewritten); // now with room and an end marker at its tail
    const Bytes before = readFile(run);

    writeFile(dir / "text.flv", {'t', 'e', 'x', 't'});
    FlvBuilder hevc(false, true);
    hevc.tag(TagType::Video, 0, {0x93, 'h', 'v', 'c', '1', 7});
    const auto big = save("big.flv", FlvBuilder().avcConfig(0).avStream(0, 2000, 40, 25, 0));
    struct Case {
        std::filesystem::path input;
        std::uint64_t sizeLimit; // 0: none
        const char* message;
    };
    const Case cases[] = {{dir / "text.flv", 0, "is not an FLV file"},
                          {save("hevc.flv", hevc), 0, "video codec differs"},
                          {run, 0, "is one of the inputs"},
                          {big, before.size() + 5000, "cannot write"}};
    for (const Case& c : cases) {
        try {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            grow(c.input);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(run), before) << c.message;
    }
    EXPECT_EQ(grow(a), AppendResult::InPlace) << "still appendable after the failures";
    expectComplete();
}

TEST_F(Append, AnInterruptionHalfwayPutsTheTargetBack) {
    // The command line stops a run by throwing from its progress callback.
    const auto big = save("big.flv", FlvBuilder().avcConfig(0).avStream(0, 2000, 40, 25, 0));
    std::filesystem::copy_file(big, run);
    ASSERT_EQ(grow(big), AppendResult::Rewritten);
    const Bytes before = readFile(run);
    AppendOptions options;
    int calls = 0;
    options.progress = [&calls](double) {
        if (++calls == 1000)
            throw Error("interrupted");
    };
    EXPECT_THROW(append(run, big, options), Error);
    EXPECT_GE(calls, 1000) << "stopped halfway, not before it began";
    EXPECT_EQ(readFile(run), before);
}

TEST_F(Append, AFileWrittenWithoutRoomIsRewrittenOnceThenGrowsInPlace) {
    const auto a = save("a.flv", avInput(0, 1, false));
    join({a, a}, run, {});
    EXPECT_EQ(grow(a), AppendResult::Rewritten);
    EXPECT_EQ(grow(a), AppendResult::InPlace);
    expectComplete();
    EXPECT_EQ(frameTimes(readTags(run)).size(), 4u * 9u);
}

} // namespace
} // namespace tl::flv::test

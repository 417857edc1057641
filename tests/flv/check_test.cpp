// Checking a list before a join: what each input holds, and the first one a join would refuse.

#include "flv/check.h"
#include "flv/joiner.h"
#include "join_fixture.h"

#include <algorithm>

namespace tl::flv::test {
namespace {

using Check = JoinFixture;

// An H.264 configuration whose parameter set says 720x576.
Bytes avcConfig720x576() {
    // The record is appended after these five leading bytes, so within the tag body it starts at
    // offset 5.
    Bytes config{0x17, 0, 0, 0, 0};
    const Bytes record =
        fromHex("0164001effe100186764001eacd940b424d8088000000300800000190f8a14cb");
    config.insert(config.end(), record.begin(), record.end());
    return config;
}

// Sorenson H.263 and MP3, with the picture size only in the file's onMetaData.
FlvBuilder legacyInput() {
    FlvBuilder b;
    b.metadata(amf0::Value::makeEcmaArray(
        {{"width", amf0::Value::makeNumber(320)}, {"height", amf0::Value::makeNumber(240)}}));
    // Three video and three audio tags at 0, 40 and 80 ms. Only the video tag at time 0 gets a
    // different first byte from the other two.
    for (std::uint32_t time : {0, 40, 80})
        b.tag(TagType::Video, time, {time ? std::uint8_t{0x22} : std::uint8_t{0x12}, 0, 0})
            .tag(TagType::Audio, time, {0x2F, 0xFF, 0xFB});
    return b;
}

TEST_F(Check, DescribesEachInputAndWritesNothing) {
    FlvBuilder pal(false, true);
    pal.tag(TagType::Video, 0, avcConfig720x576()).avcFrame(0, true).avcFrame(40, false);
    const auto a = save("a.flv", pal);
    const auto b = save("b.flv", videoInput({500, 540, 580}));
    const auto c = save("c.flv", legacyInput());
    // A snapshot of the directory, compared at the end to show that checking creates no files.
    const auto before = dir.names();

    // The second argument is the force flag, as in the cases below. Input c is saved but checked
    // on its own later.
    const CheckResult result = checkJoin({a, b}, false, collectWarnings());
    EXPECT_FALSE(result.refusal);
    ASSERT_EQ(result.inputs.size(), 2u);
    // Durations run from the first tag to one frame interval past the last: 0 and 40 give 80 ms,
    // and 500 to 580 give 120 ms. Only input a carries a configuration record, so only it has a
    // size.
    EXPECT_EQ(describe(result.inputs[0]), "video H.264 (avc1) 720x576, no audio, 0:00:00.080");
    // A later input is described on its own, not as a part of the joined file.
    EXPECT_EQ(describe(result.inputs[1]), "video H.264 (avc1), no audio, 0:00:00.120");

    const CheckResult legacy = checkJoin({c}, false, collectWarnings());
    ASSERT_EQ(legacy.inputs.size(), 1u);
    EXPECT_EQ(describe(legacy.inputs[0]),
              "video Sorenson H.263 320x240, audio MP3 (.mp3), 0:00:00.120");
    EXPECT_EQ(dir.names(), before);
}

// 3723004 ms is 3600000 + 120000 + 3000 + 4, which reads 1:02:03.004. Hours are not wrapped, so
// 100 hours prints as 100.
TEST_F(Check, DurationsReadAsHoursMinutesSecondsAndMilliseconds) {
    InputSummary summary;
    summary.audio = 10; // AAC
    const std::pair<std::int64_t, const char*> cases[] = {{0, "0:00:00.000"},
                                                          {59999, "0:00:59.999"},
                                                          {3723004, "1:02:03.004"},
                                                          {100 * 3600000LL, "100:00:00.000"}};
    for (const auto& [ms, text] : cases) {
        summary.durationMs = ms;
        EXPECT_EQ(describe(summary), std::string("no video, audio AAC, ") + text);
    }
}

// The check refuses exactly the inputs a join refuses, at the same place and for the same
// reason, and stops there.
TEST_F(Check, RefusesTheFirstInputAJoinWouldRefuse) {
    const auto good = save("good.flv", videoInput({0, 40}));
    const auto other = save("other.flv", legacyInput());
    writeFile(dir / "text.flv", {'n', 'o', 't', ' ', 'F', 'L', 'V'});
    struct Case {
        std::vector<std::filesystem::path> inputs;
        bool force;
        std::optional<std::size_t> refused;
        Code code;
    };
    // The first case refuses input 2 and never reaches the non-FLV file after it. With force set,
    // the codec mismatch passes but a non-FLV input is still refused.
    const Case cases[] = {
        {{good, good, other, dir / "text.flv"}, false, 2, Code::CodecDiffers},
        {{dir / "text.flv", good}, false, 0, Code::NotFlv},
        {{good, dir / "missing.flv"}, false, 1, Code::NotFound},
        {{good, other}, true, std::nullopt, {}},
        {{good, other, dir / "text.flv"}, true, 2, Code::NotFlv},
    };
    for (const Case& c : cases) {
        const CheckResult result = checkJoin(c.inputs, c.force, collectWarnings());
        ASSERT_EQ(result.refusal.has_value(), c.refused.has_value())
            << testing::PrintToString(result.refusal);
        // Only the inputs before the refused one are described. With no refusal, all of them are.
        EXPECT_EQ(result.inputs.size(), c.refused.value_or(c.inputs.size()));
        if (result.refusal) {
            EXPECT_EQ(result.refusal->code, c.code) << testing::PrintToString(*result.refusal);
            EXPECT_EQ(result.refusal->input, c.refused);
        }

        JoinOptions options;
        options.force = c.force;
        std::optional<Diagnostic> joinRefusal;
        try {
            // A join that succeeds writes out.flv, which is removed so the next case starts from
            // the same directory.
            join(c.inputs, dir / "out.flv", options);
            std::filesystem::remove(dir / "out.flv");
        } catch (const Error& e) {
            joinRefusal = e.diagnostic();
        }
        // The diagnostic the join throws must equal the check's refusal, including the case where
        // neither refuses.
        EXPECT_EQ(joinRefusal, result.refusal);
    }
}

// The share read moves forward through every input, to the end of the last.
TEST_F(Check, ReportsHowFarItHasRead) {
    const auto a = save("a.flv", videoInput({0, 40, 80, 120, 160, 200}));
    const auto b = save("b.flv", videoInput({0, 40, 80, 120, 160, 200}));
    std::vector<double> shares;
    const CheckResult result =
        checkJoin({a, b}, false, collectWarnings(), [&](double share) { shares.push_back(share); });
    EXPECT_FALSE(result.refusal);
    // Two inputs of six frames each must give a sequence of progress reports that never goes down.
    // It must start in the first quarter and end above 90 percent.
    ASSERT_GT(shares.size(), 8u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << testing::PrintToString(shares);
    EXPECT_GE(shares.front(), 0.0);
    EXPECT_LT(shares.front(), 0.25);
    EXPECT_GT(shares.back(), 0.9);
    EXPECT_LE(shares.back(), 1.0);
}

TEST_F(Check, PassesOnTheWarningsOfAJoin) {
    const Bytes whole = videoInput({0, 40, 80}).bytes();
    // Dropping the last 30 bytes leaves the first input with a truncated tail.
    const Bytes cut(whole.begin(), whole.end() - 30);
    const CheckResult result =
        checkJoin({save("cut.flv", FlvBuilder(cut)), save("b.flv", videoInput({0, 40}))}, false,
                  collectWarnings());
    EXPECT_FALSE(result.refusal);
    // The cut tail must be warned about once, even if checking reads the input more than once.
    ASSERT_EQ(warnings.size(), 1u) << "said once, not once per reading";
    EXPECT_EQ(warnings[0].code, Code::CutOffTail) << testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].count, 25u);
}

} // namespace
} // namespace tl::flv::test

// The joiner's lines for programs: every string comes out as valid JSON on one line, whatever
// bytes a name or a system's message holds.

#include "tools/protocol.h"

#include <gtest/gtest.h>

namespace tl::tools {
namespace {

TEST(Protocol, StringsSurviveAsJsonOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.flv", R"("plain.flv")"},
        {"it's \"quoted\"", R"("it's \"quoted\"")"},
        {"C:\\work\\1.flv", R"("C:\\work\\1.flv")"},
        {"line\nbreak\r\ttab", R"("line\u000abreak\u000d\u0009tab")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"\x7f", R"("\u007f")"},
        {"Ωmega 日本 😀", "\"Ωmega 日本 😀\""},
        // Bytes that are not UTF-8: a lone continuation byte, a cut-off sequence, an overlong
        // form and a surrogate.
        {"a\x80z", R"("a\ufffdz")"},
        {"a\xe6\x97z", R"("a\ufffd\ufffdz")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << text;
}

TEST(Protocol, EachLineIsThePrefixAndOneObject) {
    const std::string progress = ProgressLine(5, 10);
    EXPECT_EQ(progress, "@tessellink-join/1 {\"event\":\"progress\",\"done\":5,\"total\":10}\n");
    flv::Diagnostic damage{.code = flv::Code::DamagedBytes,
                           .input = 1,
                           .offset = 4096,
                           .path = "a\nb.flv",
                           .count = 7};
    EXPECT_EQ(ProblemLine(damage, false),
              "@tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":\"damaged-bytes\","
              "\"input\":1,\"offset\":4096,\"path\":\"a\\u000ab.flv\",\"count\":7,\"text\":"
              "\"'a\\u000ab.flv': 7 damaged bytes at offset 4096 skipped\"}}\n");
    EXPECT_EQ(UsageErrorLine("no \"OUT\""),
              "@tessellink-join/1 {\"event\":\"error\",\"problem\":{\"code\":\"usage\",\"text\":"
              "\"no \\\"OUT\\\"\"}}\n");
}

// A dropped onMetaData may have thousands of keys: the line names a few and counts them all.
TEST(Protocol, DroppedKeysAreNamedAFewAndCountedAll) {
    flv::Diagnostic dropped{.code = flv::Code::MetadataKeysDropped,
                            .input = 0,
                            .keys = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}};
    const std::string line = ProblemLine(dropped, false);
    EXPECT_NE(line.find(R"("keys":["k0","k1","k2","k3","k4","k5","k6","k7"],"count":10)"),
              std::string::npos)
        << line;
}

// An input with tracks names each, with its codec; one without names none.
TEST(Protocol, TheChecksAnswerNamesTracksWhereThereAreAny) {
    flv::CheckResult result;
    flv::InputSummary renditions;
    renditions.video = flv::fourCc("hvc1");
    renditions.tracks = {{flv::Stream::Video, 0, flv::fourCc("hvc1")},
                         {flv::Stream::Video, 2, flv::fourCc("hvc1")},
                         {flv::Stream::Audio, 1, flv::kNoCodec}};
    result.inputs = {renditions, flv::InputSummary{}};
    const std::string json = CheckJson(result, {"r.flv", "p.flv"});
    const std::string tracks = R"j("tracks":[{"stream":"video","id":0,"codec":"HEVC (hvc1)"},)j"
                               R"j({"stream":"video","id":2,"codec":"HEVC (hvc1)"},)j"
                               R"j({"stream":"audio","id":1,"codec":null}])j";
    EXPECT_NE(json.find(tracks), std::string::npos) << json;
    EXPECT_EQ(json.find("tracks"), json.rfind("tracks")) << json;
}

} // namespace
} // namespace tl::tools

#include "flv/append.h"
#include "flv/joiner.h"
#include "join_fixture.h"
#include "stopped_append.h"
#include "tests/support/under_wine.h"
#include "tests/support/without_root_rights.h"

#include <exception>
#include <gtest/gtest.h>
#include <iostream>
#include <new>
#include <optional>
#include <semaphore>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tl::flv::test {
namespace {

using amf0::Value;

class Append : public JoinFixture {
protected:
    AppendResult grow(const std::filesystem::path& input, std::uint32_t room = 64 * 1024) {
        AppendOptions options;
        options.warn = collectWarnings();
        options.minimumRoom = room;
        return append(run, {input}, options);
    }

    // The running result: `first` alone, grown once (so with room) when asked, by `next` or by
    // itself.
    void startWith(const std::filesystem::path& first, bool withRoom,
                   std::optional<std::filesystem::path> next = std::nullopt) {
        std::filesystem::remove(run);
        std::filesystem::copy_file(first, run);
        if (withRoom)
            grow(next.value_or(first));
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
    // The first append gives the file room; the next brings a new configuration, whose header
    // the keyframes already written need as well, which only a rewrite puts there.
    EXPECT_EQ(results, (std::vector<AppendResult>{AppendResult::Rewritten, AppendResult::Rewritten,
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

// Whoever may end the process before it can tidy up learns the part file of a rewrite while it
// exists; growing in place writes none.
TEST_F(Append, ARewriteTellsItsPartFileWhileItExists) {
    const auto input = save("b.flv", avInput(0, 1, false));
    std::filesystem::copy_file(input, run);
    std::vector<std::pair<std::filesystem::path, bool>> told;
    AppendOptions options;
    options.partFile = [&](const std::filesystem::path& part) {
        told.emplace_back(part, std::filesystem::is_regular_file(part));
    };
    EXPECT_EQ(append(run, {input}, options), AppendResult::Rewritten);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].second) << "told before it existed";
    EXPECT_EQ(std::filesystem::absolute(told[0].first).parent_path(),
              std::filesystem::absolute(run).parent_path());
    EXPECT_FALSE(std::filesystem::exists(told[0].first)) << "left behind";
    EXPECT_EQ(append(run, {input}, options), AppendResult::InPlace);
    EXPECT_EQ(told.size(), 1u);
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
    // The inputs of an append follow its target: the first of them is input 1.
    struct Case {
        std::vector<std::filesystem::path> inputs;
        std::uint64_t sizeLimit; // 0: none
        Code code;
        std::optional<std::size_t> input;
        bool output;
    };
    const Case cases[] = {{{dir / "text.flv"}, 0, Code::NotFlv, 1, false},
                          {{save("hevc.flv", hevc)}, 0, Code::CodecDiffers, 1, false},
                          {{run}, 0, Code::OutputIsInput, 1, true},
                          {{big}, before.size() + 5000, Code::CannotWrite, std::nullopt, true},
                          // One call is one transaction: the good input does not stay either.
                          {{a, dir / "text.flv"}, 0, Code::NotFlv, 2, false},
                          {{a, big}, before.size() + 5000, Code::CannotWrite, std::nullopt, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(codeName(c.code));
#ifdef _WIN32
        if (c.sizeLimit) {
            std::cout << "[  SKIPPED ] a full disk: " << kNoFileSizeLimit << '\n';
            continue;
        }
#endif
        const Diagnostic refused = expectFailure(
            [&] {
#ifndef _WIN32
                std::optional<FileSizeLimit> limit;
                if (c.sizeLimit)
                    limit.emplace(c.sizeLimit);
#endif
                AppendOptions options;
                append(run, c.inputs, options);
            },
            c.code);
        EXPECT_EQ(refused.input, c.input);
        EXPECT_EQ(refused.output, c.output);
        EXPECT_EQ(readFile(run), before);
    }
    EXPECT_EQ(grow(a), AppendResult::InPlace) << "still appendable after the failures";
    expectComplete();
}

TEST_F(Append, SeveralInputsInOneCallEqualOneJoin) {
    const auto a = save("a.flv", avInput(0, 1, true));
    const auto b = save("b.flv", avInput(0, 2, false));
    for (const bool withRoom : {false, true}) {
        SCOPED_TRACE(withRoom);
        // With room, the file holds both configurations already, and grows in place.
        startWith(a, withRoom, b);
        AppendOptions options;
        EXPECT_EQ(append(run, {a, b, a}, options),
                  withRoom ? AppendResult::InPlace : AppendResult::Rewritten);
        expectComplete();
        std::vector<std::filesystem::path> all{a};
        if (withRoom)
            all.push_back(b);
        all.insert(all.end(), {a, b, a});
        join(all, dir / "joined.flv", {});
        EXPECT_EQ(content(run), content(dir / "joined.flv"));
        std::filesystem::remove(dir / "joined.flv");
    }
}

TEST_F(Append, AnInterruptionHalfwayPutsTheTargetBack) {
    // The command line stops a run by throwing from its progress callback; whatever else is
    // thrown there (memory running out, a system error) must put the target back as well.
    const auto big = save("big.flv", FlvBuilder().avcConfig(0).avStream(0, 2000, 40, 25, 0));
    std::filesystem::copy_file(big, run);
    ASSERT_EQ(grow(big), AppendResult::Rewritten);
    const Bytes before = readFile(run);
    const std::function<void()> throws[] = {
        [] { throw Error({.code = Code::Interrupted}); },
        [] { throw std::bad_alloc(); },
        [] { throw std::system_error(std::make_error_code(std::errc::io_error)); },
    };
    for (const auto& fail : throws) {
        AppendOptions options;
        int calls = 0;
        options.progress = [&](double) {
            if (++calls == 1000)
                fail();
        };
        EXPECT_ANY_THROW(append(run, {big}, options));
        EXPECT_GE(calls, 1000) << "stopped halfway, not before it began";
        EXPECT_EQ(readFile(run), before);
    }
}

TEST_F(Append, AFileWrittenWithoutRoomIsRewrittenOnceThenGrowsInPlace) {
    const auto a = save("a.flv", avInput(0, 1, false));
    join({a, a}, run, {});
    EXPECT_EQ(grow(a), AppendResult::Rewritten);
    EXPECT_EQ(grow(a), AppendResult::InPlace);
    expectComplete();
    EXPECT_EQ(frameTimes(readTags(run)).size(), 4u * 9u);
}

// Where a killed append may stop: at a named step, or while the new tags are being written.
struct KillPoint {
    const char* step; // nullptr: halfway through the copy
    bool roomReserved;
};

void PrintTo(const KillPoint& p, std::ostream* out) {
    *out << (p.step ? p.step : "copying") << (p.roomReserved ? ", in place" : ", rewrite");
}

class KilledAppend : public Append, public testing::WithParamInterface<KillPoint> {
protected:
    // Kills an append of `big` to the target at the step under test, once `before` holds the
    // target as it was and `after` as the call would have left it.
    void killAppend() {
        // Appended twice in one call: the first copy reaches the file when the second begins,
        // before the halfway point.
        big = save("big.flv", FlvBuilder().avcConfig(0).avStream(0, 20000, 40, 25, 0));
        const auto a = save("a.flv", avInput(0, 1, true));
        std::filesystem::copy_file(a, run);
        // The target ends in an end marker, which the new tags overwrite before they commit.
        if (GetParam().roomReserved) {
            ASSERT_EQ(grow(a), AppendResult::Rewritten);
        }
        before = readFile(run);
        std::filesystem::copy_file(run, dir / "expected.flv");
        AppendOptions plain;
        append(dir / "expected.flv", {big, big}, plain);
        after = readFile(dir / "expected.flv");
        std::filesystem::remove(dir / "expected.flv");

        StoppedAppend child(run, {big, big}, GetParam().step);
        ASSERT_TRUE(child.stopped());
        child.kill();
    }

    // Whether the killed call left anything in or next to the target.
    bool leftSomething() const {
        const char* step = GetParam().step;
        return !step || std::string_view(step) != "locked";
    }

    std::filesystem::path big;
    Bytes before;
    Bytes after;
};

INSTANTIATE_TEST_SUITE_P(Steps, KilledAppend,
                         testing::Values(KillPoint{"locked", true}, KillPoint{"saved", true},
                                         KillPoint{nullptr, true}, KillPoint{"written", true},
                                         KillPoint{"committed", true}, KillPoint{"locked", false},
                                         KillPoint{nullptr, false}),
                         [](const testing::TestParamInfo<KillPoint>& point) {
                             const KillPoint& p = point.param;
                             return std::string(p.step ? p.step : "copying") +
                                    (p.roomReserved ? "InPlace" : "Rewrite");
                         });

TEST_P(KilledAppend, TheNextAppendSeesTheTargetAsBeforeTheKilledOne) {
    ASSERT_NO_FATAL_FAILURE(killAppend());
    if (!leftSomething()) {
        EXPECT_EQ(readFile(run), before);
    }

    AppendOptions again;
    again.warn = collectWarnings();
    append(run, {big, big}, again);
    EXPECT_EQ(readFile(run), after) << "as if the killed append had never run";
    EXPECT_EQ(warned(Code::InterruptedAppendUndone) || warned(Code::StalePartRemoved),
              leftSomething())
        << testing::PrintToString(warnings);
    for (const Diagnostic& w : warnings)
        EXPECT_TRUE(w.output) << "about the target, not an input: " << testing::PrintToString(w);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"1.flv", "a.flv", "big.flv"}));
}

// A join reads the target as the next append will make it: as it was before the killed one, its
// end markers (which only the undo record still holds, once the new tags are over them) and
// all, byte for byte.
TEST_P(KilledAppend, AJoinOfTheTargetReadsItAsBeforeTheKilledOne) {
    ASSERT_NO_FATAL_FAILURE(killAppend());
    const auto joined = [this](const std::filesystem::path& input, std::size_t recordLimit) {
        const auto out = dir / "joined.flv";
        std::filesystem::remove(out);
        JoinOptions options;
        options.warn = collectWarnings();
        options.recordLimit = recordLimit;
        join({input}, out, options);
        return readFile(out);
    };
    // Both ways of writing: from what the plan recorded, and reading the tags again.
    const Bytes left = joined(run, JoinOptions{}.recordLimit);
    const std::size_t leftFrames = frameTimes(readTags(dir / "joined.flv")).size();
    const auto skipped = warningsOf(Code::InterruptedAppendSkipped);
    const Bytes leftReadTwice = joined(run, 0);
    writeFile(dir / "state.flv", before);
    const Bytes joinedBefore = joined(dir / "state.flv", JoinOptions{}.recordLimit);

    EXPECT_EQ(left, joinedBefore) << leftFrames << " frames";
    EXPECT_EQ(leftReadTwice, joinedBefore);
    for (const Diagnostic& w : skipped) {
        EXPECT_EQ(w.input, 0u);
        EXPECT_EQ(w.offset, before.size());
    }
    // Only a call that got to change the target in place leaves bytes past its end.
    EXPECT_EQ(!skipped.empty(), leftSomething() && GetParam().roomReserved)
        << testing::PrintToString(warnings);
}

TEST_F(Append, BytesPastTheStatedSizeAreAnUnfinishedAppendAndGo) {
    // A run that died before it had saved what it was to overwrite leaves only such bytes: a
    // part of the undo record, or of the tags.
    const auto a = save("a.flv", avInput(0, 1, true));
    std::filesystem::copy_file(a, run);
    grow(a);
    const Bytes before = readFile(run);
    for (const Bytes& extra : {Bytes(7, 0), Bytes(before.end() - 300, before.end())}) {
        Bytes damaged = before;
        damaged.insert(damaged.end(), extra.begin(), extra.end());
        writeFile(run, damaged);
        warnings.clear();
        EXPECT_EQ(grow(a), AppendResult::InPlace);
        ASSERT_EQ(warningsOf(Code::InterruptedAppendUndone).size(), 1u);
        EXPECT_EQ(warningsOf(Code::InterruptedAppendUndone)[0].path, run);
        std::filesystem::copy_file(a, dir / "b.flv");
        EXPECT_EQ(frameTimes(readTags(run)).size(), 3u * 9u);
        expectComplete();
        std::filesystem::remove(dir / "b.flv");
        writeFile(run, before);
    }
}

// Locks belong to open files, not to processes, so a thread stands in for the first run.
TEST_F(Append, ASecondAppendWaitsForTheFirstAndGivesUpInTime) {
    const auto a = save("a.flv", avInput(0, 1, true));
    for (const bool withRoom : {true, false}) {
        SCOPED_TRACE(withRoom);
        startWith(a, withRoom);
        const std::size_t framesBefore = frameTimes(readTags(run)).size();
        const Bytes before = readFile(run);
        std::binary_semaphore locked{0};
        std::binary_semaphore goOn{0};
        std::exception_ptr firstFailed;
        std::thread first([&] {
            try {
                AppendOptions options;
                options.checkpoint = [&](std::string_view step) {
                    if (step == "locked") {
                        locked.release();
                        goOn.acquire();
                    }
                };
                append(run, {a}, options);
            } catch (...) {
                firstFailed = std::current_exception();
            }
        });
        locked.acquire();

        AppendOptions impatient;
        impatient.lockWait = std::chrono::milliseconds(100);
        // It must not run beside the first.
        const Diagnostic timeout =
            expectFailure([&] { append(run, {a}, impatient); }, Code::LockTimeout);
        EXPECT_EQ(timeout.path, run);
        EXPECT_TRUE(timeout.output);
        EXPECT_EQ(readFile(run), before);

        // One that waits long enough gets the lock once the first is done, even when the first
        // replaced the file it was waiting on by a rewrite. It reports progress first while it
        // waits, since the first holds the lock until that has been seen.
        std::binary_semaphore waiting{0};
        std::exception_ptr secondFailed;
        std::thread second([&] {
            try {
                AppendOptions patient;
                patient.progress = [&, seen = false](double) mutable {
                    if (!std::exchange(seen, true))
                        waiting.release();
                };
                append(run, {a}, patient);
            } catch (...) {
                secondFailed = std::current_exception();
            }
        });
        waiting.acquire();
        goOn.release();
        first.join();
        second.join();
        for (const auto& failed : {firstFailed, secondFailed})
            if (failed)
                try {
                    std::rethrow_exception(failed);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
        EXPECT_EQ(frameTimes(readTags(run)).size(), framesBefore + 2 * 9);
        expectComplete();
    }
}

// A join that writes the target (-o) takes the lock an append holds: it waits for the append
// to end, and gives up in time, rather than rename its output over a file that is still growing.
TEST_F(Append, AJoinOntoTheTargetWaitsForTheAppendAndGivesUpInTime) {
    const auto a = save("a.flv", avInput(0, 1, true));
    const auto b = save("b.flv", avInput(0, 2, false));
    join({b}, dir / "b joined.flv", {});
    const Bytes joinedB = readFile(dir / "b joined.flv");
    startWith(a, true);
    std::binary_semaphore saved{0};
    std::binary_semaphore goOn{0};
    std::exception_ptr appendFailed;
    std::thread appending([&] {
        try {
            AppendOptions options;
            options.checkpoint = [&](std::string_view step) {
                if (step == "saved") {
                    saved.release();
                    goOn.acquire();
                }
            };
            append(run, {a}, options);
        } catch (...) {
            appendFailed = std::current_exception();
        }
    });
    saved.acquire();

    JoinOptions impatient;
    impatient.lockWait = std::chrono::milliseconds(100);
    const Diagnostic timeout = expectFailure([&] { join({b}, run, impatient); }, Code::LockTimeout);
    EXPECT_EQ(timeout.path, run);
    EXPECT_TRUE(timeout.output);

    std::binary_semaphore waiting{0};
    std::exception_ptr joinFailed;
    std::thread joining([&] {
        try {
            JoinOptions patient;
            patient.progress = [&, seen = false](double) mutable {
                if (!std::exchange(seen, true))
                    waiting.release();
            };
            join({b}, run, patient);
        } catch (...) {
            joinFailed = std::current_exception();
        }
    });
    waiting.acquire();
    goOn.release();
    appending.join();
    joining.join();
    EXPECT_FALSE(appendFailed);
    EXPECT_FALSE(joinFailed);
    EXPECT_EQ(readFile(run), joinedB) << "the join's output, whole, after the append";
}

// A join reads each input as one committed state: it waits for an append that grows the input,
// and an append waits for a join that reads its target, each giving up in time.
TEST_F(Append, AJoinAndAnAppendOfItsInputTakeTurns) {
    const auto a = save("a.flv", avInput(0, 1, true));
    const auto out = dir / "out.flv";
    const auto joinedCopyOf = [&](const Bytes& bytes) {
        writeFile(dir / "copy.flv", bytes);
        join({dir / "copy.flv"}, dir / "expected.flv", {});
        const Bytes joined = readFile(dir / "expected.flv");
        std::filesystem::remove(dir / "copy.flv");
        std::filesystem::remove(dir / "expected.flv");
        return joined;
    };
    startWith(a, true);
    const Bytes before = readFile(run);
    grow(a);
    const Bytes grown = readFile(run);

    // Whichever comes first holds the other at its first step, until it is let go.
    struct Order {
        const char* name;
        bool appendFirst;
    };
    for (const Order order : {Order{"append first", true}, Order{"join first", false}}) {
        SCOPED_TRACE(order.name);
        writeFile(run, before);
        std::filesystem::remove(out);
        std::binary_semaphore held{0};
        std::binary_semaphore goOn{0};
        auto holdOnce = [&, done = false]() mutable {
            if (std::exchange(done, true))
                return;
            held.release();
            goOn.acquire();
        };
        std::exception_ptr firstFailed;
        std::thread first([&] {
            try {
                if (order.appendFirst) {
                    AppendOptions options;
                    options.checkpoint = [&](std::string_view step) {
                        if (step == "written")
                            holdOnce();
                    };
                    append(run, {a}, options);
                } else {
                    JoinOptions options;
                    options.progress = [&](double) { holdOnce(); };
                    join({run}, out, options);
                }
            } catch (...) {
                firstFailed = std::current_exception();
            }
        });
        held.acquire();
        const auto second = [&](std::chrono::milliseconds wait,
                                const std::function<void(double)>& progress) {
            if (order.appendFirst) {
                JoinOptions options;
                options.lockWait = wait;
                options.progress = progress;
                join({run}, out, options);
            } else {
                AppendOptions options;
                options.lockWait = wait;
                options.progress = progress;
                append(run, {a}, options);
            }
        };
        const Diagnostic timeout = expectFailure(
            [&] { second(std::chrono::milliseconds(100), [](double) {}); }, Code::LockTimeout);
        EXPECT_EQ(timeout.path, run);
        EXPECT_EQ(timeout.output, !order.appendFirst);
        EXPECT_EQ(timeout.input, order.appendFirst ? std::optional<std::size_t>(0) : std::nullopt);

        std::binary_semaphore waiting{0};
        std::exception_ptr secondFailed;
        std::thread patient([&] {
            try {
                second(std::chrono::milliseconds(30000), [&, seen = false](double) mutable {
                    if (!std::exchange(seen, true))
                        waiting.release();
                });
            } catch (...) {
                secondFailed = std::current_exception();
            }
        });
        waiting.acquire();
        goOn.release();
        first.join();
        patient.join();
        EXPECT_FALSE(firstFailed);
        EXPECT_FALSE(secondFailed);
        EXPECT_EQ(readFile(run), grown);
        EXPECT_EQ(readFile(out), joinedCopyOf(order.appendFirst ? grown : before))
            << "the join read the input as the append " << (order.appendFirst ? "left" : "found")
            << " it";
    }
}

// An append truncates and puts back the file it opened, not whatever the path names by then:
// here another program moved the target away and put a file of its own in its place.
TEST_F(Append, ItEndsOrUndoesOnTheFileItOpenedWhereverItsNameGoes) {
    const auto a = save("a.flv", avInput(0, 1, true));
    const Bytes other{'o', 't', 'h', 'e', 'r'};
    const auto moved = dir / "moved.flv";
    for (const char* step : {"committed", "written"}) {
        SCOPED_TRACE(step);
        startWith(a, true);
        const Bytes before = readFile(run);
        grow(a); // as the append under test will leave it
        const Bytes grown = readFile(run);
        writeFile(run, before);

        const bool fails = std::string_view(step) == "written";
        AppendOptions options;
        options.checkpoint = [&](std::string_view reached) {
            if (reached != step)
                return;
            std::filesystem::rename(run, moved);
            writeFile(run, other);
            if (fails)
                throw Error({.code = Code::Interrupted});
        };
        if (fails)
            expectFailure([&] { append(run, {a}, options); }, Code::Interrupted);
        else
            append(run, {a}, options);
        EXPECT_EQ(readFile(run), other) << "the file now at the path is not touched";
        EXPECT_EQ(readFile(moved), fails ? before : grown);
        std::filesystem::remove(moved);
    }
}

TEST_F(Append, TheTargetKeepsItsIdentity) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's libstdc++ makes no symbolic links (\"Function not implemented\"), "
                    "and Windows permissions are a read-only flag";
#else
    const auto a = save("a.flv", avInput(0, 1, true));
    const auto real = dir / "real.flv";
    std::filesystem::copy_file(a, real);
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(real, run);
    EXPECT_EQ(grow(a), AppendResult::Rewritten);
    EXPECT_TRUE(std::filesystem::is_symlink(run)) << "the link stays a link";
    EXPECT_EQ(frameTimes(readTags(real)).size(), 2u * 9u) << "and the file it names grew";
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Growing in place keeps hard links; a rewrite would separate them, so it is refused.
    std::filesystem::create_hard_link(real, dir / "other name.flv");
    EXPECT_EQ(grow(a), AppendResult::InPlace);
    EXPECT_EQ(readFile(dir / "other name.flv"), readFile(real));
    // One without room would have to be rewritten.
    const auto plain = dir / "plain.flv";
    std::filesystem::copy_file(a, plain);
    std::filesystem::create_hard_link(plain, dir / "plain link.flv");
    // A rewrite would separate the hard links.
    const Diagnostic refused = expectFailure(
        [&] {
            AppendOptions options;
            append(plain, {a}, options);
        },
        Code::HardLinks);
    EXPECT_EQ(refused.count, 2u);
    EXPECT_EQ(refused.path, plain);
    EXPECT_EQ(readFile(plain), readFile(a));
    EXPECT_EQ(std::filesystem::hard_link_count(plain), 2u);
#endif
}

// A target the user may not write is refused alike whether it would grow in place or be
// rewritten, which its folder would allow, and nothing of it changes. Root may write any file:
// the appends run as an ordinary user.
TEST_F(Append, ATargetTheUserMayNotWriteIsRefusedAsReadOnly) {
    if (tl::test::RunsUnderWine())
        GTEST_SKIP() << "wine, run as root here, writes a read-only file as Linux lets root";
    using std::filesystem::perms;
    const auto a = save("a.flv", avInput(0, 1, true));
    std::filesystem::permissions(dir.path(), perms::all);
    const perms readOnly = perms::owner_read | perms::group_read | perms::others_read;
    for (const bool withRoom : {false, true}) {
        SCOPED_TRACE(withRoom);
        startWith(a, withRoom);
        std::filesystem::permissions(run, readOnly);
        const Bytes before = readFile(run);
        Diagnostic refused;
        {
            tl::test::WithoutRootRights user;
            refused = expectFailure(
                [&] {
                    AppendOptions options;
                    append(run, {a}, options);
                },
                Code::ReadOnly);
        }
        EXPECT_EQ(refused.path, run);
        EXPECT_TRUE(refused.output);
        EXPECT_EQ(readFile(run), before);
        EXPECT_EQ(std::filesystem::status(run).permissions() & perms::all, readOnly);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"1.flv", "a.flv"}));
        std::filesystem::permissions(run, perms::owner_read | perms::owner_write);
    }
}

// The part file beside an output has a short name of its own, so any name the file system takes
// can be written and grown: here the longest, 255 bytes.
TEST_F(Append, AnOutputWithTheLongestNameTheSystemTakesIsWrittenAndGrown) {
    const auto a = save("a.flv", avInput(0, 1, true));
    const auto longest = dir / (std::string(251, 'n') + ".flv");
    join({a}, longest, {});
    AppendOptions options;
    EXPECT_EQ(append(longest, {a}, options), AppendResult::Rewritten);
    EXPECT_EQ(append(longest, {a}, options), AppendResult::InPlace);
    EXPECT_EQ(frameTimes(readTags(longest)).size(), 3u * 9u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv", longest.filename().string()}));
}

TEST_F(Append, RefusesATargetThatIsMissingOrNotARegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and /dev/null are the special files here; Windows has neither";
#else
    const auto a = save("a.flv", avInput(0, 1, true));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::filesystem::path target;
        Code code;
    } cases[] = {{dir / "fifo", Code::NotRegularFile},
                 {dir / "folder", Code::NotRegularFile},
                 {"/dev/null", Code::NotRegularFile},
                 {dir / "missing.flv", Code::NotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        AppendOptions options;
        const Diagnostic refused = expectFailure([&] { append(c.target, {a}, options); }, c.code);
        EXPECT_EQ(refused.path, c.target);
        EXPECT_TRUE(refused.output);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
#endif
}

} // namespace
} // namespace tl::flv::test

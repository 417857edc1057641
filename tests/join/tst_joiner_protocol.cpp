// What the window reads of the joiner: its lines for programs and its check's answer, written by
// hand and by the real joiner, and how the window words each problem in the list's terms.
#include "flv/diagnostic.h"
#include "join/joiner_protocol.h"
#include "join/joiner_words.h"
#include "os/program_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// The prefix that starts every line for programs, with the protocol's version in it. A line with
// another version, or with any text before the prefix, is not read (the rows below check both).
const QString kPrefix = QStringLiteral("@tessellink-join/1 ");

// Builds a line as the joiner writes it for programs: the prefix, then the JSON of one event,
// given as it would appear on the wire.
QString Line(const char* json) {
    return kPrefix + QString::fromUtf8(json);
}

// Names as the window gives them in pass 3: the running result, then the next input.
QString PassNames(std::optional<int> input) {
    // No input, or input 0, names the running result; any other input names "c.flv". So "input":1
    // in a row reads as "c.flv", and a problem with only "output" (the full disk row) reads as
    // "the files before it".
    if (!input || *input == 0)
        return QStringLiteral("the files before it");
    return QStringLiteral("\"c.flv\"");
}

// The joiner is looked for in the folder TESSELLINK_APP_DIR names, with the platform's program
// suffix. The real-joiner tests skip when that variable is empty.
QString Joiner() {
    return QDir(qEnvironmentVariable("TESSELLINK_APP_DIR"))
        .filePath(QLatin1String("tessellink-join") + QLatin1String(kProgramSuffix));
}

// Fixtures come from the folder TESSELLINK_FIXTURES names; nothing here checks that the variable
// is set.
QString Fixture(const char* name) {
    return QDir(qEnvironmentVariable("TESSELLINK_FIXTURES")).filePath(QLatin1String(name));
}

// A name that every system lets a file have, with what breaks careless quoting; where the system
// allows them, a line break and quotes too.
QString OddName() {
#if defined(Q_OS_WIN)
    // Windows refuses quotes and line breaks in file names, so this name carries %PATH%, & and an
    // apostrophe instead. Those are what a command line built by hand would expand or split.
    return QStringLiteral("Ωmega 日本 %PATH% & it's {x}.flv");
#else
    return QStringLiteral("Ωmega 日本 \"q\" it's\nnext \\ line {x}.flv");
#endif
}

// What one run left behind. status stays -1 when the joiner did not finish in time. lines holds
// standard error's lines for programs, and plain holds every other non-empty line. Standard output
// is kept whole for the check's JSON.
struct Heard {
    int status = -1;
    QList<JoinerLine> lines;
    QStringList plain;
    QByteArray standardOutput;
};

// Runs the real joiner as the window does, asking for its lines.
Heard RunJoiner(const QStringList& arguments) {
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("TESSELLINK_PROTOCOL"), QStringLiteral("1"));
    const auto process = StartProgram(Joiner(), arguments, variables);
    Heard heard;
    // Waits at most 60 seconds. A joiner that hangs returns the Heard with status -1, so the
    // status comparison fails instead of the test hanging.
    if (!process->waitForFinished(60000))
        return heard;
    heard.status = process->exitCode();
    heard.standardOutput = process->readAllStandardOutput();
    // Standard error is split at '\n' and every '\r' is removed, so Windows line ends read the
    // same. Empty pieces, such as the one after the last '\n', go nowhere.
    for (const QByteArray& line : process->readAllStandardError().split('\n')) {
        const QString text = QString::fromUtf8(line).remove(QLatin1Char('\r'));
        if (const auto read = ReadJoinerLine(text))
            heard.lines.append(*read);
        else if (!text.isEmpty())
            heard.plain.append(text);
    }
    return heard;
}

} // namespace

class JoinerProtocolTest : public QObject {
    Q_OBJECT
private slots:
    // Each kind of event is read from one hand-written line. Progress uses counts above 2^31, so
    // done and total must come back as 64-bit values.
    void readsEachKindOfLine() {
        const auto progress = ReadJoinerLine(
            Line("{\"event\":\"progress\",\"done\":5000000000,\"total\":6000000000}"));
        QVERIFY(progress);
        QCOMPARE(progress->kind, JoinerLine::Kind::Progress);
        QCOMPARE(progress->done, Q_INT64_C(5000000000));
        QCOMPARE(progress->total, Q_INT64_C(6000000000));

        const auto warning = ReadJoinerLine(
            Line("{\"event\":\"warning\",\"problem\":{\"code\":\"damaged-bytes\",\"input\":1,"
                 "\"offset\":4096,"
                 "\"path\":\"a \\\"b\\\"\\nc\\\\d \\u00fc\\u65e5.flv\",\"count\":7,\"text\":\"'x': "
                 "7 damaged bytes\"}}"));
        QVERIFY(warning);
        QCOMPARE(warning->kind, JoinerLine::Kind::Warning);
        QCOMPARE(warning->problem.code, QStringLiteral("damaged-bytes"));
        QCOMPARE(warning->problem.input, 1);
        QCOMPARE(warning->problem.offset, Q_INT64_C(4096));
        QCOMPARE(warning->problem.count, 7);
        QCOMPARE(warning->problem.path, QStringLiteral("a \"b\"\nc\\d ü日.flv"));
        QCOMPARE(warning->problem.text, QStringLiteral("'x': 7 damaged bytes"));
        // The line gives no "output" field, so output reads as false.
        QVERIFY(!warning->problem.output);

        const auto error = ReadJoinerLine(Line(
            "{\"event\":\"error\",\"problem\":{\"code\":\"codec-differs\",\"input\":1,\"codecs\":["
            "{\"stream\":\"audio\",\"before\":\"AAC "
            "(mp4a)\",\"beforeInput\":0,\"beforePath\":\"1.flv\","
            "\"now\":\"MP3 (.mp3)\"}],\"text\":\"cannot join\"}}"));
        QVERIFY(error);
        QCOMPARE(error->kind, JoinerLine::Kind::Error);
        QCOMPARE(error->problem.codecs.size(), 1);
        QCOMPARE(error->problem.codecs[0].stream, QStringLiteral("audio"));
        QCOMPARE(error->problem.codecs[0].before, QStringLiteral("AAC (mp4a)"));
        QCOMPARE(error->problem.codecs[0].beforeInput, 0);
        QCOMPARE(error->problem.codecs[0].now, QStringLiteral("MP3 (.mp3)"));

        const auto part = ReadJoinerLine(
            Line("{\"event\":\"part-file\",\"path\":\"C:\\\\work\\\\merge.flv.0a1b2c3d.part\"}"));
        QVERIFY(part);
        QCOMPARE(part->kind, JoinerLine::Kind::PartFile);
        QCOMPARE(part->path, QStringLiteral("C:\\work\\merge.flv.0a1b2c3d.part"));
    }

    // Lines for people, and lines this window cannot take for what they say, are not the
    // joiner's for programs: the run keeps them as plain text.
    void otherLinesAreNotTheJoiners_data() {
        // Each row is a line ReadJoinerLine must refuse: another version, the prefix not at the
        // start, cut-off JSON, an array instead of an object, an unknown event, a negative done, a
        // progress without total, a problem without code, and a part file without path.
        QTest::addColumn<QString>("line");
        QTest::newRow("for people") << "tessellink-join: warning: '2.flv': 7 damaged bytes";
        QTest::newRow("another version") << "@tessellink-join/2 {\"event\":\"progress\"}";
        QTest::newRow("prefix inside")
            << "x @tessellink-join/1 {\"event\":\"part-file\",\"path\":\"a\"}";
        QTest::newRow("broken JSON") << Line("{\"event\":\"progress\",\"done\":1,");
        QTest::newRow("not an object") << Line("[\"progress\",1,2]");
        QTest::newRow("an event of a later joiner") << Line("{\"event\":\"hello\"}");
        QTest::newRow("negative progress")
            << Line("{\"event\":\"progress\",\"done\":-1,\"total\":2}");
        QTest::newRow("progress without total") << Line("{\"event\":\"progress\",\"done\":1}");
        QTest::newRow("problem without code") << Line("{\"event\":\"warning\",\"problem\":{}}");
        QTest::newRow("part file without path") << Line("{\"event\":\"part-file\"}");
    }
    void otherLinesAreNotTheJoiners() {
        QFETCH(QString, line);
        // A refused line reads as an empty optional. In a run, that line lands in Heard::plain.
        QVERIFY(!ReadJoinerLine(line));
    }

    void readsTheChecksAnswer() {
        // The check's answer is one JSON object with version 1, the inputs described and a
        // refusal. A null audio reads as an empty QString, and width and height become
        // pictureSize.
        const auto check = ReadJoinerCheck(
            "{\"version\":1,\"inputs\":[{\"path\":\"a\",\"video\":\"H.264 (avc1)\",\"width\":640,"
            "\"height\":360,\"audio\":null,\"durationMs\":62345,\"text\":\"video H.264 (avc1) "
            "640x360\"}],"
            "\"refusal\":{\"code\":\"not-flv\",\"input\":1,\"path\":\"b\",\"text\":\"'b' is not an "
            "FLV file\"}}");
        QVERIFY(check);
        QCOMPARE(check->files.size(), 1);
        QCOMPARE(check->files[0].video, QStringLiteral("H.264 (avc1)"));
        QCOMPARE(check->files[0].audio, QString());
        QCOMPARE(check->files[0].pictureSize, QSize(640, 360));
        QCOMPARE(check->files[0].durationMs, 62345);
        QCOMPARE(check->files[0].text, QStringLiteral("video H.264 (avc1) 640x360"));
        QVERIFY(check->refusal);
        QCOMPARE(check->refusal->code, QStringLiteral("not-flv"));
        QCOMPARE(check->refusal->input, 1);

        // Each of these answers is refused whole: text for people, version 2, no inputs list, an
        // input that is not an object, a refusal without code, and a refusal that is a string.
        for (const QByteArray& other :
             {QByteArray("'a': video H.264\n"), QByteArray("{\"version\":2,\"inputs\":[]}"),
              QByteArray("{\"version\":1}"), QByteArray("{\"version\":1,\"inputs\":[1]}"),
              QByteArray("{\"version\":1,\"inputs\":[],\"refusal\":{}}"),
              QByteArray("{\"version\":1,\"inputs\":[],\"refusal\":\"no\"}")})
            QVERIFY2(!ReadJoinerCheck(other), other.constData());
        // A null refusal is read, not refused, as if the check found nothing to refuse.
        QVERIFY(ReadJoinerCheck("{\"version\":1,\"inputs\":[],\"refusal\":null}"));
    }

    // Names and texts with any character survive the joiner's lines: the warning names the odd
    // input by its full path, the part file is named while it exists, and the progress goes
    // forward to the whole.
    void theRealJoinersLinesSayWhatHappened() {
        if (qEnvironmentVariableIsEmpty("TESSELLINK_APP_DIR"))
            QSKIP("TESSELLINK_APP_DIR names no joiner");
        QTemporaryDir folder;
        const QString odd = folder.filePath(OddName());
        // The cut-off fixture is copied under the odd name, so the warning must carry that name
        // through the joiner's JSON. It is passed with native separators, as the window passes
        // paths.
        QVERIFY(QFile::copy(Fixture("truncated.flv"), odd));
        const QString output = folder.filePath(QStringLiteral("out.flv"));
        const Heard heard = RunJoiner({QStringLiteral("-o"), output, Fixture("avc_aac_a.flv"),
                                       QDir::toNativeSeparators(odd)});
        QCOMPARE(heard.status, 0);
        QList<JoinerProblem> warnings;
        QStringList parts;
        qint64 done = -1;
        for (const JoinerLine& line : heard.lines) {
            if (line.kind == JoinerLine::Kind::Warning)
                warnings.append(line.problem);
            if (line.kind == JoinerLine::Kind::PartFile)
                parts.append(line.path);
            if (line.kind == JoinerLine::Kind::Progress) {
                // done may repeat but never shrink. Each progress total must equal the two inputs'
                // sizes added together.
                QVERIFY2(line.done >= done, "the progress went back");
                done = line.done;
                QCOMPARE(line.total,
                         QFileInfo(Fixture("avc_aac_a.flv")).size() + QFileInfo(odd).size());
            }
        }
        // The last done seen must reach the total of the last line heard, so the run is expected
        // to end on its final progress.
        QCOMPARE(done, heard.lines.back().total);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings[0].code, QStringLiteral("cut-off-tail"));
        QCOMPARE(warnings[0].input, 1);
        QCOMPARE(warnings[0].count, 83);
        // The joiner was given native separators, so the path is turned back before comparing it
        // with the name the folder made.
        QCOMPARE(QDir::fromNativeSeparators(warnings[0].path), odd);
        QCOMPARE(parts.size(), 1);
        // The part file is made beside the output, and after a run with status 0 it is gone while
        // the output exists.
        QCOMPARE(QFileInfo(parts[0]).absolutePath(), QFileInfo(output).absolutePath());
        QVERIFY2(!QFile::exists(parts[0]), "the part file was left");
        QVERIFY(QFile::exists(output));
        // The line for people is there as before (a line break in a name breaks it).
        const QString forPeople = heard.plain.join(u'\n');
        // The plain lines are joined back with '\n', because a line break in the odd name splits
        // the line for people into two plain entries.
        QVERIFY(forPeople.startsWith(QLatin1String("tessellink-join: warning: ")));
        QVERIFY(forPeople.contains(QDir::toNativeSeparators(odd)));
    }

    void theRealJoinersCheckAnswersInJson() {
        if (qEnvironmentVariableIsEmpty("TESSELLINK_APP_DIR"))
            QSKIP("TESSELLINK_APP_DIR names no joiner");
        QTemporaryDir folder;
        const QString odd = folder.filePath(OddName());
        QVERIFY(QFile::copy(Fixture("flv1_mp3_a.flv"), odd));
        const Heard heard = RunJoiner({QStringLiteral("--check"), QStringLiteral("--json"),
                                       Fixture("avc_aac_a.flv"), QDir::toNativeSeparators(odd)});
        // --check with --json exits with status 1 when it refuses: these two fixtures' codecs
        // differ. The answer comes on standard output, and the lines for programs still come on
        // standard error.
        QCOMPARE(heard.status, 1);
        const auto check = ReadJoinerCheck(heard.standardOutput);
        QVERIFY2(check, heard.standardOutput.constData());
        // Only the first input is described; the refused input 1 appears in the refusal instead.
        QCOMPARE(check->files.size(), 1);
        QCOMPARE(check->files[0].text,
                 QStringLiteral("video H.264 (avc1) 160x120, audio AAC (mp4a), 0:00:01.101"));
        QCOMPARE(check->files[0].pictureSize, QSize(160, 120));
        QCOMPARE(check->files[0].durationMs, 1101);
        QVERIFY(check->refusal);
        QCOMPARE(check->refusal->code, QStringLiteral("codec-differs"));
        QCOMPARE(check->refusal->input, 1);
        QCOMPARE(QDir::fromNativeSeparators(check->refusal->path), odd);
        // Both the audio and the video codec differ, so the refusal names two streams.
        QCOMPARE(check->refusal->codecs.size(), 2);
        // Its progress on the way, for the window's bar.
        int progress = 0;
        for (const JoinerLine& line : heard.lines)
            progress += line.kind == JoinerLine::Kind::Progress;
        // At least two progress lines must come during the check. The count is printed when this
        // fails.
        QVERIFY2(progress >= 2, qPrintable(QString::number(progress)));
    }

    // The window's own words, naming the files as the list does, for the codes that reach it
    // most; the joiner's sentence and its options stay out.
    void wordsAProblemInTheListsTerms_data() {
        // Each row's line is read, then worded with PassNames. The expected words name files as
        // the list does, and never show the joiner's "text" or options such as --force.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("words");
        QTest::newRow("cut-off tail")
            << Line("{\"event\":\"warning\",\"problem\":{\"code\":\"cut-off-tail\",\"input\":1,"
                    "\"count\":83,"
                    "\"offset\":6401,\"text\":\"'2.flv': ...\"}}")
            << "\"c.flv\": the last 83 bytes are not a complete tag (the file is cut off or "
               "damaged); dropped";
        QTest::newRow("damage in the running result")
            << Line("{\"event\":\"warning\",\"problem\":{\"code\":\"damaged-bytes\",\"input\":0,"
                    "\"count\":7,"
                    "\"offset\":4096,\"text\":\"'1.flv': ...\"}}")
            << "the files before it: 7 damaged bytes at offset 4096 skipped";
        QTest::newRow("codecs")
            << Line("{\"event\":\"error\",\"problem\":{\"code\":\"codec-differs\",\"input\":1,"
                    "\"codecs\":["
                    "{\"stream\":\"audio\",\"before\":\"AAC "
                    "(mp4a)\",\"beforeInput\":0,\"now\":\"MP3 (.mp3)\"},"
                    "{\"stream\":\"video\",\"before\":\"H.264 (avc1)\",\"beforeInput\":0,"
                    "\"now\":\"Sorenson H.263\"}],\"text\":\"...; use --force to join them "
                    "anyway\"}}")
            << "cannot join the files before it and \"c.flv\": the audio codec differs (AAC "
               "(mp4a) in the files before it, MP3 (.mp3) in \"c.flv\"), and the video codec "
               "differs (H.264 (avc1) in the files before it, Sorenson H.263 in \"c.flv\")";
        QTest::newRow("onMetaData keys dropped, a few named of many")
            << Line("{\"event\":\"warning\",\"problem\":{\"code\":\"metadata-keys-dropped\","
                    "\"input\":0,\"keys\":[\"big\",\"it's\"],\"count\":5,\"text\":\"...\"}}")
            << "the files before it: the onMetaData keys 'big', 'it's' and 3 others do not fit "
               "beside the joined file's own in one tag, which FLV limits to 16 MiB; they are "
               "dropped";
        QTest::newRow("not a regular file")
            << Line("{\"event\":\"error\",\"problem\":{\"code\":\"not-regular-file\",\"input\":1,"
                    "\"kind\":\"named-pipe\",\"text\":\"...\"}}")
            << "cannot open \"c.flv\": it is not a regular file but a named pipe";
        QTest::newRow("a full disk")
            << Line("{\"event\":\"error\",\"problem\":{\"code\":\"cannot-write\",\"output\":true,"
                    "\"reason\":\"No space left on device\",\"text\":\"...\"}}")
            << "cannot write the files before it: No space left on device";
        QTest::newRow("changed before the copy")
            << Line("{\"event\":\"error\",\"problem\":{\"code\":\"input-changed\",\"input\":1,"
                    "\"nothingWritten\":true,\"text\":\"...\"}}")
            << "\"c.flv\" changed while it was read; nothing was written";
        QTest::newRow("a new configuration")
            << Line("{\"event\":\"warning\",\"problem\":{\"code\":\"config-changed\",\"input\":1,"
                    "\"stream\":\"video\",\"text\":\"...\"}}")
            << "\"c.flv\": the video configuration differs from the one before (a new "
               "resolution?); every keyframe gets the sequence header of its own configuration, "
               "so players can seek";
        // A reason that looks like words to fill in must come out exactly as given, with nothing
        // in it replaced.
        QTest::newRow("a fact that looks like a word to fill in")
            << Line("{\"event\":\"error\",\"problem\":{\"code\":\"cannot-read\",\"input\":1,"
                    "\"reason\":\"%file %count 100%\",\"text\":\"...\"}}")
            << "cannot read \"c.flv\": %file %count 100%";
        // A code this window has no words for falls back to the joiner's own text, untouched.
        QTest::newRow("a code of a later joiner")
            << Line("{\"event\":\"warning\",\"problem\":{\"code\":\"future\",\"input\":1,"
                    "\"text\":\"'2.flv': something new\"}}")
            << "'2.flv': something new";
    }
    void wordsAProblemInTheListsTerms() {
        QFETCH(QString, line);
        QFETCH(QString, words);
        const auto read = ReadJoinerLine(line);
        QVERIFY(read);
        // Worded takes the naming function, so the same problem could be named differently in
        // another pass.
        QCOMPARE(Worded(read->problem, PassNames), words);
    }

    // Every code the joiner has is worded by the window itself, never by the joiner's sentence.
    void everyCodeHasTheWindowsWords() {
        using flv::Code;
        // Code's values are walked as integers from NotFound to StalePartRemoved. Each one is
        // given a problem that carries every fact a wording here uses: input, reason, codecs and
        // text.
        for (auto code = static_cast<int>(Code::NotFound);
             code <= static_cast<int>(Code::StalePartRemoved); ++code) {
            JoinerProblem problem;
            const std::string_view name = flv::codeName(static_cast<Code>(code));
            problem.code = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
            problem.input = 1;
            problem.reason = QStringLiteral("the system's words");
            problem.codecs = {
                {QStringLiteral("video"), QStringLiteral("A"), 0, QStringLiteral("B")}};
            problem.text = QStringLiteral("the joiner's own");
            // An empty name would mean codeName knows no name for this value; the failure prints
            // the number.
            QVERIFY2(!problem.code.isEmpty(), qPrintable(QString::number(code)));
            const QString words = Worded(problem, PassNames);
            // A code that fell back to the joiner's text, as the "future" row does, fails here.
            QVERIFY2(!words.isEmpty() && words != problem.text, qPrintable(problem.code));
        }
    }
};

// The tests need no windows, so they run under a plain core application.
QTEST_GUILESS_MAIN(JoinerProtocolTest)
#include "tst_joiner_protocol.moc"

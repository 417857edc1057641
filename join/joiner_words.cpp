/*
 * Turns the joiner's problems into the window's own sentences. Worded first settles how the
 * problem's file is named: by the caller's FileNames for an input or the output, or else as the
 * quoted file name of its path. It then asks Composed for the codes whose sentence needs choices
 * or lists. For every other code it looks up kSentences and fills in the %words with Filled. A
 * code found in neither keeps the joiner's own text. Two flags can add closing clauses, and
 * Capitalized is left to callers that begin a sentence with the result.
 */
#include "join/joiner_words.h"

#include "fsutil/path.h"

#include <QHash>
#include <QStringList>

namespace tl {
namespace {

// The sentences that only fill in facts. A word after % stands for a fact: %file is the file the
// problem concerns, the others are named after the fields they take.
const QHash<QString, QString> kSentences = {
    {QStringLiteral("not-found"), QStringLiteral("cannot open %file: the file does not exist")},
    {QStringLiteral("cannot-open"), QStringLiteral("cannot open %file: %reason")},
    {QStringLiteral("cannot-read"), QStringLiteral("cannot read %file: %reason")},
    {QStringLiteral("cannot-write"), QStringLiteral("cannot write %file: %reason")},
    {QStringLiteral("cannot-create"),
     QStringLiteral("cannot write %file: no file can be created in its folder (%reason)")},
    {QStringLiteral("part-file-taken"),
     QStringLiteral("cannot write %file: another join took its part file away")},
    {QStringLiteral("output-in-use"),
     QStringLiteral("cannot write %file: %reason (another program may hold it open)")},
    {QStringLiteral("cannot-lock"), QStringLiteral("cannot lock %file: %reason")},
    {QStringLiteral("lock-timeout"),
     QStringLiteral("cannot lock %file: another join is still writing it; try again when it has "
                    "finished")},
    {QStringLiteral("cannot-restore"), QStringLiteral("cannot restore %file: %reason")},
    {QStringLiteral("tag-too-large"),
     QStringLiteral(
         "cannot write %file: a tag of %count bytes is larger than FLV allows (16 MiB)")},
    {QStringLiteral("metadata-too-large"),
     QStringLiteral("cannot write %file: its keyframe index (%count keyframes) does not fit in one "
                    "onMetaData tag, which FLV limits to 16 MiB; join fewer files at a time")},
    {QStringLiteral("read-only"),
     QStringLiteral("cannot append to %file: it is read-only (%reason)")},
    {QStringLiteral("empty"), QStringLiteral("%file is empty")},
    {QStringLiteral("not-flv"), QStringLiteral("%file is not an FLV file")},
    {QStringLiteral("too-long"),
     QStringLiteral("the joined file would run longer than FLV timestamps reach (24 days); %file "
                    "does not fit")},
    {QStringLiteral("no-inputs"), QStringLiteral("there is no file to join")},
    {QStringLiteral("nothing-to-join"),
     QStringLiteral("none of the files holds a picture or a sound")},
    {QStringLiteral("output-is-input"),
     QStringLiteral("the joined file would replace %file, which is one of the files to join")},
    {QStringLiteral("hard-links"),
     QStringLiteral("cannot change %file: it has %count hard links, which rewriting it would "
                    "separate")},
    {QStringLiteral("interrupted"),
     QStringLiteral("the join was interrupted; nothing was written or changed")},
    {QStringLiteral("unexpected"), QStringLiteral("%reason")},
    {QStringLiteral("cut-off-tail"),
     QStringLiteral("%file: the last %count bytes are not a complete tag (the file is cut off or "
                    "damaged); dropped")},
    {QStringLiteral("damaged-bytes"),
     QStringLiteral("%file: %count damaged bytes at offset %offset skipped")},
    {QStringLiteral("tag-sizes-rewritten"),
     QStringLiteral("%file: the sizes recorded between its tags are wrong; they are written "
                    "anew")},
    {QStringLiteral("no-tags"), QStringLiteral("%file holds no tags; nothing of it is joined")},
    {QStringLiteral("no-frames"),
     QStringLiteral("%file holds no picture and no sound; it adds nothing")},
    {QStringLiteral("timestamps-restart"),
     QStringLiteral("%file: the timestamps start again at offset %offset; what follows is "
                    "placed after what came before, as at a join")},
    {QStringLiteral("timestamps-back"),
     QStringLiteral("%file: the timestamps go back at offset %offset; those tags keep the time "
                    "before them")},
    {QStringLiteral("metadata-unreadable"),
     QStringLiteral("%file: its onMetaData cannot be read; its keys are not kept")},
    {QStringLiteral("interrupted-append-skipped"),
     QStringLiteral("%file holds an unfinished join past byte %offset; it is read as it was "
                    "before")},
    {QStringLiteral("interrupted-append-undone"),
     QStringLiteral("%file: an unfinished join was undone")},
    {QStringLiteral("stale-part-removed"),
     QStringLiteral("a part file that a stopped join left behind was removed")},
};

// The joiner's names for files that are not regular files, used only by not-regular-file. A kind
// not listed here is called "a special file".
const QHash<QString, QString> kKinds = {
    {QStringLiteral("folder"), QStringLiteral("a folder")},
    {QStringLiteral("named-pipe"), QStringLiteral("a named pipe")},
    {QStringLiteral("character-device"), QStringLiteral("a character device")},
    {QStringLiteral("block-device"), QStringLiteral("a block device")},
    {QStringLiteral("socket"), QStringLiteral("a socket")},
    {QStringLiteral("size-unknown"), QStringLiteral("a system file whose size is not known")},
};

// `sentence` with each %word replaced by its fact; the facts themselves are taken as they are.
QString Filled(const QString& sentence, const QHash<QString, QString>& facts) {
    // Scans once, left to right. At a % it takes the whole run of letters after it as one word, so
    // %files is looked up as "files", not "file". A known word is replaced, and the scan jumps
    // past it. Otherwise only the % is copied, and its letters follow as plain text. Facts are
    // inserted, not rescanned, so a reason holding %file stays as it is. Example: "50%x is %file"
    // with file "a" gives "50%x is a".
    QString filled;
    for (qsizetype at = 0; at < sentence.size();) {
        qsizetype end = at + 1;
        // For any character other than %, `end` stays at + 1 and the looked-up word is empty. The
        // end > at + 1 test below then copies that character.
        while (sentence[at] == u'%' && end < sentence.size() && sentence[end].isLetter())
            ++end;
        const auto fact = facts.constFind(sentence.mid(at + 1, end - at - 1));
        if (end > at + 1 && fact != facts.cend()) {
            filled += *fact;
            at = end;
        } else {
            filled += sentence[at++];
        }
    }
    return filled;
}

// "the video codec differs (H.264 (avc1) in "a.flv", On2 VP6 in "b.flv")"
QString Differs(const CodecChange& change, const QString& file, const FileNames& names) {
    // The earlier input is named through `names`, and `file` is the input that comes now. The
    // multi-argument arg fills all places in one pass, so a %1 inside a file name is not
    // substituted again.
    return QStringLiteral("the %1 codec differs (%2 in %3, %4 in %5)")
        .arg(change.stream, change.before, names(change.beforeInput), change.now, file);
}

QString CodecsDiffer(const JoinerProblem& problem, const QString& file, const FileNames& names) {
    QStringList differences;
    for (const CodecChange& change : problem.codecs)
        differences.append(Differs(change, file, names));
    // The sentence opens with the file whose codec came first, taken from the first change. With
    // no changes, both names are the current file.
    const QString before = problem.codecs.isEmpty() ? file : names(problem.codecs[0].beforeInput);
    return QStringLiteral("cannot join %1 and %2: %3")
        .arg(before, file, differences.join(QLatin1String(", and ")));
}

// The sentences that need more than facts filled in; an empty result for the others.
QString Composed(const JoinerProblem& p, const QString& file, const FileNames& names) {
    // Only these codes are handled here. Returning empty sends Worded to the table, and these
    // codes are not in it. So codec-differs-forced without a change ends up in the joiner's own
    // text.
    if (p.code == u"codec-differs")
        return CodecsDiffer(p, file, names);
    if (p.code == u"codec-differs-forced")
        return p.codecs.isEmpty() ? QString()
                                  : Differs(p.codecs[0], file, names) + QLatin1String("; joined "
                                                                                      "anyway");
    if (p.code == u"not-regular-file")
        return QStringLiteral("cannot %1 %2: it is not a regular file but %3")
            .arg(p.output ? QLatin1String("write") : QLatin1String("open"), file,
                 kKinds.value(p.kind, QStringLiteral("a special file")));
    // The output takes precedence. With neither an input nor the output, the sentence speaks of
    // all the files. Otherwise it names the one input that changed.
    if (p.code == u"input-changed") {
        if (p.output)
            return QStringLiteral("the files changed while they were joined onto %1").arg(file);
        if (!p.input)
            return QStringLiteral("the files changed while they were joined");
        return QStringLiteral("%1 changed while it was read").arg(file);
    }
    if (p.code == u"config-changed") {
        const bool video = p.stream == u"video";
        // A video stream is said to change its resolution, and any other stream its audio format.
        return QStringLiteral("%1: the %2 configuration differs from the one before (a new %3?); "
                              "every keyframe gets the sequence header of its own configuration, "
                              "so players can seek")
            .arg(file, p.stream,
                 video ? QLatin1String("resolution") : QLatin1String("audio format"));
    }
    if (p.code == u"out-of-memory")
        return QStringLiteral("not enough memory to %1 %2")
            .arg(p.output ? QLatin1String("write") : QLatin1String("read"), file);
    if (p.code == u"metadata-keys-dropped") {
        QStringList named;
        for (const QString& key : p.keys)
            named.append(QLatin1Char('\'') + key + QLatin1Char('\''));
        // The named keys are quoted. When `count` exceeds their number, one item such as "3
        // others" stands for the rest. The last item is then joined with "and": keys a and b with
        // count 5 give "'a', 'b' and 3 others". A single item stands alone. No keys with a count
        // of 0 leave the list empty.
        if (p.count > named.size())
            named.append(QStringLiteral("%1 others").arg(p.count - named.size()));
        const QString keys = named.size() > 1
                                 ? named.mid(0, named.size() - 1).join(QLatin1String(", ")) +
                                       QLatin1String(" and ") + named.last()
                                 : named.value(0);
        return QStringLiteral("%1: the onMetaData keys %2 do not fit beside the joined file's own "
                              "in one tag, which FLV limits to 16 MiB; they are dropped")
            .arg(file, keys);
    }
    // The tag is described from the first change: `now` is the codec it names, and `before` the
    // codecs around it. A missing offset reads as 0. Without a change this falls through to empty.
    if (p.code == u"stray-codec-tag" && !p.codecs.isEmpty())
        return QStringLiteral("%1: the %2 tag at offset %3 names %4 among %5 (damaged?); such "
                              "tags are dropped")
            .arg(file, p.codecs[0].stream, QString::number(p.offset.value_or(0)), p.codecs[0].now,
                 p.codecs[0].before);
    return {};
}

} // namespace

QString Worded(const JoinerProblem& problem, const FileNames& names) {
    QString file;
    // The input takes precedence over the output, and the output over the path. With none of them,
    // the name is empty, and %file fills in with nothing.
    if (problem.input)
        file = names(problem.input);
    else if (problem.output)
        file = names(std::nullopt);
    else if (!problem.path.isEmpty())
        file = QLatin1Char('"') + FileNameOf(problem.path) + QLatin1Char('"');
    // Composed is tried first, since its codes have no entry in the table.
    QString sentence = Composed(problem, file, names);
    if (sentence.isEmpty()) {
        const auto known = kSentences.constFind(problem.code);
        if (known == kSentences.cend())
            return problem.text;
        sentence = Filled(
            *known, {{QStringLiteral("file"), file},
                     {QStringLiteral("reason"), problem.reason},
                     {QStringLiteral("count"), QString::number(problem.count)},
                     {QStringLiteral("offset"), QString::number(problem.offset.value_or(0))}});
    }
    // These clauses follow either kind of sentence. The undo clause names the same file as the
    // sentence.
    if (problem.nothingWritten)
        sentence += QLatin1String("; nothing was written");
    if (problem.undoPending)
        sentence += QStringLiteral("; the next join onto %1 puts it back").arg(file);
    return sentence;
}

// Only the first character changes. A sentence that starts with a quoted name, such as "\"a.flv\"
// is empty", keeps its quote mark, and the file name stays as written.
QString Capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace tl

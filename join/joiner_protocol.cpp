/*
 * Turns the joiner's output into typed values. ReadJoinerLine takes one line and keeps it only
 * when it starts with the shared prefix and the rest is a JSON object with a known event.
 * ReadJoinerCheck takes the check's whole standard output as one JSON object of the expected
 * protocol version. Both share three helpers: ObjectOf for parsing, CountOf for numbers, and
 * ProblemOf for the problem objects of warnings, errors and refusals. A missing or malformed
 * required field makes the result nothing. Optional fields fall back to their defaults.
 */
#include "join/joiner_protocol.h"

#include "tools/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace tl {
namespace {

const QString kLinePrefix = QString::fromLatin1(tools::kLinePrefix);

// Nothing when parsing fails or when the top value is an array or a scalar, so callers only ever
// get an object.
std::optional<QJsonObject> ObjectOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A count in a JSON number: whole and not negative, or nothing.
std::optional<qint64> CountOf(const QJsonValue& value) {
    // JSON numbers arrive as doubles. A value of another type, or a negative one, is refused. A
    // fraction is refused because casting it to a whole number and back changes it: 12.0 gives 12,
    // but 12.5 becomes 12 and then 12.0, which differs.
    if (!value.isDouble() || value.toDouble() < 0)
        return std::nullopt;
    const double number = value.toDouble();
    const auto whole = static_cast<qint64>(number);
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

// Only `code` is required; a value that is not an object reads as an empty object and so yields
// nothing. Every other field takes its default when absent or of another type. `input` and
// `offset` stay unset unless they are whole and not negative, and `count` becomes 0.
std::optional<JoinerProblem> ProblemOf(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    JoinerProblem problem;
    problem.code = object.value(QLatin1String("code")).toString();
    if (problem.code.isEmpty())
        return std::nullopt;
    if (const auto input = CountOf(object.value(QLatin1String("input"))))
        problem.input = static_cast<int>(*input);
    problem.output = object.value(QLatin1String("output")).toBool();
    problem.offset = CountOf(object.value(QLatin1String("offset")));
    problem.path = object.value(QLatin1String("path")).toString();
    problem.reason = object.value(QLatin1String("reason")).toString();
    problem.count = CountOf(object.value(QLatin1String("count"))).value_or(0);
    problem.kind = object.value(QLatin1String("kind")).toString();
    problem.stream = object.value(QLatin1String("stream")).toString();
    problem.nothingWritten = object.value(QLatin1String("nothingWritten")).toBool();
    problem.undoPending = object.value(QLatin1String("undoPending")).toBool();
    // A change whose `beforeInput` is missing or invalid counts as input 0.
    for (const QJsonValue& entry : object.value(QLatin1String("codecs")).toArray()) {
        const QJsonObject change = entry.toObject();
        problem.codecs.append(
            {change.value(QLatin1String("stream")).toString(),
             change.value(QLatin1String("before")).toString(),
             static_cast<int>(CountOf(change.value(QLatin1String("beforeInput"))).value_or(0)),
             change.value(QLatin1String("now")).toString()});
    }
    for (const QJsonValue& key : object.value(QLatin1String("keys")).toArray())
        problem.keys.append(key.toString());
    problem.text = object.value(QLatin1String("text")).toString();
    return problem;
}

CheckedFile CheckedFileOf(const QJsonObject& object) {
    CheckedFile file;
    file.video = object.value(QLatin1String("video")).toString();
    file.audio = object.value(QLatin1String("audio")).toString();
    const auto width = CountOf(object.value(QLatin1String("width")));
    const auto height = CountOf(object.value(QLatin1String("height")));
    // The picture size is set only when both sides are valid counts. Half a size is dropped.
    if (width && height)
        file.pictureSize = QSize(static_cast<int>(*width), static_cast<int>(*height));
    file.durationMs = CountOf(object.value(QLatin1String("durationMs"))).value_or(0);
    file.text = object.value(QLatin1String("text")).toString();
    return file;
}

} // namespace

std::optional<JoinerLine> ReadJoinerLine(QStringView line) {
    if (!line.startsWith(kLinePrefix))
        return std::nullopt;
    // The text after the prefix is encoded as UTF-8 for the parser.
    const auto object = ObjectOf(line.mid(kLinePrefix.size()).toUtf8());
    if (!object)
        return std::nullopt;
    const QString event = object->value(QLatin1String("event")).toString();
    JoinerLine read;
    if (event == u"progress") {
        const auto done = CountOf(object->value(QLatin1String("done")));
        const auto total = CountOf(object->value(QLatin1String("total")));
        if (!done || !total)
            return std::nullopt;
        read.kind = JoinerLine::Kind::Progress;
        read.done = *done;
        read.total = *total;
    } else if (event == u"warning" || event == u"error") {
        const auto problem = ProblemOf(object->value(QLatin1String("problem")));
        if (!problem)
            return std::nullopt;
        // Warnings and errors share one problem layout; only the kind tells them apart.
        read.kind = event == u"warning" ? JoinerLine::Kind::Warning : JoinerLine::Kind::Error;
        read.problem = *problem;
    } else if (event == u"part-file") {
        read.kind = JoinerLine::Kind::PartFile;
        read.path = object->value(QLatin1String("path")).toString();
        if (read.path.isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt; // an event of a later joiner, which this window does not know
    }
    return read;
}

std::optional<JoinerCheck> ReadJoinerCheck(const QByteArray& output) {
    const auto object = ObjectOf(output);
    // The version goes through a variant to text, so it need not be a JSON string to match.
    if (!object || object->value(QLatin1String("version")).toVariant().toString() !=
                       QString::fromLatin1(tools::kProtocolVersion))
        return std::nullopt;
    const QJsonValue inputs = object->value(QLatin1String("inputs"));
    if (!inputs.isArray())
        return std::nullopt;
    JoinerCheck check;
    for (const QJsonValue& input : inputs.toArray()) {
        // One entry that is not an object rejects the whole answer instead of being skipped.
        // Skipping it would shift every later file against the rows.
        if (!input.isObject())
            return std::nullopt;
        check.files.append(CheckedFileOf(input.toObject()));
    }
    // `refusal` must be present, either as an object or as JSON null. A missing key reads as
    // Undefined, which is not null, so it rejects the answer, as does any other type.
    const QJsonValue refusal = object->value(QLatin1String("refusal"));
    if (refusal.isObject()) {
        check.refusal = ProblemOf(refusal);
        // A refusal object without a code rejects the answer too.
        if (!check.refusal)
            return std::nullopt;
    } else if (!refusal.isNull()) {
        return std::nullopt;
    }
    return check;
}

} // namespace tl

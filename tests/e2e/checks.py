"""Checks of a joined FLV file against its inputs, with ffprobe, ffmpeg, flvmeta and our own reader.

verify_join() answers with a list of problems, empty when the output is a faithful join, so that a
failing test shows everything that is wrong at once.
"""

import collections
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
from dataclasses import dataclass

import flvfile

CHECKERS = ("ffprobe", "ffmpeg", "flvmeta")


def missing_checkers():
    return [tool for tool in CHECKERS if shutil.which(tool) is None]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@dataclass(frozen=True)
class Packet:
    dts: int
    cts: int  # composition offset, pts - dts
    key: bool
    crc: str  # of the packet's payload, so a changed byte shows
    pos: int  # offset of the packet's tag in its file


@dataclass
class Probe:
    """The demuxed packets of one file, by stream kind ("audio", "video")."""

    packets: dict

    def frame_duration(self, kind):
        """The most common step between decode times: the stream's frame duration in ms."""
        dts = [p.dts for p in self.packets[kind]]
        steps = collections.Counter(b - a for a, b in zip(dts, dts[1:]) if b > a)
        return steps.most_common(1)[0][0] if steps else 0

    def end(self, kind):
        return self.packets[kind][-1].dts + self.frame_duration(kind)


_probe_cache = {}


def probe(path):
    key = sha256(path)  # the same input copied into many workspaces is probed once
    if key not in _probe_cache:
        result = subprocess.run(
            ["ffprobe", "-v", "error", "-show_data_hash", "CRC32", "-show_entries",
             "packet=codec_type,dts,pts,flags,pos,data_hash", "-of", "json", path],
            capture_output=True, text=True, check=True)
        packets = {}
        for p in json.loads(result.stdout).get("packets", []):
            packets.setdefault(p["codec_type"], []).append(
                Packet(p["dts"], p["pts"] - p["dts"], "K" in p["flags"], p["data_hash"],
                       int(p["pos"])))
        _probe_cache[key] = Probe(packets)
    return _probe_cache[key]


def complete_packets(path):
    """The packets of an input that a join must carry: those whose tag is whole in the file.

    ffprobe also hands out the broken-off last tag of a truncated file; a join drops it.
    """
    whole = {tag.offset for tag in flvfile.read(path).tags}
    kept = {kind: [p for p in packets if p.pos in whole]
            for kind, packets in probe(path).packets.items()}
    return Probe({kind: packets for kind, packets in kept.items() if packets})


def flvmeta_errors(path):
    """flvmeta's error and fatal messages for the file; its warnings do not count. (Its exit
    status says only that there was some error, and differs between versions.)"""
    result = subprocess.run(["flvmeta", "--check", "--json", "--level", "error", path],
                            capture_output=True, text=True)
    try:
        report = json.loads(result.stdout)
    except json.JSONDecodeError:
        return [f"flvmeta --check gave no report (exit {result.returncode}): {result.stderr}"]
    messages = [f"flvmeta: {m['level']} {m['code']} at {m['offset']}: {m['message']}"
                for m in report["messages"]]
    if report["errors"] and not messages:
        messages.append(f"flvmeta: {report['errors']} error(s)")
    return messages


def _ffmpeg_messages(path, *output):
    result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, *output, "-f",
                             "null", "-"], capture_output=True, text=True)
    # Drop the context addresses ("[h264 @ 0x55d0...]") so that runs can be compared.
    lines = {re.sub(r" @ 0x[0-9a-f]+\]", "]", line) for line in result.stderr.splitlines()}
    return result.returncode, lines


def _decode_problems(out, inputs, portions):
    """ffmpeg's complaints while decoding every frame, input by input: each input's part of the
    output, cut out into a file of its own, may draw no message that the input itself does not.

    Decoded whole, the output would also draw the complaints of ffmpeg's H.264 parser, which keeps
    the first sequence header it meets and misreads the slices after a new one at a join. A part
    holds one input's packets and the tags written just before them, so a sequence header written
    at the join is in it; where none was written, the one in force there is put first, so that
    each part has the one sequence header per stream that its input has.
    """
    with open(out, "rb") as f:
        data = f.read()
    header = data[: struct.unpack(">I", data[5:9])[0]] + bytes(4)  # no tag before the first
    tags = flvfile.read(out).tags
    offsets = [tag.offset for tag in tags] + [len(data)]
    following = dict(zip(offsets, offsets[1:]))
    last_packets = [max(p.pos for _, mine in portion.values() for p in mine)
                    for portion in portions]
    bounds = [offsets[0]] + [following[pos] for pos in last_packets[:-1]] + [len(data)]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for index, path in enumerate(inputs):
            start, end = bounds[index], bounds[index + 1]
            in_force = {t.kind: t for t in tags if t.offset < start and t.is_sequence_header()}
            own = {t.kind for t in tags if start <= t.offset < end and t.is_sequence_header()}
            carried = b"".join(data[t.offset : following[t.offset]]
                               for kind, t in sorted(in_force.items()) if kind not in own)
            part = os.path.join(folder, f"part{index}.flv")
            with open(part, "wb") as f:
                f.write(header + carried + data[start:end])
            code, messages = _ffmpeg_messages(part)
            own_code, own_messages = _ffmpeg_messages(path)
            name = f"{os.path.basename(path)} (input {index + 1})"
            problems += [f"ffmpeg decode of {name}: {line}"
                         for line in sorted(messages - own_messages)]
            if code != 0 and own_code == 0:
                problems.append(f"ffmpeg decode of {name} exited with {code}")
    return problems


def _packet_problems(out, inputs):
    """Every input packet present, unchanged and in order, and decode times monotonic; then
    where each input landed (see _placement_problems) and how it decodes there (see
    _decode_problems)."""
    got = probe(out)
    expected = [complete_packets(path) for path in inputs]
    kinds = sorted({kind for p in expected for kind in p.packets})
    if sorted(got.packets) != kinds:
        return [f"output has streams {sorted(got.packets)}, inputs have {kinds}"]

    problems = []
    for kind in kinds:
        dts = [p.dts for p in got.packets[kind]]
        backwards = [(a, b) for a, b in zip(dts, dts[1:]) if b < a]
        if backwards:
            problems.append(f"{kind} decode times go backwards: {backwards[:3]}")
        want = sum(len(p.packets.get(kind, [])) for p in expected)
        if len(dts) != want:
            problems.append(f"{kind}: {len(dts)} packets, inputs have {want}")
    if problems:
        return problems

    portions = []  # per input: its packets and theirs in the output, by kind
    taken = dict.fromkeys(kinds, 0)
    for path, want in zip(inputs, expected):
        portion = {}
        for kind, packets in want.packets.items():
            mine = got.packets[kind][taken[kind] : taken[kind] + len(packets)]
            taken[kind] += len(packets)
            portion[kind] = (packets, mine)
            for index, (a, b) in enumerate(zip(packets, mine)):
                if (a.crc, a.cts, a.key) != (b.crc, b.cts, b.key):
                    problems.append(f"{os.path.basename(path)}: {kind} packet {index} differs in "
                                    f"the output (input {a}, output {b})")
                    break
        portions.append(portion)
    return problems + _placement_problems(inputs, expected, portions) + \
        _decode_problems(out, inputs, portions)


@dataclass
class Span:
    """Where one input's packets lie in the output, in decode and in presentation time; the
    ends are those of the last frame."""

    decoded: int
    decoded_end: int
    shown: int
    shown_end: int


def _span(portion, want):
    streams = [(mine, want.frame_duration(kind)) for kind, (_, mine) in portion.items()]
    return Span(min(mine[0].dts for mine, _ in streams),
                max(mine[-1].dts + frame for mine, frame in streams),
                min(p.dts + p.cts for mine, _ in streams for p in mine),
                max(p.dts + p.cts + frame for mine, frame in streams for p in mine))


def _placement_problems(inputs, expected, portions):
    """One shift per input for all its streams (so audio stays in sync with video), the output
    starting at 0, no frame of an input shown before the last frame of the input before it, and
    each input as early as its streams allow.

    Each stream of an input starts after that stream's last frame in the output before it, and
    the stream that decides the shift starts within a frame of where it ends there (so nothing
    is left as a hole but what the input's own lead of one stream over the other forces). Frames
    held back for reordering are shown after the last one is decoded: where the presentation
    decides, the input's first picture is shown within a frame of the last one's end.

    Shown, not only decoded: of the streams the output and the input share, the one whose last
    frame is shown last goes on within a frame of its end (and the millisecond that decode
    times, which must rise, may need), so neither a still picture nor silence marks the join
    where the parts differ in how far their pictures are shown after they are decoded."""
    problems = []
    frame = max(p.frame_duration(kind) for p in expected for kind in p.packets)
    previous, last_shown, ends, shown_ends = None, {}, {}, {}
    for path, want, portion in zip(inputs, expected, portions):
        name = os.path.basename(path)
        shifts = {b.dts - a.dts
                  for packets, mine in portion.values() for a, b in zip(packets, mine)}
        if len(shifts) > 1:
            problems.append(f"{name}: its streams are shifted by different amounts "
                            f"{sorted(shifts)[:4]} ms, so audio and video drift apart")
        span = _span(portion, want)
        if previous is None and span.decoded != 0:
            problems.append(f"output starts at {span.decoded} ms, not 0")
        common = [kind for kind in portion if kind in ends]
        if previous is not None:
            gaps = [portion[kind][1][0].dts - ends[kind][1] for kind in common] or \
                [span.decoded - previous.decoded_end]
            for kind in common:
                if portion[kind][1][0].dts <= ends[kind][0]:
                    problems.append(f"{name}: its first {kind} frame at "
                                    f"{portion[kind][1][0].dts} ms is not after the last one "
                                    f"before it at {ends[kind][0]} ms")
            gap = min(min(gaps), span.shown - previous.shown_end)
            if abs(gap) > frame:
                problems.append(f"{name} starts {gap:+} ms from the end of the output before "
                                f"it, more than a {frame} ms frame off")
            last = max(common, key=lambda kind: shown_ends[kind], default=None)
            if last is not None:
                hole = min(p.dts + p.cts for p in portion[last][1]) - shown_ends[last]
                if hole > want.frame_duration(last) + 1:
                    problems.append(f"{name}: its {last}, which ends last in the output before "
                                    f"it, goes on {hole} ms after its end, more than a frame")
        previous = span
        for kind, (_, mine) in portion.items():
            ends[kind] = (mine[-1].dts, mine[-1].dts + want.frame_duration(kind))
            shown = [p.dts + p.cts for p in mine]
            if kind in last_shown and min(shown) <= last_shown[kind]:
                problems.append(f"{name}: its first {kind} frame is shown at {min(shown)} ms, not "
                                f"after the last one before it at {last_shown[kind]} ms")
            last_shown[kind] = max(shown)
            shown_ends[kind] = max(shown) + want.frame_duration(kind)
    return problems


def _structure_problems(out, kinds):
    """Header flags, tag sizes, one onMetaData first, its duration and size, and a keyframe
    index that points only at video keyframes and leaves none out."""
    flv = flvfile.read(out)
    problems = []
    if not flv.complete:
        problems.append("output ends inside a tag")
    want_flags = (0x04 if "audio" in kinds else 0) | (0x01 if "video" in kinds else 0)
    if flv.flags != want_flags:
        problems.append(f"header flags {flv.flags:#04x}, streams present make {want_flags:#04x}")
    bad_sizes = [t.offset for t in flv.tags if not t.prev_size_ok]
    if bad_sizes:
        problems.append(f"wrong PreviousTagSize after the tags at {bad_sizes[:5]}")

    scripts = [(t, flvfile.script_values(t)) for t in flv.tags if t.kind == flvfile.SCRIPT]
    on_meta = [(t, values) for t, (name, values) in scripts if name == "onMetaData"]
    if len(on_meta) != 1 or on_meta[0][0] is not flv.tags[0] or flv.tags[0].timestamp != 0:
        problems.append(f"want one onMetaData as the first tag at 0, found {len(on_meta)} "
                        f"at {[t.offset for t, _ in on_meta]}")
    if not on_meta:
        return problems
    meta = on_meta[0][1]

    if meta.get("filesize") != flv.size:
        problems.append(f"onMetaData filesize {meta.get('filesize')}, file has {flv.size} bytes")
    got = probe(out)
    if kinds:
        end = max(got.end(kind) for kind in kinds)
        frame = max(got.frame_duration(kind) for kind in kinds)
        duration = meta.get("duration")
        if not isinstance(duration, float) or abs(duration * 1000 - end) > frame:
            problems.append(f"onMetaData duration {duration} s, the streams end at {end} ms")

    if "video" in kinds:
        problems += _index_problems(flv, meta.get("keyframes"))
        if not problems:
            problems += _entry_header_problems(out, flv, meta["keyframes"]["filepositions"])
    return problems


def _entry_header_problems(path, flv, entries):
    """A player that enters the file at an index entry knows only what it read before, which may
    be any configuration of the file: for each stream that the file holds in more than one
    configuration, the header it reads between the entry and the keyframe must be the one in
    force at that keyframe for a player that read the file from its start."""
    with open(path, "rb") as f:
        data = f.read()

    def record(tag):  # the configuration record, after the legacy AVC or AAC header
        body = data[tag.offset + flvfile.TAG_HEADER_SIZE : tag.offset + flvfile.TAG_HEADER_SIZE
                    + tag.size]
        return body[5:] if tag.kind == flvfile.VIDEO else body[2:]

    configurations, current, in_force = collections.defaultdict(set), {}, {}
    for tag in flv.tags:
        if tag.is_sequence_header():
            configurations[tag.kind].add(record(tag))
            current[tag.kind] = record(tag)
        elif tag.is_coded_keyframe():
            in_force[tag.offset] = dict(current)
    several = {kind for kind, seen in configurations.items() if len(seen) > 1}
    names = {flvfile.VIDEO: "video", flvfile.AUDIO: "audio"}
    where = {tag.offset: index for index, tag in enumerate(flv.tags)}
    problems = []
    for entry in entries:
        read = {}
        for tag in flv.tags[where[int(entry)]:]:
            if tag.offset in in_force:
                problems += [f"entering at {int(entry)}, the {names[kind]} header read before the "
                             f"keyframe at {tag.timestamp} ms is not its own configuration"
                             for kind in sorted(several) if read.get(kind) != in_force[tag.offset].get(kind)]
                break
            if tag.is_sequence_header():
                read[tag.kind] = record(tag)
    return problems


def _index_problems(flv, index):
    if not isinstance(index, dict):
        return ["onMetaData has no keyframes index"]
    times, positions = index.get("times"), index.get("filepositions")
    numbers = [x for x in (times or []) + (positions or []) if isinstance(x, float)]
    if not isinstance(times, list) or not isinstance(positions, list) or \
            len(times) != len(positions) or len(numbers) != 2 * len(times):
        return [f"keyframes index is malformed: times {times}, filepositions {positions}"]
    # An entry points at a keyframe, or at the sequence headers right before it, which a player
    # that seeks into a part with another configuration needs first.
    keyframes, run = {}, None
    for tag in flv.tags:
        if tag.is_coded_keyframe():
            keyframes[tag.offset] = tag
            if run is not None:
                keyframes[run] = tag
        run = (tag.offset if run is None else run) if tag.is_sequence_header() else None
    problems = []
    for time, position in zip(times, positions):
        tag = keyframes.get(int(position))
        if tag is None:
            problems.append(f"keyframes index points at {position}, not a video keyframe tag")
        elif abs(time * 1000 - tag.timestamp) > 1:
            problems.append(f"keyframes index gives {time} s for the keyframe at "
                            f"{tag.timestamp} ms")
    indexed = {round(time * 1000) for time in times}
    unindexed = [t.timestamp for t in keyframes.values() if t.timestamp not in indexed]
    if unindexed:
        problems.append(f"video keyframes at {unindexed[:5]} ms are missing from the index")
    return problems


def seek_problems(path, points=5, frames=5):
    """What a player shows after seeking to keyframe index entries (up to `points` of them,
    spread over the file): it has read the file up to its first picture, so it knows the first
    configuration, then reads on from the entry. ffmpeg decodes a few frames of each such file;
    its complaints are the problems, less those that a stream copy draws too: the file holds two
    configurations, and ffmpeg's H.264 parser keeps the first sequence header it meets and
    misreads the slices after another."""
    flv = flvfile.read(path)
    with open(path, "rb") as f:
        data = f.read()
    index = metadata(path)["keyframes"]
    entries = list(zip(index["times"], index["filepositions"]))
    step = max(1, len(entries) // points)
    first_picture = next(tag.offset for tag in flv.tags if tag.is_coded_keyframe())
    seek = os.path.join(os.path.dirname(path), "seek.flv")
    problems = []
    for time, position in entries[::step]:
        with open(seek, "wb") as f:
            f.write(data[:first_picture] + data[int(position):])
        code, decoded = _ffmpeg_messages(seek, "-frames:v", str(frames))
        decoded -= _ffmpeg_messages(seek, "-c", "copy")[1]
        problems += [f"after a seek to {time} s: {line}" for line in sorted(decoded)]
        if code != 0:
            problems.append(f"after a seek to {time} s: ffmpeg exited with {code}")
    if os.path.exists(seek):
        os.remove(seek)
    return problems


def tags_after_metadata(path):
    """The bytes of every tag after the leading onMetaData: what two joins of the same inputs
    share when only their metadata differs (by its reserved room, say)."""
    flv = flvfile.read(path)
    with open(path, "rb") as f:
        data = f.read()
    return data[flv.tags[1].offset:] if len(flv.tags) > 1 else b""


def metadata(path):
    """The onMetaData values of the file."""
    flv = flvfile.read(path)
    return next(values for tag in flv.tags if tag.kind == flvfile.SCRIPT
                for name, values in [flvfile.script_values(tag)] if name == "onMetaData")


def flvmeta_warnings(path):
    """The codes and texts of flvmeta's warnings for the file."""
    result = subprocess.run(["flvmeta", "--check", "--json", "--level", "warning", path],
                            capture_output=True, text=True)
    return [f"{m['code']}: {m['message']}" for m in json.loads(result.stdout)["messages"]
            if m["level"] == "warning"]


def verify_join(out, inputs):
    """All the ways out can fail to be the lossless join of inputs, in order; empty when none."""
    problems = flvmeta_errors(out)
    try:
        problems += _packet_problems(out, inputs)
        problems += _structure_problems(out, sorted(probe(out).packets))
    except (ValueError, subprocess.CalledProcessError) as error:
        problems.append(f"cannot read the output: {error}")
    return problems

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
    each input starting within a frame of where the output before it ends (so the total duration
    is within a frame per join of the inputs' sum).

    Where an input ends is a question of decode time or of presentation time: frames held back
    for reordering are shown after the last one is decoded. The next input must start after both
    ends, and starts within a frame of the later one."""
    problems = []
    frame = max(p.frame_duration(kind) for p in expected for kind in p.packets)
    previous, last_shown = None, {}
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
        if previous is not None:
            gap = min(span.decoded - previous.decoded_end, span.shown - previous.shown_end)
            if abs(gap) > frame:
                problems.append(f"{name} starts {gap:+} ms from the end of the output before "
                                f"it, more than a {frame} ms frame off")
        previous = span
        for kind, (_, mine) in portion.items():
            shown = [p.dts + p.cts for p in mine]
            if kind in last_shown and min(shown) <= last_shown[kind]:
                problems.append(f"{name}: its first {kind} frame is shown at {min(shown)} ms, not "
                                f"after the last one before it at {last_shown[kind]} ms")
            last_shown[kind] = max(shown)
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
    return problems


def _index_problems(flv, index):
    if not isinstance(index, dict):
        return ["onMetaData has no keyframes index"]
    times, positions = index.get("times"), index.get("filepositions")
    numbers = [x for x in (times or []) + (positions or []) if isinstance(x, float)]
    if not isinstance(times, list) or not isinstance(positions, list) or \
            len(times) != len(positions) or len(numbers) != 2 * len(times):
        return [f"keyframes index is malformed: times {times}, filepositions {positions}"]
    keyframes = {t.offset: t for t in flv.tags if t.is_keyframe()}
    problems = []
    for time, position in zip(times, positions):
        tag = keyframes.get(int(position))
        if tag is None:
            problems.append(f"keyframes index points at {position}, not a video keyframe tag")
        elif abs(time * 1000 - tag.timestamp) > 1:
            problems.append(f"keyframes index gives {time} s for the keyframe at "
                            f"{tag.timestamp} ms")
    # An entry may point at the sequence header just before a keyframe of the same time.
    indexed = {round(time * 1000) for time in times}
    unindexed = [t.timestamp for t in keyframes.values()
                 if t.is_coded_keyframe() and t.timestamp not in indexed]
    if unindexed:
        problems.append(f"video keyframes at {unindexed[:5]} ms are missing from the index")
    return problems


def verify_join(out, inputs):
    """All the ways out can fail to be the lossless join of inputs, in order; empty when none."""
    problems = flvmeta_errors(out)
    try:
        problems += _packet_problems(out, inputs)
        problems += _structure_problems(out, sorted(probe(out).packets))
    except (ValueError, subprocess.CalledProcessError) as error:
        problems.append(f"cannot read the output: {error}")
    return problems

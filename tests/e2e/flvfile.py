"""A small FLV reader of our own, independent of the joiner's, for checking its output.

It reads what the checks need and nothing more: the header, every tag's place, kind, timestamp
and first body bytes, and the AMF0 values of script tags.
"""

import struct
from dataclasses import dataclass, field

HEADER_SIZE = 9
TAG_HEADER_SIZE = 11
AUDIO, VIDEO, SCRIPT = 8, 9, 18

# Video codec ids whose body starts with a packet type byte; type 0 is the sequence header.
AVC, HEVC = 7, 12
# The audio format whose body starts with a packet type byte likewise.
AAC = 10


@dataclass
class Tag:
    offset: int  # where the tag header starts
    kind: int
    size: int  # body size
    timestamp: int  # milliseconds, extended byte included
    body: bytes  # the first bytes of the body only
    prev_size_ok: bool  # the PreviousTagSize after the tag equals 11 + size

    def is_keyframe(self):
        """A video tag marked as a keyframe; AVC and HEVC sequence headers are marked so too."""
        return self.kind == VIDEO and bool(self.body) and self.body[0] >> 4 == 1

    def is_sequence_header(self):
        """A decoder configuration: of AVC or HEVC video, or of AAC audio."""
        if len(self.body) < 2 or self.body[1] != 0:
            return False
        if self.kind == VIDEO:
            return self.body[0] & 0x0F in (AVC, HEVC)
        return self.kind == AUDIO and self.body[0] >> 4 == AAC

    def is_coded_keyframe(self):
        """A keyframe that holds a picture, not a sequence header or an end marker."""
        if not self.is_keyframe():
            return False
        if self.body[0] & 0x0F in (AVC, HEVC):
            return len(self.body) > 1 and self.body[1] == 1
        return True


@dataclass
class FlvFile:
    flags: int
    size: int
    tags: list = field(default_factory=list)
    complete: bool = True  # False when the file ends inside a tag


def read(path, body_bytes=16):
    """Walks every tag of the file at path; keeps body_bytes of each body (all of script tags)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER_SIZE + 4 or data[:3] != b"FLV":
        raise ValueError(f"{path}: not an FLV file")
    flags, data_offset = data[4], struct.unpack(">I", data[5:9])[0]
    flv = FlvFile(flags, len(data))
    pos = data_offset + 4
    while pos < len(data):
        if pos + TAG_HEADER_SIZE > len(data):
            flv.complete = False
            break
        head = data[pos : pos + TAG_HEADER_SIZE]
        kind = head[0] & 0x1F
        size = int.from_bytes(head[1:4], "big")
        timestamp = int.from_bytes(head[4:7], "big") | head[7] << 24
        end = pos + TAG_HEADER_SIZE + size
        if end + 4 > len(data):
            flv.complete = False
            break
        keep = size if kind == SCRIPT else min(size, body_bytes)
        body = data[pos + TAG_HEADER_SIZE : pos + TAG_HEADER_SIZE + keep]
        prev_size = struct.unpack(">I", data[end : end + 4])[0]
        flv.tags.append(Tag(pos, kind, size, timestamp, body, prev_size == TAG_HEADER_SIZE + size))
        pos = end + 4
    return flv


class _Amf0:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("AMF0 value runs past the end of its tag")
        chunk = self.data[self.pos : self.pos + n]
        self.pos += n
        return chunk

    def string(self, length_bytes=2):
        n = int.from_bytes(self.take(length_bytes), "big")
        return self.take(n).decode("utf-8", "replace")

    def pairs(self):
        result = {}
        while True:
            key = self.string()
            if key == "" and self.data[self.pos : self.pos + 1] == b"\x09":
                self.pos += 1
                return result
            result[key] = self.value()

    def value(self):
        marker = self.take(1)[0]
        if marker == 0:
            return struct.unpack(">d", self.take(8))[0]
        if marker == 1:
            return self.take(1)[0] != 0
        if marker == 2:
            return self.string()
        if marker == 3:
            return self.pairs()
        if marker in (5, 6):
            return None
        if marker == 8:
            self.take(4)  # the count is only a hint; the end marker closes the array
            return self.pairs()
        if marker == 10:
            count = struct.unpack(">I", self.take(4))[0]
            return [self.value() for _ in range(count)]
        if marker == 11:
            millis = struct.unpack(">d", self.take(8))[0]
            self.take(2)
            return millis
        if marker == 12:
            return self.string(4)
        raise ValueError(f"unknown AMF0 marker {marker}")


def script_values(tag):
    """The name and value of a script tag, e.g. ("onMetaData", {...})."""
    amf = _Amf0(tag.body)
    return amf.value(), amf.value()

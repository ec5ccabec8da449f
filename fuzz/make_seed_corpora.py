#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora. The saved states are mutations of corpus/state-block/saved-full.bin, a state
that the engine itself wrote; the other seeds are built here. Run from anywhere; the files go next to this script.

With --large DIRECTORY it writes instead saved states shaped to be as costly to read as a state may be (many attributes,
many references, deep nesting, many children, one huge value, many names), of up to 64 KiB each, into that directory."""
import pathlib
import struct
import sys

here = pathlib.Path(__file__).resolve().parent
corpus = here / "corpus"

REPLY_HEADER = bytes([0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x78])


def pack(unpacked):
    """Groups of seven bytes, each after a byte holding their top bits."""
    packed = bytearray()
    for start in range(0, len(unpacked), 7):
        group = unpacked[start:start + 7]
        packed.append(sum(((b >> 7) & 1) << j for j, b in enumerate(group)))
        packed.extend(b & 0x7F for b in group)
    return bytes(packed)


def reply(unpacked, preset=(0, 0)):
    return REPLY_HEADER + bytes(preset) + pack(unpacked) + bytes([0xF7])


def patch(length, seed):
    return bytes((seed + 37 * i) & 0xFF for i in range(length))


def write(directory, name, data):
    path = corpus / directory
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


# Patch-dump replies as the input port delivers them.
write("patch-dump-reply", "reply-184-bytes.bin", reply(patch(150, 3)))
write("patch-dump-reply", "reply-183-bytes-too-short.bin", reply(patch(150, 3))[:182] + bytes([0xF7]))
write("patch-dump-reply", "reply-1024-bytes.bin", reply(patch(885, 9)))
write("patch-dump-reply", "reply-all-top-bits.bin", reply(bytes([0xFF] * 150)))
write("patch-dump-reply", "reply-header-only.bin", REPLY_HEADER + bytes([0, 0, 0, 0xF7]))
write("patch-dump-reply", "request-not-reply.bin", bytes([0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x24, 0x00, 0x77, 5, 1, 0xF7]))
write("patch-dump-reply", "note-on.bin", bytes([0x90, 0x3C, 0x64]))


# Host MIDI blocks: channel, switches, transport position (quarter notes x 64), [sample rate / 4 when switch 0x40],
# block length - 1, then events as position, length - 1, bytes.
SEQUENCER_ON, HAS_PLAY_HEAD, HAS_POSITION, PLAYING, HAS_PPQ, DOUBLE, PREPARE, RELEASE = 1, 2, 4, 8, 16, 32, 64, 128


def block(channel, switches, ppq=0.0, sample_rate=None, samples=512, events=()):
    data = bytearray([channel & 0xFF, switches])
    data += struct.pack("<h", int(ppq * 64))
    if switches & PREPARE:
        data += struct.pack("<H", int(sample_rate / 4))
    data += struct.pack("<H", samples - 1)
    for position, message in events:
        data += struct.pack("<H", position) + bytes([len(message) - 1]) + bytes(message)
    return bytes(data)


everyday = [(0, [0x99, 0x3C, 0x64]), (10, [0xB0, 0x01, 0x40]), (64, [0xE5, 0x00, 0x40]), (64, [0xF8]),
            (128, [0xF0, 0x7D, 0x01, 0x02, 0xF7]), (256, [0x89, 0x3C, 0x00]), (511, [0xC3, 0x07])]
write("host-midi", "everyday-events.bin", block(3, 0, events=everyday))
write("host-midi", "dump-reply-among-events.bin", block(1, 0, events=[(0, [0x90, 0x30, 0x64]), (5, reply(patch(150, 7))), (9, [0x80, 0x30, 0x00])]))
write("host-midi", "sequencer-with-transport.bin", block(16, SEQUENCER_ON | HAS_PLAY_HEAD | HAS_POSITION | PLAYING | HAS_PPQ, ppq=0.3))
write("host-midi", "sequencer-stopped-transport.bin", block(2, SEQUENCER_ON | HAS_PLAY_HEAD | HAS_POSITION | HAS_PPQ, ppq=-0.1))
write("host-midi", "sequencer-internal-clock.bin", block(1, SEQUENCER_ON | PREPARE, sample_rate=44100, samples=4096))
write("host-midi", "double-precision-release.bin", block(5, DOUBLE | RELEASE, events=everyday))
write("host-midi", "channel-out-of-range.bin", block(0xF0, RELEASE, events=[(0, [0x9F, 0x40, 0x7F])]))
write("host-midi", "more-than-the-queue-holds.bin", block(7, 0, samples=2048, events=[(i % 2048, [0x90 | (i % 16), i % 128, 1]) for i in range(1100)]))


# Saved states: the engine's own block, and the ways a stored block can differ from it.
saved = (corpus / "state-block" / "saved-full.bin").read_bytes()
text = saved[8:-1]


def state_block(xml, declared_length=None):
    length = len(xml) if declared_length is None else declared_length
    return b"VC2!" + struct.pack("<i", length) + xml + b"\0"


def with_extra(inside=b"", root_attributes=b""):
    """The saved state with attributes added to its root and elements to its content."""
    return state_block(text.replace(b"<PRO800State ", b"<PRO800State " + root_attributes, 1)
                       .replace(b"</PRO800State>", inside + b"</PRO800State>"))


if len(sys.argv) == 3 and sys.argv[1] == "--large":
    # Near the limits of a state, as engine/StateBlock.h sets them: 64 KiB of text, read and as a save writes it, depth 8,
    # 1024 elements, 2048 attributes, 64 on one element, 128 names of at most 64 bytes. A restore also keeps room for the
    # engine's own settings at their longest (the longest port identifier alone is 10 KB), so the text room is smaller.
    large = pathlib.Path(sys.argv[2])
    large.mkdir(parents=True, exist_ok=True)
    room = 64 * 1024 - len(text) - 13000
    binary_bytes = room * 6 // 8 - 8
    shapes = {
        "many-attributes": with_extra(b"".join(b"<E " + b" ".join(b'a%d="1"' % i for i in range(64)) + b"/>" for _ in range(28)),
                                      b" ".join(b'r%d="1"' % i for i in range(60)) + b" "),
        "many-references": with_extra(b'<E v="' + b"&#233;" * (room // 6) + b'"/>'),
        "many-references-to-characters-outside-xml": with_extra(b'<E v="' + b"&#65534;" * (room // 8) + b'"/>'),
        "many-characters-a-save-writes-as-references": with_extra(b'<E v="' + "\u00e9".encode() * (room // 6) + b'"/>'),
        "many-carets-a-save-writes-as-references": with_extra(b'<E v="' + b"^" * (room // 5) + b'"/>'),
        "deep-nesting": with_extra(b"".join(b"<E>" * 7 + b"</E>" * 7 for _ in range(137))),
        "many-children": with_extra(b'<E a="1"/>' * 960),
        "many-parameter-children": with_extra(b"".join(b'<PARAM id="osca_freq" value="%d"/>' % (i % 2) for i in range(900))),
        "one-huge-value": with_extra(b'<E v="' + b"x" * room + b'"/>'),
        "one-huge-binary-value": with_extra(b'<E base64:b="%d.' % binary_bytes + b"+" * ((binary_bytes * 8 + 5) // 6) + b'"/>'),
        "many-names": with_extra(b"".join(b'<E n%d="1"/>' % i for i in range(118))),
        "long-names-sharing-a-prefix": with_extra(b"".join(b'<E ' + b"n" * 60 + b'%03d="1"/>' % i for i in range(118))),
        "many-comments": with_extra(b"<!---->" * ((64 * 1024 - len(text) - 64) // 7)),
    }
    for name, block in shapes.items():
        (large / (name + ".bin")).write_bytes(block)
    sys.exit(0)


write("state-block", "channel-0.bin", state_block(text.replace(b'midiChannel="5"', b'midiChannel="0"')))
write("state-block", "channel-17.bin", state_block(text.replace(b'midiChannel="5"', b'midiChannel="17"')))
write("state-block", "no-port-no-channel.bin", state_block(text.replace(b' midiOutput="fuzz-out" midiChannel="5"', b"")))
write("state-block", "unknown-port.bin", state_block(text.replace(b'midiOutput="fuzz-out"', b'midiOutput="&lt;gone&gt; &#233;"')))
write("state-block", "other-root.bin", state_block(text.replace(b"PRO800State", b"OtherState")))
write("state-block", "unknown-child-and-property.bin",
      state_block(text.replace(b"</PRO800State>", b'<EXTRA a="1"/><PARAM id="no_such" value="3.0"/></PRO800State>')
                  .replace(b"<PRO800State ", b'<PRO800State extra="x" ')))
write("state-block", "values-out-of-range.bin", state_block(text.replace(b'value="112.0"', b'value="-1e9"', 1)
                                                             .replace(b'value="', b'value="9', 3)))
write("state-block", "truncated.bin", saved[:700])
write("state-block", "length-zero.bin", state_block(text, declared_length=0))
write("state-block", "length-negative.bin", state_block(text, declared_length=-5))
write("state-block", "length-beyond-block.bin", state_block(text, declared_length=len(text) * 4))
write("state-block", "not-xml.bin", state_block(b"PRO800State midiChannel=3"))

# Ports named by the input: "PORT", the name's length, then the name and the identifier, each an encoding (0 UTF-8,
# 1 UTF-16, 2 UTF-32, 3 a C string) and its bytes.
def port(name, identifier):
    return b"PORT" + bytes([len(name[1])]) + bytes([name[0]]) + name[1] + bytes([identifier[0]]) + identifier[1]


write("state-block", "port-utf8.bin", port((0, b"PRO 800"), (0, b"\\\\?\\SWD#MMDEVAPI#MIDII_5A1B3C9D.P_0000 \xc3\xa9 <&>\"'")))
write("state-block", "port-utf8-not-checked.bin", port((0, b"\xff\xfe"), (0, b"a\x01\x1f\x7f\xef\xbf\xbe\xed\xa0\x80\xf7\xbf\xbf\xbf\xc0\x80")))
write("state-block", "port-utf16-cut-pair.bin", port((1, "USB MIDI \ud83c".encode("utf-16-le", "surrogatepass")),
                                                      (1, "a\udfff\uffff\ud800b".encode("utf-16-le", "surrogatepass"))))
write("state-block", "port-utf32.bin", port((2, struct.pack("<3I", 0x41, 0x1F3B9, 0x3FFFFF)), (2, struct.pack("<4I", 0x10FFFF, 0x110000, 0xFFFF, 0x7FFFFFFF))))
write("state-block", "port-c-string.bin", port((3, b"MIDI \xe9"), (3, b"hw:1,0,0 \xff\x01")))

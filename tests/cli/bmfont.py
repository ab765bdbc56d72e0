#!/usr/bin/python3
"""A BMFont descriptor reader of the three forms, written from AngelCode's documentation of
the format: text (raylib's keys in BMFont's order), XML (Phaser) and binary version 3 (Godot,
MonoGame). read() gives one dictionary for any form, so that forms can be compared field for
field. Usage: bmfont.py DESCRIPTOR... prints each one's fields in one canonical form."""
import struct
import sys
import xml.etree.ElementTree as ET

# The keys of each tag in BMFont's own order, as it writes them.
KEYS = {
    "info": ["face", "size", "bold", "italic", "charset", "unicode", "stretchH", "smooth", "aa",
             "padding", "spacing", "outline"],
    "common": ["lineHeight", "base", "scaleW", "scaleH", "pages", "packed", "alphaChnl",
               "redChnl", "greenChnl", "blueChnl"],
    "page": ["id", "file"],
    "chars": ["count"],
    "char": ["id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page", "chnl"],
    "kernings": ["count"],
    "kerning": ["first", "second", "amount"],
}
TEXTS = {"face", "charset", "file", "padding", "spacing"}


class FormatError(Exception):
    pass


def _value(key, raw):
    return raw if key in TEXTS else int(raw)


def _record(tag, pairs):
    keys = [k for k, _ in pairs]
    if keys != KEYS[tag]:
        raise FormatError(f"{tag}: keys {keys}, BMFont writes {KEYS[tag]}")
    return {k: _value(k, v) for k, v in pairs}


def _assemble(records):
    """One dictionary from the records in the file's order, counts checked."""
    font = {"info": None, "common": None, "pages": [], "chars": [], "kernings": []}
    counts = {}
    for tag, rec in records:
        if tag in ("info", "common"):
            font[tag] = rec
        elif tag in ("chars", "kernings"):
            counts[tag] = rec["count"]
        else:
            font[{"page": "pages", "char": "chars", "kerning": "kernings"}[tag]].append(rec)
    for tag in ("chars", "kernings"):
        if counts.get(tag, 0) != len(font[tag]):
            raise FormatError(f"{tag} count={counts.get(tag)} but {len(font[tag])} listed")
    if font["common"]["pages"] != len(font["pages"]):
        raise FormatError("common pages and the page lines differ")
    return font


def _read_text(data):
    records = []
    for line in data.decode("utf-8").splitlines():
        if not line.strip():
            continue
        tag, _, rest = line.partition(" ")
        pairs, i = [], 0
        while i < len(rest):
            if rest[i] == " ":
                i += 1
                continue
            eq = rest.index("=", i)
            key = rest[i:eq]
            if rest[eq + 1] == '"':
                end = rest.index('"', eq + 2)
                pairs.append((key, rest[eq + 2:end]))
                i = end + 1
            else:
                end = rest.find(" ", eq)
                end = len(rest) if end < 0 else end
                pairs.append((key, rest[eq + 1:end]))
                i = end
        records.append((tag, _record(tag, pairs)))
    return _assemble(records)


def _read_xml(data):
    root = ET.fromstring(data)
    if root.tag != "font":
        raise FormatError("the root element is not font")
    records = []
    for element in root.iter():
        if element.tag in KEYS:
            records.append((element.tag, _record(element.tag, list(element.attrib.items()))))
    return _assemble(records)


def _read_binary(data):
    if data[:4] != b"BMF\x03":
        raise FormatError("no BMF version 3 header")
    blocks, at = {}, 4
    while at < len(data):
        if at + 5 > len(data):
            raise FormatError("a block header is cut short")
        kind, size = struct.unpack_from("<BI", data, at)
        body = data[at + 5:at + 5 + size]
        if len(body) != size or kind in blocks or not 1 <= kind <= 5:
            raise FormatError(f"block {kind} of {size} bytes does not fit")
        blocks[kind] = body
        at += 5 + size
    for kind in (1, 2, 3, 4):
        if kind not in blocks:
            raise FormatError(f"block {kind} is missing")
    b = blocks[1]
    size, bits, charset, stretch, aa, pu, pr, pd, pl, sh, sv, outline = struct.unpack_from(
        "<hBBHBBBBBBBB", b)
    if b[-1] != 0 or b.index(0, 14) != len(b) - 1:
        raise FormatError("the face name is not one NUL-terminated string")
    info = {"face": b[14:-1].decode("utf-8"), "size": size, "bold": bits >> 4 & 1,
            "italic": bits >> 5 & 1, "charset": "" if bits & 0x40 else str(charset),
            "unicode": bits >> 6 & 1, "stretchH": stretch, "smooth": bits >> 7 & 1, "aa": aa,
            "padding": f"{pu},{pr},{pd},{pl}", "spacing": f"{sh},{sv}", "outline": outline}
    if len(blocks[2]) != 15:
        raise FormatError("the common block is not 15 bytes")
    values = struct.unpack("<HHHHHBBBBB", blocks[2])
    common = dict(zip(KEYS["common"], values))
    common["packed"] = values[5] >> 7
    names = blocks[3].split(b"\0")
    if names[-1] != b"" or len({len(n) for n in names[:-1]}) != 1:
        raise FormatError("the page names are not NUL-terminated strings of one length")
    pages = [{"id": i, "file": n.decode("utf-8")} for i, n in enumerate(names[:-1])]
    if len(blocks[4]) % 20:
        raise FormatError("the chars block is not a whole number of 20-byte records")
    chars = [dict(zip(KEYS["char"], struct.unpack_from("<IHHHHhhhBB", blocks[4], i)))
             for i in range(0, len(blocks[4]), 20)]
    kernings = []
    if 5 in blocks:
        if len(blocks[5]) % 10:
            raise FormatError("the kerning block is not a whole number of 10-byte records")
        kernings = [dict(zip(KEYS["kerning"], struct.unpack_from("<IIh", blocks[5], i)))
                    for i in range(0, len(blocks[5]), 10)]
    font = {"info": info, "common": common, "pages": pages, "chars": chars, "kernings": kernings}
    if common["pages"] != len(pages):
        raise FormatError("common pages and the page names differ")
    return font


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"BMF"):
        return _read_binary(data)
    if data.startswith(b"<?xml"):
        return _read_xml(data)
    return _read_text(data)


def dump(font):
    lines = []
    for tag in ("info", "common"):
        lines.append(tag + " " + " ".join(f"{k}={font[tag][k]}" for k in KEYS[tag]))
    for tag, many in (("page", "pages"), ("char", "chars"), ("kerning", "kernings")):
        for rec in font[many]:
            lines.append(tag + " " + " ".join(f"{k}={rec[k]}" for k in KEYS[tag]))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    try:
        for path in sys.argv[1:]:
            sys.stdout.write(dump(read(path)))
    except (FormatError, ValueError, KeyError, struct.error, ET.ParseError) as e:
        print(f"{path}: {e}")
        sys.exit(1)

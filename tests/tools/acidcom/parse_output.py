# SPDX-License-Identifier: MIT
"""Reads acidcom's JSON and SVG output with real parsers, for the CLI tests.

json        standard input holds one JSON object per line; prints each as
            "key<TAB>value" lines (value as JSON), objects separated by "--".
svg FILE    parses FILE as XML; checks that it is an SVG document and prints
            what it holds: panels, with the point counts of their polylines and
            their restart marks, texts.
png FILE    decodes FILE (8-bit RGB or RGBA); prints its size and, for each
            colour given after it ("#1f5fa8"), how many pixels have it.
Exits 1 with a message on stderr when the input does not parse.
"""
import json
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"


def inspect_json(text):
    first = True
    for line in text.splitlines():
        value = json.loads(line)
        if not isinstance(value, dict):
            raise ValueError("not a JSON object: " + line)
        if not first:
            print("--")
        first = False
        for key, item in value.items():
            print(key + "\t" + json.dumps(item, ensure_ascii=False))


def inspect_svg(path):
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        raise ValueError("root element is " + root.tag + ", not svg")
    print("size\t" + root.get("width", "") + "x" + root.get("height", ""))
    for panel in root.iter(SVG + "g"):
        if panel.get("class") != "panel":
            continue
        lines = [p for p in panel.iter(SVG + "polyline") if p.get("class") == "series"]
        counts = [str(len(p.get("points").split())) for p in lines]
        print("panel\t" + " ".join(counts))
        marks = [m for m in panel.iter(SVG + "line") if m.get("class") == "restart"]
        print("restarts\t" + str(len(marks)))
    for text in root.iter(SVG + "text"):
        print("text\t" + "".join(text.itertext()))


def unfilter(rows, width, channels):
    """The pixel rows of a PNG image from its filtered scanlines."""
    stride = width * channels
    previous = bytearray(stride)
    for row in rows:
        kind, line = row[0], bytearray(row[1:])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 255
        yield line
        previous = line


def inspect_png(path, colours):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type = header[:4]
    if depth != 8 or colour_type not in (2, 6):
        raise ValueError("not 8-bit RGB or RGBA")
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = 1 + width * channels
    rows = [raw[k * stride : (k + 1) * stride] for k in range(height)]
    wanted = {bytes.fromhex(c.lstrip("#")): c for c in colours}
    counts = dict.fromkeys(colours, 0)
    for line in unfilter(rows, width, channels):
        for x in range(0, len(line), channels):
            colour = wanted.get(bytes(line[x : x + 3]))
            if colour:
                counts[colour] += 1
    print("size\t{}x{}".format(width, height))
    for colour in colours:
        print("colour\t{}\t{}".format(colour, counts[colour]))


def main():
    try:
        sys.stdout.reconfigure(encoding="utf-8")
        if sys.argv[1] == "json":
            inspect_json(sys.stdin.buffer.read().decode("utf-8"))
        elif sys.argv[1] == "svg":
            inspect_svg(sys.argv[2])
        elif sys.argv[1] == "png":
            inspect_png(sys.argv[2], sys.argv[3:])
        else:
            raise ValueError("unknown inspection " + sys.argv[1])
    except (ValueError, ET.ParseError, UnicodeDecodeError, zlib.error, struct.error) as problem:
        print("parse_output: " + str(problem), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

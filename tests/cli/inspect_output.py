"""Reads acidcom's JSON and SVG output with real parsers, for the CLI tests.

json        standard input holds one JSON object per line; prints each as
            "key<TAB>value" lines (value as JSON), objects separated by "--".
svg FILE    parses FILE as XML; checks that it is an SVG document and prints
            what it holds: panels, polylines with their point counts, texts.
Exits 1 with a message on stderr when the input does not parse.
"""
import json
import sys
import xml.etree.ElementTree as ET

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
    for text in root.iter(SVG + "text"):
        print("text\t" + "".join(text.itertext()))


def main():
    try:
        sys.stdout.reconfigure(encoding="utf-8")
        if sys.argv[1] == "json":
            inspect_json(sys.stdin.buffer.read().decode("utf-8"))
        elif sys.argv[1] == "svg":
            inspect_svg(sys.argv[2])
        else:
            raise ValueError("unknown inspection " + sys.argv[1])
    except (ValueError, ET.ParseError, UnicodeDecodeError) as problem:
        print("inspect_output: " + str(problem), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: MIT
"""Compares the settings sheet of docs/call-by-signature.md with what the DLLs
export: each function's result and argument types and names with its
declaration in include/acidcom.h, its ordinal and argument bytes with its
decorated name in exports/acidcom.def.in; and the companion library's table
with include/libacidcom.h and companion/libacidcom.def.

    check_signature_sheet.py SOURCE_DIR

Prints each difference; exits 1 when there is one.
"""

import re
import sys
from pathlib import Path

# The sheet's type of each C type of the header.
SHEET_TYPES = {
    "int16_t": "I16",
    "int32_t": "I32",
    "double": "F64",
    "const char*": "Text",
    "double*": "F64 pointer",
    "const double*": "F64 pointer",
    "DirectoryEntry*": "Pointer",
}
# What a 32-bit stdcall caller pushes for an argument of each type.
STACK_BYTES = {"I16": 4, "I32": 4, "F64": 8, "Text": 4, "F64 pointer": 4, "Pointer": 4}


# The companion sheet's type of each C type of libacidcom.h; a pointer to one
# of its structs is "Pointer to" the struct.
COMPANION_TYPES = {
    "int": "I32",
    "int32_t": "I32",
    "acidcom_status": "I32",
    "acidcom_cause": "I32",
    "uint32_t": "U32",
    "double": "F64",
    "size_t": "Size",
    "const char*": "Text",
    "char*": "Buffer",
    "acidcom_meter*": "Handle",
    "const acidcom_meter*": "Handle",
    "const double*": "F64 pointer",
    "int32_t*": "I32 pointer",
    "acidcom_text_fn": "Callback",
    "void*": "Pointer",
}


def sheet_rows(text):
    """Ordinal, name, result, [(type, name)], bytes of each row of the table."""
    rows = {}
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 5 or not cells[0].isdigit():
            continue
        arguments = [] if cells[3] == "none" else [tuple(a.strip().rsplit(" ", 1)) for a in cells[3].split(",")]
        rows[cells[1]] = (int(cells[0]), cells[2], arguments, int(cells[4]))
    return rows


def companion_rows(text):
    """Result and [(type, name)] of each row of the companion's table."""
    rows = {}
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("acidcom_"):
            continue
        arguments = [] if cells[2] == "none" else [tuple(a.strip().rsplit(" ", 1)) for a in cells[2].split(",")]
        rows[cells[0]] = (cells[1], arguments)
    return rows


def companion_kind(c_type):
    c_type = c_type.replace(" *", "*")
    if c_type in COMPANION_TYPES:
        return COMPANION_TYPES[c_type]
    struct = re.fullmatch(r"(?:const )?(acidcom_\w+)\*", c_type)
    return f"Pointer to {struct.group(1)}" if struct else f"(no sheet type for {c_type})"


def companion_functions(text):
    """Result and [(type, name)] of each function of libacidcom.h, in the sheet's types."""
    functions = {}
    for result, name, parameters in re.findall(r"^LIBACIDCOM_API (.+?) LIBACIDCOM_CALL (\w+)\((.*?)\);", text,
                                               re.MULTILINE | re.DOTALL):
        parameters = " ".join(parameters.split())
        arguments = []
        if parameters != "void":
            for parameter in parameters.split(","):
                # An array argument is a pointer to its first element.
                parameter = re.sub(r"(\w+)\[\d+\]$", r"* \1", parameter.strip())
                kind, argument = re.fullmatch(r"(.+?)\s*(\w+)", parameter).groups()
                arguments.append((companion_kind(kind), argument))
        functions[name] = ("none" if result == "void" else companion_kind(result), arguments)
    return functions


def companion_differences(rows, functions, exports):
    found = []
    for names, source in ((functions, "include/libacidcom.h"), (exports, "companion/libacidcom.def")):
        if set(rows) != set(names):
            found.append(f"the companion's sheet names {sorted(set(rows) ^ set(names))} and {source} do not agree")
    for name in sorted(set(rows) & set(functions)):
        if rows[name] != functions[name]:
            found.append(f"{name}: the sheet says {rows[name]}, the header {functions[name]}")
    return found


def header_functions(text):
    """Result and [(type, name)] of each exported function, in the sheet's types."""
    functions = {}
    for result, name, parameters in re.findall(r"ACIDCOM_EXPORT (.+?) ACIDCOM_CALL (\w+)\((.*?)\);", text):
        arguments = []
        if parameters != "void":
            for parameter in parameters.split(","):
                kind, argument = re.fullmatch(r"\s*(.+?)\s*(\w+)", parameter).groups()
                arguments.append((SHEET_TYPES[kind.replace(" *", "*")], argument))
        functions[name] = (SHEET_TYPES[result.replace(" *", "*")], arguments)
    return functions


def def_exports(text):
    """Ordinal and argument bytes of each export, from its binding to the decorated name."""
    return {name: (int(ordinal), int(size))
            for name, size, ordinal in re.findall(r"^\s+(\w+) = \w+@(\d+) @(\d+)", text, re.MULTILINE)}


def differences(rows, functions, exports):
    found = []
    for names, source in ((functions, "include/acidcom.h"), (exports, "exports/acidcom.def.in")):
        if set(rows) != set(names):
            found.append(f"the sheet names {sorted(set(rows) ^ set(names))} and {source} do not agree")
    for name in sorted(set(rows) & set(functions) & set(exports)):
        ordinal, result, arguments, size = rows[name]
        if (result, arguments) != functions[name]:
            found.append(f"{name}: the sheet says {result} ({arguments}), the header {functions[name]}")
        if (ordinal, size) != exports[name]:
            found.append(f"{name}: the sheet says ordinal {ordinal}, {size} bytes; the .def {exports[name]}")
        if size != sum(STACK_BYTES[kind] for kind, _ in arguments):
            found.append(f"{name}: {size} argument bytes do not add up from {arguments}")
    return found


def main():
    source = Path(sys.argv[1])
    rows = sheet_rows((source / "docs/call-by-signature.md").read_text(encoding="utf-8"))
    functions = header_functions((source / "include/acidcom.h").read_text(encoding="utf-8"))
    exports = def_exports((source / "exports/acidcom.def.in").read_text(encoding="utf-8"))
    if len(exports) != 18:
        print(f"exports/acidcom.def.in binds {len(exports)} exports, not 18")
        return 1
    found = differences(rows, functions, exports)
    sheet = (source / "docs/call-by-signature.md").read_text(encoding="utf-8")
    companion = companion_rows(sheet)
    companion_exports = set(re.findall(r"^\s+(acidcom_\w+)\s*$",
                                       (source / "companion/libacidcom.def").read_text(encoding="utf-8"), re.MULTILINE))
    found += companion_differences(companion,
                                   companion_functions((source / "include/libacidcom.h").read_text(encoding="utf-8")),
                                   companion_exports)
    for line in found:
        print(line)
    print(f"{len(rows) + len(companion)} functions of the sheet checked, {len(found)} differences")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

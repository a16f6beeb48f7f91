# SPDX-License-Identifier: MIT
"""Prints the test case classes of each test module, one "module:Class" a
line, as unittest would run them: the classes of the module with a method
whose name starts with "test", their own or one of a base class of the
module. Reads the source alone, so that CMake can run it before anything is
built, without the modules' imports.

    python3 list_test_cases.py test_acidcom.py test_log_file.py ...

With --check first, it imports the modules and fails, naming them, when
unittest would run other classes than the source shows (the test
environment's variables set, as the modules read them on import).
"""

import ast
import importlib
import os
import sys
import unittest


def test_cases(path):
    with open(path, encoding="utf-8") as file:
        tree = ast.parse(file.read(), path)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def has_tests(node, seen=()):
        if any(isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test")
               for item in node.body):
            return True
        bases = [base.id for base in node.bases if isinstance(base, ast.Name) and base.id in classes]
        return any(has_tests(classes[base], seen + (node.name,)) for base in bases if base not in seen)

    return [name for name, node in classes.items() if has_tests(node)]


def loaded_cases(path):
    """The classes whose tests unittest's loader finds in the module."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])

    def tests(suite):
        for test in suite:
            yield from tests(test) if isinstance(test, unittest.TestSuite) else [test]

    return {type(test).__name__ for test in tests(unittest.TestLoader().loadTestsFromModule(module))}


def main(arguments):
    check = arguments[:1] == ["--check"]
    differ = False
    for path in arguments[check:]:
        module = os.path.splitext(os.path.basename(path))[0]
        listed = test_cases(path)
        if not check:
            print("".join(f"{module}:{case}\n" for case in listed), end="")
        elif set(listed) != loaded_cases(path):
            print(f"{path}: the source shows {sorted(listed)}, unittest runs {sorted(loaded_cases(path))}",
                  file=sys.stderr)
            differ = True
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

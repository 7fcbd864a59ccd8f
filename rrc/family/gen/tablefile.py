"""The frame the table generators of the decoder family share: the names a
table file may use, its lines with their file:line, its 'namespace' and
'schema' heads, and the run that reads every table file, stops on the errors
of all of them, and writes one header per file.

    namespace <C++ namespace of what is generated>
    schema <C++ namespace of the compiled module> <its header>
"""
import os
import re
import sys

ASN1_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9-]*$")
CPP_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


def lines(path):
    """(file:line, words) of each line of path that holds more than a comment."""
    with open(path, encoding="utf-8") as f:
        numbered = list(enumerate(f, 1))
    for lineno, raw in numbered:
        line = raw.split("#", 1)[0].strip()
        if line:
            yield f"{path}:{lineno}", line.split()


class Head:
    """The 'namespace' and 'schema' lines of a table file."""

    def __init__(self):
        self.space = self.schema = self.header = None

    def take(self, words):
        """Keeps a well-formed 'namespace' or 'schema' line; false for any other."""
        if words[0] == "namespace" and len(words) == 2 and CPP_NAME.match(words[1]):
            self.space = words[1]
        elif words[0] == "schema" and len(words) == 3 and CPP_NAME.match(words[1]):
            self.schema, self.header = words[1], words[2]
        else:
            return False
        return True


def run(argv, tool, parse, emit):
    """argv: the output folder, then the table files. parse(path, errors) reads
    one file, adding its errors; emit(path, parsed) gives its header's text.
    Nothing is written unless every file reads without an error."""
    if len(argv) < 3:
        sys.exit(f"usage: {tool} <output folder> <table file>...")
    outdir, sources = argv[1], argv[2:]
    errors, parsed = [], []
    for src in sources:
        parsed.append((src, parse(src, errors)))
    if errors:
        sys.exit("\n".join(errors))
    os.makedirs(outdir, exist_ok=True)
    for src, table in parsed:
        name = os.path.splitext(os.path.basename(src))[0] + ".h"
        with open(os.path.join(outdir, name), "w", encoding="utf-8") as f:
            f.write(emit(src, table))

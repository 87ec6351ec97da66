#!/usr/bin/env python3
"""Lists classes that two source files define under one qualified name.

Two different classes of one name in one namespace break the one-definition
rule: the linker keeps one of the two out-of-line (or not inlined) member
functions of the same signature and hands it to the callers of both, so the
program reads one class's members through the other's layout. An optimised
build inlines most such members and hides the fault; an unoptimised one
shows it as garbage.

Only classes at namespace scope count: those in an anonymous namespace, and
those nested in another class or a function, are private to their file.

Usage: duplicate_classes.py [--root DIR] [--check]
With --check it exits 1 when any name is defined twice, naming each.
"""
import argparse
import os
import re
import sys

# The folders whose code can end up linked into one program, a test's too.
SOURCE_DIRS = ["app", "appearance", "audio", "bench", "client", "components", "dungeon", "engine", "fuzz", "imports",
               "net", "runner", "save", "server", "sim", "tests", "tools"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
# The check's own planted fault, which its test reads alone.
SKIPPED_DIRS = {"planted_classes"}

_RAW_STRING = re.compile(r'R"([^()\\\s]{0,16})\(')
_TOKEN = re.compile(
    r'(?P<namespace>\bnamespace\s+(?P<ns>[A-Za-z_][\w:]*)?\s*(?:\[\[[^\]]*\]\]\s*)?\{)'
    r'|(?P<klass>\b(?P<kind>class|struct)\s+(?:alignas\s*\([^)]*\)\s*)?(?:\[\[[^\]]*\]\]\s*)?'
    r'(?P<name>[A-Za-z_]\w*)(?!\s*::)\s*(?:final\s*)?(?::(?!:)[^;{}()]*)?\{)'
    r'|(?P<open>\{)|(?P<close>\})')


def strip_code(text):
    """The text with comments, string and character literals and
    preprocessor lines blanked out, so braces and names inside them do not
    count. Newlines stay, so positions keep their line numbers."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A directive, continued over backslashed line ends.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        at_line_start = c == "\n"
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = _RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, raw.end())
            end = n if end < 0 else end + len(closing)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def namespace_classes(text):
    """(qualified name, line) of every class defined at the scope of a named
    namespace in the text."""
    code = strip_code(text)
    # Each open brace's scope: a namespace's name, "" for an anonymous one,
    # None for anything else (a class, a function, an initialiser).
    scopes = []
    found = []
    for m in _TOKEN.finditer(code):
        if m.group("namespace"):
            scopes.append(m.group("ns") or "")
        elif m.group("klass"):
            at_namespace_scope = all(s is not None and s != "" for s in scopes) and scopes
            before = code[max(0, m.start() - 16):m.start()]
            if at_namespace_scope and not re.search(r"\benum\s*$", before):
                line = code.count("\n", 0, m.start()) + 1
                found.append(("::".join(scopes) + "::" + m.group("name"), line))
            scopes.append(None)
        elif m.group("open"):
            scopes.append(None)
        elif scopes:
            scopes.pop()
    return found


def scan(root):
    defined = {}
    for folder in SOURCE_DIRS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for filename in sorted(filenames):
                if not filename.endswith(EXTENSIONS):
                    continue
                path = os.path.join(dirpath, filename)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for name, line in namespace_classes(text):
                    defined.setdefault(name, []).append("%s:%d" % (os.path.relpath(path, root), line))
    return {name: places for name, places in defined.items() if len(places) > 1}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    twice = scan(os.path.normpath(args.root))
    for name in sorted(twice):
        print("%s is defined by more than one file: %s" % (name, ", ".join(twice[name])))
    if args.check and twice:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

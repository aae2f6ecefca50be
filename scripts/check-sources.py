#!/usr/bin/env python3
"""check-sources.py <configured build folder> [jobs]

Compiles every source of the programs, benchmarks, the tests' shared support and the fuzz targets on its own,
syntax only, with the flags that build folder gives it. The test build compiles in unity batches, where a source
that misses an include still compiles on what an earlier source of its batch included; a user's `make run`, and
`make build` behind `make bench`, compile these one at a time. This finds such a source in minutes instead of the
whole optimised build. The test files of tests/<folder> are left out: every build compiles them in the same unity
batches (tests/CMakeLists.txt), so what the test build compiles, `make build` compiles too, and checking each of
them alone would cost as much processor time as the whole test build.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CHECKED_FOLDERS = ("platform", "common", "store", "ui", "display", "manager", "browser", "bench", "tests/support",
                   "tests/fuzz")


def checked(rel):
    """Whether a source (path relative to the tree, '/' separators) lies in a checked folder."""
    return any(rel == f or rel.startswith(f + "/") for f in CHECKED_FOLDERS)


def syntax_only(entry):
    """The entry's own compile command, with its object output replaced by -fsyntax-only."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    # Insert before the source (the last argument) so that it is a flag, not a file.
    out.insert(len(out) - 1, "-fsyntax-only")
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    chosen = []
    for e in entries:
        rel = os.path.relpath(os.path.abspath(os.path.join(e["directory"], e["file"])), root)
        if checked(rel.replace(os.sep, "/")) and rel.endswith(".cpp"):
            chosen.append((rel, e))
    if not chosen:
        print(f"check-sources: no sources in {build}/compile_commands.json", file=sys.stderr)
        return 1
    # A source that the build folder does not compile is not checked either: name it rather than pass over it.
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.cpp"], capture_output=True, text=True)
    if listed.returncode == 0:
        known = {rel for rel, _ in chosen}
        missing = sorted(f for f in listed.stdout.split("\0")
                         if f and checked(f) and os.path.normpath(f) not in known)
        if missing:
            print(f"check-sources: {len(missing)} sources are not compiled in {build}, so not checked:",
                  file=sys.stderr)
            for rel in missing:
                print(f"  {rel}", file=sys.stderr)
            return 1

    # The sources include the build's precompiled headers (ZELVANE_PCH): build those first, and only those.
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True, check=True)
    headers = sorted({line.split(":")[0] for line in listed.stdout.splitlines()
                      if line.split(":")[0].endswith((".hxx.gch", ".hxx.pch"))})
    if headers:
        built = subprocess.run(["ninja", "-C", build, f"-j{jobs}"] + headers)
        if built.returncode != 0:
            print("check-sources: the precompiled headers do not build", file=sys.stderr)
            return 1

    def run(item):
        rel, e = item
        r = subprocess.run(syntax_only(e), cwd=e["directory"], capture_output=True, text=True)
        return rel, r.returncode, r.stdout + r.stderr

    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        # The largest first, so that no long one starts last while the other workers have nothing left.
        ordered = sorted(chosen, key=lambda item: -os.path.getsize(os.path.join(root, item[0])))
        for rel, code, text in pool.map(run, ordered):
            if text:
                sys.stderr.write(text)
            if code != 0:
                failed.append(rel)
    if failed:
        print(f"check-sources: {len(failed)} of {len(chosen)} sources do not compile on their own:", file=sys.stderr)
        for rel in failed:
            print(f"  {rel}", file=sys.stderr)
        return 1
    print(f"check-sources: {len(chosen)} sources compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())

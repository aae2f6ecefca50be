#!/usr/bin/env python3
"""check-sources.py <configured build folder> [jobs]

Compiles every source of the programs, benchmarks, the tests' shared support and the fuzz targets on its own,
syntax only, with the flags that build folder gives it. The test build compiles in unity batches, where a source
that misses an include still compiles on what an earlier source of its batch included; a user's `make run`, and
`make build` behind `make bench`, compile these one at a time. This finds such a source in minutes instead of the
whole optimised build. The test files of tests/<folder> are left out: every build compiles them in the same unity
batches (tests/CMakeLists.txt), so what the test build compiles, `make build` compiles too, and checking each of
them alone would cost as much processor time as the whole test build.

A source whose check passed is not checked again while nothing it read has changed: its compile command (with the
tree's and the build folder's places taken out), the installed packages, the precompiled headers' sources and the
content of every file of the tree it included are kept in a cache outside the tree
(ZELVANE_CHECK_CACHE, else ~/.cache/zelvane/check-sources), so another clone of the same sources checks only what
differs. A file outside the tree (a system header) counts as changed when its size or time changes.
"""
import hashlib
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


def make_deps(text):
    """The files a make-style dependency file names, after its target."""
    text = text.replace("\\\n", " ")
    _, _, rest = text.partition(": ")
    names, current, escaped = [], [], False
    for ch in rest:
        if escaped:
            current.append(ch)
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch.isspace():
            if current:
                names.append("".join(current))
                current = []
        else:
            current.append(ch)
    if current:
        names.append("".join(current))
    return names


class CheckCache:
    """What passed before, by source, with the state of every file it read then."""

    def __init__(self, root, build):
        self.root = root
        self.build = build
        self.folder = os.environ.get("ZELVANE_CHECK_CACHE") or os.path.join(
            os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zelvane", "check-sources")
        self.hashes = {}
        packages = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n"], capture_output=True,
                                  text=True).stdout
        common = hashlib.sha256(packages.encode())
        # What the precompiled headers are made of: a source that uses one names only the made header.
        pch = [os.path.join("cmake", n) for n in sorted(os.listdir(os.path.join(root, "cmake"))) if n.endswith(".h")]
        for rel in pch + [os.path.join("tests", "support", "qtprint.h")]:
            common.update(rel.encode())
            common.update(self.content(os.path.join(root, rel)).encode())
        self.common = common.hexdigest()

    def content(self, path):
        if path not in self.hashes:
            try:
                with open(path, "rb") as f:
                    self.hashes[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.hashes[path] = "missing"
        return self.hashes[path]

    def state(self, path):
        """A file of the tree or the build by its content, any other by its size and time."""
        path = os.path.normpath(path)
        for place, mark in ((self.build, "<build>"), (self.root, "<root>")):
            if path.startswith(place + os.sep):
                if path.endswith((".gch", ".pch")):
                    return mark + path[len(place):], "precompiled"
                return mark + path[len(place):], self.content(path)
        try:
            st = os.stat(path)
            return path, f"{st.st_size}:{st.st_mtime_ns}"
        except OSError:
            return path, "missing"

    def entry(self, rel, command):
        text = " ".join(command).replace(self.build, "<build>").replace(self.root, "<root>")
        key = hashlib.sha256((self.common + "\0" + rel + "\0" + text).encode()).hexdigest()
        return os.path.join(self.folder, key[:2], key + ".json")

    def passed(self, rel, command):
        try:
            with open(self.entry(rel, command), encoding="utf-8") as f:
                kept = json.load(f)
        except (OSError, ValueError):
            return False
        for name, state in kept.items():
            path = name.replace("<build>", self.build, 1).replace("<root>", self.root, 1)
            if self.state(path)[1] != state:
                return False
        return True

    def keep(self, rel, command, deps):
        where = self.entry(rel, command)
        try:
            os.makedirs(os.path.dirname(where), exist_ok=True)
            with open(where + ".part", "w", encoding="utf-8") as f:
                json.dump(dict(self.state(d) for d in deps), f)
            os.replace(where + ".part", where)
        except OSError as error:
            # The check itself passed; only the next run's saving is lost.
            print(f"check-sources: cannot keep the result of {rel}: {error}", file=sys.stderr)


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

    cache = CheckCache(root, build)
    unchanged = 0

    def run(item):
        rel, e = item
        command = syntax_only(e)
        if cache.passed(rel, command):
            return rel, 0, "", True
        depfile = os.path.join(build, "check-sources-deps", rel.replace(os.sep, "_") + ".d")
        os.makedirs(os.path.dirname(depfile), exist_ok=True)
        with_deps = command[:-1] + ["-MD", "-MF", depfile] + command[-1:]
        r = subprocess.run(with_deps, cwd=e["directory"], capture_output=True, text=True)
        if r.returncode == 0:
            try:
                with open(depfile, encoding="utf-8") as f:
                    deps = make_deps(f.read())
                cache.keep(rel, command, [os.path.join(e["directory"], d) for d in deps])
            except OSError as error:
                print(f"check-sources: no dependencies of {rel} to keep: {error}", file=sys.stderr)
        return rel, r.returncode, r.stdout + r.stderr, False

    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        # The largest first, so that no long one starts last while the other workers have nothing left.
        ordered = sorted(chosen, key=lambda item: -os.path.getsize(os.path.join(root, item[0])))
        for rel, code, text, kept in pool.map(run, ordered):
            unchanged += kept
            if text:
                sys.stderr.write(text)
            if code != 0:
                failed.append(rel)
    if failed:
        print(f"check-sources: {len(failed)} of {len(chosen)} sources do not compile on their own:", file=sys.stderr)
        for rel in failed:
            print(f"  {rel}", file=sys.stderr)
        return 1
    print(f"check-sources: {len(chosen)} sources compile on their own ({len(chosen) - unchanged} checked now, "
          f"{unchanged} unchanged since they passed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

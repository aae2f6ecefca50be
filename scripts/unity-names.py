#!/usr/bin/env python3
"""unity-names.py <build folder>: fails when two sources that the unity build may compile as one unit declare the
same file-level name.

The test build compiles the sources of each target in batches (one translation unit per batch). A name that is
local to its file in an ordinary build (an anonymous namespace, a `static` function, a class of the file, a macro,
a GoogleTest test) is then shared with the other files of the batch, and two files that use the same one fail to
compile, or, worse, quietly use the other file's. Which files meet in a batch changes whenever a file is added, so
this check treats all sources of a target as one unit, whatever the batch size: a clash is reported before any
file happens to meet the other one.

The sources of each target are read from the unity files CMake generated (<target>.dir/Unity/unity_*.cxx).
"""
import collections
import glob
import os
import re
import sys

TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
# Macros that define a name of their own at namespace level, keyed by their arguments.
DEFINING_MACROS = {"INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TEST_CASE_P", "TYPED_TEST_SUITE", "TYPED_TEST_CASE",
                   "REGISTER_TYPED_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_SUITE_P", "Q_DECLARE_METATYPE",
                   "FUZZ_TARGET"}
TYPE_KEYS = {"class", "struct", "union", "enum"}

TOKEN = re.compile(r"""
    (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<lc>//[^\n]*)
  | (?P<bc>/\*(?:.|\n)*?\*/)
  | (?P<pp>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<id>[A-Za-z_\u0080-\uffff][A-Za-z0-9_\u0080-\uffff]*)
  | (?P<num>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.']|)*)
  | (?P<op>::|->|\.\.\.|[{}()\[\];,<>=:&*~.!+\-/%^|?])
  | (?P<ws>\s+)
  | (?P<other>.)
""", re.VERBOSE | re.MULTILINE)

DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
UNDEF = re.compile(r"^[ \t]*#[ \t]*undef[ \t]+([A-Za-z_][A-Za-z0-9_]*)")


def tokens(text):
    """The tokens of a source as (kind, text, line): comments, literals' contents and directives left out; the
    macros the file defines and leaves defined are answered apart."""
    out = []
    defined = {}
    line = 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        value = m.group(kind)
        if kind == "pp":
            d = DEFINE.match(value)
            if d:
                defined[d.group(1)] = line
            u = UNDEF.match(value)
            if u:
                defined.pop(u.group(1), None)
        elif kind in ("raw", "str", "chr"):
            out.append(("lit", '""', line))
        elif kind in ("id", "num", "op", "other"):
            out.append((kind, value, line))
        line += value.count("\n")
    return out, defined


def skip_group(toks, i):
    """Index past the bracket group that opens at toks[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[toks[i][1]]]
    i += 1
    while i < len(toks) and stack:
        v = toks[i][1]
        if toks[i][0] == "op":
            if v in pairs:
                stack.append(pairs[v])
            elif v in (")", "]", "}"):
                stack.pop()
        i += 1
    return i


def declared(decl, local):
    """The file-level names a declaration at namespace level introduces, as (name, line) pairs. `local` is true
    inside an anonymous namespace, where every name counts; elsewhere only names that are local or must be unique
    in a program count (types, `static` functions and variables, aliases)."""
    words = [t[1] for t in decl]
    if not words:
        return []
    first = words[0]
    if first in TEST_MACROS and len(decl) >= 6 and words[1] == "(":
        return [("%s(%s, %s)" % (first.replace("_F", "").replace("_P", ""), words[2], words[4]), decl[0][2])]
    if first in DEFINING_MACROS:
        # The name the macro defines comes from its first argument, or its first two for the instantiations.
        wanted = 2 if first.startswith(("INSTANTIATE_", "REGISTER_")) else 1
        args, depth = [[]], 0
        end = skip_group(decl, 1) if len(decl) > 1 and words[1] == "(" else 1
        for w in words[2:end - 1]:
            if w in ("(", "[", "{", "<"):
                depth += 1
            elif w in (")", "]", "}", ">"):
                depth -= 1
            if w == "," and depth == 0:
                args.append([])
            else:
                args[-1].append(w)
        return [("%s(%s)" % (first, " , ".join(" ".join(a) for a in args[:wanted])), decl[0][2])]
    if first in ("using",):
        if len(words) > 2 and words[2] == "=" and words[1] != "namespace":
            return [(words[1], decl[1][2])]
        return []
    if first in ("friend", "extern") or "operator" in words:
        return []
    i = 0
    if first == "template":
        if len(words) > 1 and words[1] == "<":
            depth = 0
            for i in range(1, len(words)):
                if words[i] == "<":
                    depth += 1
                elif words[i] == ">":
                    depth -= 1
                    if depth == 0:
                        break
            i += 1
        if i < len(words) and words[i] in ("<",):
            return []
    rest = decl[i:]
    rwords = words[i:]
    if not rwords:
        return []
    if rwords[0] in TYPE_KEYS:
        j = 1
        if rwords[0] == "enum" and j < len(rwords) and rwords[j] in ("class", "struct"):
            j += 1
        names = []
        if j < len(rwords) and rest[j][0] == "id" and rwords[j] not in ("final",):
            after = rwords[j + 1] if j + 1 < len(rwords) else ""
            if after in ("{", ":", "final") and after != "::":
                names.append((rwords[j], rest[j][2]))
            elif after == "<":
                return []  # a specialisation
        if rwords[0] == "enum" and "class" not in rwords[1:3] and "struct" not in rwords[1:3] and "{" in rwords:
            # Enumerators of a plain enum are names of the enclosing namespace.
            k = rwords.index("{") + 1
            expect = True
            depth = 0
            while k < len(rwords) and not (depth == 0 and rwords[k] == "}"):
                w = rwords[k]
                if w in ("(", "[", "{"):
                    depth += 1
                elif w in (")", "]", "}"):
                    depth -= 1
                elif depth == 0 and w == ",":
                    expect = True
                elif expect and depth == 0 and rest[k][0] == "id":
                    names.append((w, rest[k][2]))
                    expect = False
                k += 1
        return names
    is_static = "static" in rwords[:3]
    if not (local or is_static):
        return []
    # A function: the identifier before the first "(" at the outer level; a variable: each declarator before
    # "=", "{", "[", "," or the end.
    names = []
    depth = 0
    angle = 0
    expect_more = True
    k = 0
    while k < len(rest):
        kind, w, line = rest[k]
        if w in ("(", "[", "{"):
            if depth == 0 and angle == 0 and k > 0 and rest[k - 1][0] == "id" and expect_more:
                qualified = k > 1 and rest[k - 2][1] == "::"
                if not qualified and rest[k - 1][1] not in TYPE_KEYS and rest[k - 1][1] not in (
                        "decltype", "alignas", "sizeof", "noexcept", "static_assert", "__attribute__"):
                    names.append((rest[k - 1][1], line))
                    expect_more = False
                if w == "(" and rest[k - 1][1] in ("decltype", "alignas", "__attribute__"):
                    k = skip_group(rest, k)
                    continue
            k = skip_group(rest, k)
            continue
        if w == "<":
            angle += 1
        elif w == ">" and angle:
            angle -= 1
        elif w == "=" and angle == 0 and expect_more and k > 0 and rest[k - 1][0] == "id":
            if not (k > 1 and rest[k - 2][1] == "::"):
                names.append((rest[k - 1][1], line))
            expect_more = False
        elif w == "," and angle == 0:
            expect_more = True
        k += 1
    if expect_more and rest and rest[-1][0] == "id" and len(rest) > 1 and rest[-2][1] != "::":
        names.append((rest[-1][1], rest[-1][2]))
    return names


def file_names(path):
    """The file-level names of one source: {name: line}."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    toks, macros = tokens(text)
    names = {}
    for name, line in macros.items():
        names["#define " + name] = line
    # The namespace stack: True for an anonymous namespace.
    stack = []
    decl = []
    i = 0
    while i < len(toks):
        kind, w, line = toks[i]
        if w == "namespace" and not decl:
            j = i + 1
            while j < len(toks) and (toks[j][0] == "id" or toks[j][1] == "::"):
                j += 1
            if j < len(toks) and toks[j][1] == "{":
                stack.append(j == i + 1)
                i = j + 1
                continue
            if j < len(toks) and toks[j][1] == "=":
                while j < len(toks) and toks[j][1] != ";":
                    j += 1
                i = j + 1
                continue
        if w == "extern" and not decl and i + 2 < len(toks) and toks[i + 1][0] == "lit" and toks[i + 2][1] == "{":
            stack.append(False)
            i += 3
            continue
        if w == "}" and not decl:
            if stack:
                stack.pop()
            i += 1
            continue
        if w == ";":
            for name, at in declared(decl, any(stack)):
                names.setdefault(name, at)
            decl = []
            i += 1
            continue
        if w == "{":
            words = [t[1] for t in decl]
            # "= {" and "name{" start an initialiser; anything else at this level is a body.
            initialiser = bool(words) and (words[-1] == "=" or (
                decl[-1][0] == "id" and "(" not in words and not (words[0] in TYPE_KEYS or
                                                                  (words[0] == "template" and
                                                                   any(x in TYPE_KEYS for x in words)))))
            j = skip_group(toks, i)
            if initialiser:
                decl.extend(toks[i:j])
                i = j
                continue
            decl.append(toks[i])  # the body's "{" marks a definition
            if decl and decl[0][1] not in (",", ":"):
                body = toks[i:j]
                got = declared(decl, any(stack))
                if decl[0][1] == "enum" or (len(decl) > 1 and decl[0][1] == "typedef"):
                    got = declared(decl[:-1] + body, any(stack))
                for name, at in got:
                    names.setdefault(name, at)
            decl = []
            i = j
            # A type's definition goes on to its ";" (and perhaps a variable), which ends nothing more.
            while i < len(toks) and toks[i][1] == ";":
                i += 1
            continue
        if w in ("(", "["):
            j = skip_group(toks, i)
            macro_call = len(decl) == 1 and w == "(" and re.fullmatch(r"[A-Z][A-Z0-9_]*", decl[0][1]) and \
                decl[0][1] not in TEST_MACROS
            decl.extend(toks[i:j])
            i = j
            # A macro used as a statement of its own (Q_DECLARE_METATYPE(T)) ends without a ";".
            if macro_call and (i >= len(toks) or toks[i][1] not in (
                    ";", "{", "const", "noexcept", "->", "override", "final", "=", ":")):
                for name, at in declared(decl, any(stack)):
                    names.setdefault(name, at)
                decl = []
            continue
        decl.append(toks[i])
        i += 1
    return names


def targets(build):
    """{target: [source, ...]} from the unity files CMake generated under `build`."""
    groups = collections.defaultdict(list)
    include = re.compile(r'^#include "(.*)"$', re.MULTILINE)
    # Only the unity files the build compiles: a change of batch size leaves the old ones behind.
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        used = set(re.findall(r"(\S*/Unity/unity_\d+_cxx\.cxx)(?=[\s|:]|$)", f.read()))
    for unity in sorted(glob.glob(os.path.join(build, "**", "Unity", "unity_*.cxx"), recursive=True)):
        rel = os.path.relpath(unity, build)
        if rel not in used and os.path.abspath(unity) not in used:
            continue
        target = os.path.relpath(os.path.dirname(os.path.dirname(unity)), build)
        with open(unity, encoding="utf-8") as f:
            for src in include.findall(f.read()):
                if src not in groups[target]:
                    groups[target].append(src)
    return groups


# Pairs of sources of one target, and the names the check must find declared in both (the build's own test).
SELF_TEST = [
    ("namespace {\nQString keyOf(int a) { return {}; }\n}",
     "namespace {\nQString keyOf(const QString &s)\n{\n    return s;\n}\n} // namespace", {"keyOf"}),
    ("namespace {\nstruct BusyPointer { BusyPointer(); };\n}", "namespace {\nstruct BusyPointer\n{\n};\n}",
     {"BusyPointer"}),
    ("static int count = 0;\nstatic void say(int) {}", "static const char *say(const char *t) { return t; }",
     {"say"}),
    ("namespace {\nconst QString kFilter = QStringLiteral(\"a\");\nconst int kA = 1, kB{2};\n}",
     "namespace {\nconst char *const kFilter[] = {\"x\", \"y\"};\nint kB[3];\n}", {"kFilter", "kB"}),
    ("TEST_F(CopyTest, KeepsRows) { int x = 1; }\nTEST(Plain, One) {}",
     "TEST_F(CopyTest, KeepsRows)\n{\n}\nTEST(Plain, Two) {}", {"TEST(CopyTest, KeepsRows)"}),
    ("class CopyTest : public ::testing::Test {};", "struct CopyTest final : ::testing::Test {};", {"CopyTest"}),
    ("#define HELPER 1\n#define GONE 2\n#undef GONE", "#define HELPER 2\n#define GONE 3\n#undef GONE\n",
     {"#define HELPER"}),
    ("namespace {\nenum Mode { Fast, Slow = 2 };\nenum class Kind { Fast };\n}",
     "namespace {\nenum { Slow };\n}", {"Slow"}),
    ("namespace {\nusing Row = std::pair<int, int>;\n}", "namespace {\nusing Row = QString;\n}", {"Row"}),
    ("INSTANTIATE_TEST_SUITE_P(All, ReadTest, ::testing::Values(1));\nQ_DECLARE_METATYPE(Foo)",
     "INSTANTIATE_TEST_SUITE_P(All, ReadTest, ::testing::Values(2));\nQ_DECLARE_METATYPE(Bar)",
     {"INSTANTIATE_TEST_SUITE_P(All , ReadTest)"}),
    # Not file-level: members, qualified definitions, locals, lambdas' bodies, names in text, external functions.
    ("struct A { int size() const; void run() { int n = 0; } };\nint A::size() const { return 1; }\n"
     "void Form::run()\n{\n    auto f = [](int v) { return v; };\n    int total = 0;\n}\n"
     "namespace batch {\nQString convert(const QString &s) { return s; }\n}",
     "struct B { int size() const; int total; };\nint B::size() const { return 2; }\n"
     "Form::Form() : QWidget(nullptr), m_a{1}, m_b(2)\n{\n    int total = 3;\n}\n"
     "// namespace { int run; }\nconst char *t = R\"(namespace { int run; })\";\nvoid later();", set()),
]


def self_test():
    import tempfile
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n, (a, b, want) in enumerate(SELF_TEST):
            names = []
            for side, text in (("a", a), ("b", b)):
                path = os.path.join(tmp, "%d%s.cpp" % (n, side))
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                names.append(set(file_names(path)))
            got = names[0] & names[1]
            if got != want:
                failed += 1
                print("unity-names.py self-test %d: found %s, want %s" % (n, sorted(got), sorted(want)),
                      file=sys.stderr)
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(), re.MULTILINE)
            root = home.group(1) if home else root
    except OSError:
        pass
    groups = targets(build)
    if not groups:
        print("unity-names.py: no unity sources under %s (configure a unity build first)" % build, file=sys.stderr)
        return 2
    clashes = []
    for target, sources in sorted(groups.items()):
        seen = collections.defaultdict(list)
        for src in sources:
            for name, line in file_names(src).items():
                seen[name].append((os.path.relpath(src, root), line))
        for name, where in sorted(seen.items()):
            if len(where) > 1:
                clashes.append((target, name, where))
    for target, name, where in clashes:
        places = ", ".join("%s:%d" % w for w in where)
        print("unity build: `%s` is declared at file level in %d sources of %s: %s" %
              (name, len(where), os.path.basename(target)[:-len(".dir")], places), file=sys.stderr)
    if clashes:
        print("unity build: %d name(s) clash. The test build may compile these files as one unit, so each "
              "file-level name (anonymous namespace, static, class, macro, test) must be unique among the sources "
              "of its folder: rename the one in the file you added or changed with a file-specific prefix."
              % len(clashes), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

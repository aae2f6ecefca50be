#!/usr/bin/env python3
"""test-costs.py <test build folder>

Writes tests/test-costs.txt from the run times CTest kept in <folder>/Testing/Temporary/CTestCostData.txt after
a run of the whole suite: CTest starts the longest tests first when it knows them, and a clean clone (CI) knows
them only from that file. A test the run did not time keeps its old figure. Run it after a full `make test` when
tests were added or their times changed much; only the order of the figures matters.
"""
import os
import re
import sys


def read_costs(path):
    """Each test's time; the parts of a file run as parts (<test>_part<i>) are summed under the file's name,
    which tests/CMakeLists.txt shares out among however many parts the file has then."""
    costs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line == "---":  # the names of the tests that failed last follow
                break
            parts = line.split()
            if len(parts) == 3:
                name = re.sub(r"_part[0-9]+$", "", parts[0])
                costs[name] = costs.get(name, 0.0) + float(parts[2])
    return costs


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = os.path.join(sys.argv[1], "Testing", "Temporary", "CTestCostData.txt")
    if not os.path.exists(data):
        print(f"test-costs: {data} is missing: run the tests there first", file=sys.stderr)
        return 1
    target = os.path.join(root, "tests", "test-costs.txt")
    costs = {}
    header = []
    if os.path.exists(target):
        with open(target, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    header.append(line)
                elif len(line.split()) == 2:
                    name, cost = line.split()
                    costs[name] = float(cost)
    measured = read_costs(data)
    costs.update(measured)
    with open(target, "w", encoding="utf-8") as f:
        f.writelines(header)
        for name, cost in sorted(costs.items(), key=lambda kv: (-kv[1], kv[0])):
            f.write(f"{name} {cost:.1f}\n")
    print(f"test-costs: {len(measured)} tests timed, {len(costs)} in {os.path.relpath(target, root)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

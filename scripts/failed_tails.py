"""Prints the last lines of each failed test's output from ctest's LastTest.log."""
import re
import sys

TAIL = 40


def main(path):
    with open(path, errors="replace") as log:
        text = log.read()
    starts = list(re.finditer(r"^\d+/\d+ Testing: (.+)$", text, re.M))
    for i, start in enumerate(starts):
        chunk = text[start.end():starts[i + 1].start() if i + 1 < len(starts) else len(text)]
        if re.search(r"^Test Passed\.$|^Test Pass Reason:", chunk, re.M):
            continue
        output = re.split(r"^Output:\n-+\n", chunk, maxsplit=1, flags=re.M)[-1]
        lines = output.split("<end of output>", 1)[0].rstrip("\n").splitlines()
        print(f"==== {start.group(1)}: the last {min(TAIL, len(lines))} lines of its output")
        print("\n".join(lines[-TAIL:]))


if __name__ == "__main__":
    main(sys.argv[1])

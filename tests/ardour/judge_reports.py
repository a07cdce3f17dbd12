"""Sorts the sanitizer reports in Ardour's logs by whose they are (run by reopen-check.sh).

    judge_reports.py MODULE LOG...   prints: OURS HOSTS UNJUDGED FIRST_OF_OURS

A report is the plug-in's when a frame of its stack is in MODULE (Tarnhollow.so), except a
ThreadSanitizer data race with an access made from inside a call of the host's (a frame of
Ardour's own libraries in that access's stack): Ardour is not built with ThreadSanitizer, so the
order in which it makes its calls from its threads (its atomics, its lock-free queues) is
invisible, and such a race cannot be judged from the report. Those are counted apart, as
unjudged. Races between the plug-in's own threads, or with the module's exit, and every other
kind of report (a destroyed mutex in use, a deadly signal, memory errors) are judged by their
stacks."""

import re
import sys

START = re.compile(r"(ERROR: AddressSanitizer|WARNING: ThreadSanitizer|ThreadSanitizer:DEADLYSIGNAL"
                   r"|AddressSanitizer:DEADLYSIGNAL|runtime error:)")
ACCESS = re.compile(r"^  (?:Previous )?(?:[Aa]tomic )?(?:[Rr]ead|[Ww]rite)[^\n]* by ")
FRAME_MODULE = re.compile(r"<([^<>]+)>\s*$")
# What every stack passes through besides the plug-in and the host: the C and C++ runtimes, the
# dynamic loader, the sanitizer's runtime.
SYSTEM = re.compile(r"/(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libm\.so|ld-linux[^/]*|libclang_rt\.[^/]*)$")


def blocks(path):
    lines = open(path, errors="replace").read().splitlines()
    i = 0
    while i < len(lines):
        if START.search(lines[i]):
            block = [lines[i]]
            i += 1
            while i < len(lines) and not START.search(lines[i]) and not lines[i].startswith("SUMMARY:"):
                block.append(lines[i])
                i += 1
            yield block
        else:
            i += 1


def access_stacks(block):
    """The frames' modules of each access of a data race."""
    stacks, current = [], None
    for line in block:
        if ACCESS.match(line):
            current = []
            stacks.append(current)
        elif current is not None and line.startswith("    #"):
            found = FRAME_MODULE.search(line)
            if found:
                current.append(found.group(1))
        elif current is not None:
            current = None
    return stacks


def judge(block, module):
    text = "\n".join(block)
    if f"/{module}>" not in text and f"/{module}+" not in text:
        return "host"
    if "data race" in block[0]:
        for modules in access_stacks(block):
            if any(not m.endswith("/" + module) and not SYSTEM.search(m) for m in modules):
                return "unjudged"
    return "ours"


def main():
    module, logs = sys.argv[1], sys.argv[2:]
    counts = {"ours": 0, "host": 0, "unjudged": 0}
    first = ""
    for path in logs:
        for block in blocks(path):
            verdict = judge(block, module)
            counts[verdict] += 1
            if verdict == "ours" and not first:
                first = f"{path}: {block[0].strip()}"
    print(counts["ours"], counts["host"], counts["unjudged"], first)


if __name__ == "__main__":
    main()

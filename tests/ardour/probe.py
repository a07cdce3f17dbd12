# gdb script (gdb -x probe.py): records, without stopping the program, what the host tells the
# plug-in about real time while it runs, and prints it when the program exits:
#   engine freewheel  ARDOUR::AudioEngine::freewheel(bool), the host switching free-wheeling
#   setNonRealtime    the flag the plug-in's processor gets, from the LV2 freeWheeling port or
#                     from the VST3 processMode (the plug-in's own reading of either)
#   setupProcessing   the VST3 ProcessSetup's processMode (0 realtime, 1 prefetch, 2 offline)
#   process           the VST3 ProcessData's processMode, once per processed block
# Consecutive equal values are counted rather than listed.
# Reads the arguments from the x86-64 registers at each function's first instruction: the
# plug-in ships without debugging information, so there is nothing else to read them by.

import gdb

timeline = []


def note(what, value):
    if timeline and timeline[-1][0] == what and timeline[-1][1] == value:
        timeline[-1][2] += 1
    else:
        timeline.append([what, value, 1])


class Probe(gdb.Breakpoint):
    def __init__(self, spec, what, read):
        super().__init__(spec, internal=True)
        self.silent = True
        self.what = what
        self.read = read

    def stop(self):
        note(self.what, self.read())
        return False


def bool_argument():
    return int(gdb.parse_and_eval("$rsi")) & 0xff


def int_behind_argument():
    return int(gdb.parse_and_eval("*(int*)$rsi"))


def report(event):
    hits = {}
    for what, value, count in timeline:
        hits.setdefault(what, {}).setdefault(value, 0)
        hits[what][value] += count
    for what, values in hits.items():
        print("probe: total " + what + " " + ", ".join(f"{v}: {n}" for v, n in sorted(values.items())))
    for what, value, count in timeline:
        print(f"probe: {what}({value}) x{count}")
    if not timeline:
        print("probe: nothing recorded (are the plug-in's symbols stripped?)")


gdb.execute("set breakpoint pending on")
gdb.execute("set pagination off")
gdb.execute("handle SIGPIPE SIG32 SIG33 SIG34 SIG35 nostop noprint pass")
for spec, what, read in (
    ("ARDOUR::AudioEngine::freewheel", "engine freewheel", bool_argument),
    ("juce::AudioProcessor::setNonRealtime", "setNonRealtime", bool_argument),
    ("juce::JuceVST3Component::setupProcessing", "setupProcessing", int_behind_argument),
    ("juce::JuceVST3Component::process", "process", int_behind_argument),
):
    Probe(spec, what, read)
gdb.events.exited.connect(report)

# gdb script (gdb -x probe.py): records, without stopping the program, what the host tells the
# plug-in about real time while it runs, and prints it when the program exits:
#   engine freewheel  ARDOUR::AudioEngine::freewheel(bool), the host switching free-wheeling
#   setNonRealtime    the flag the plug-in's processor gets, from the LV2 freeWheeling port or
#                     from the VST3 processMode (the plug-in's own reading of either)
#   setupProcessing   the VST3 ProcessSetup's processMode (0 realtime, 1 prefetch, 2 offline)
#   prepareToPlay     the processor being prepared (its block size), releaseResources released
#   process           the VST3 ProcessData's processMode, once per processed block
# Each is listed in the order of its calls, consecutive equal values counted ("1 x612").
# Reads the arguments from the x86-64 registers at each function's first instruction: the
# plug-in ships without debugging information, so there is nothing else to read them by.

import gdb

# Rare calls, listed in order with the number of the setNonRealtime call (one a block, and one in
# each VST3 setupProcessing) they came before.
MOMENTS = ("engine freewheel", "prepareToPlay", "releaseResources", "setupProcessing (interface)")

series = {}
probes = []
blocks = 0
moments = []


def note(what, value):
    global blocks
    if what == "setNonRealtime":
        blocks += 1
    if what in MOMENTS:
        moments.append(f"{what}({value}) before call {blocks + 1}")
    runs = series.setdefault(what, [])
    if runs and runs[-1][0] == value:
        runs[-1][1] += 1
    else:
        runs.append([value, 1])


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


def int_argument():
    return int(gdb.parse_and_eval("$rsi")) & 0xffffffff


def no_argument():
    return ""


def report(event):
    print("probe: order: " + "; ".join(moments))
    for probe in probes:
        runs = series.get(probe.what, [])
        where = ", ".join(hex(location.address) for location in probe.locations) or "not found"
        print(f"probe: {probe.what} [{where}]: " + (", ".join(f"{v} x{n}" for v, n in runs) or "never called"))


gdb.execute("set breakpoint pending on")
gdb.execute("set pagination off")
gdb.execute("handle SIGPIPE SIG32 SIG33 SIG34 SIG35 nostop noprint pass")
for spec, what, read in (
    ("ARDOUR::AudioEngine::freewheel", "engine freewheel", bool_argument),
    ("juce::AudioProcessor::setNonRealtime", "setNonRealtime", bool_argument),
    ("TarnhollowAudioProcessor::prepareToPlay", "prepareToPlay", int_argument),
    ("TarnhollowAudioProcessor::releaseResources", "releaseResources", no_argument),
    ("juce::JuceVST3Component::setupProcessing", "setupProcessing", int_behind_argument),
    ("juce::JuceVST3Component::process", "process", int_behind_argument),
    # A host calls these through the IAudioProcessor interface, which lands in the thunks;
    # g++ may give a thunk a copy of the body instead of a jump into it.
    ("'non-virtual thunk to juce::JuceVST3Component::setupProcessing(Steinberg::Vst::ProcessSetup&)'",
     "setupProcessing (interface)", int_behind_argument),
    ("'non-virtual thunk to juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)'",
     "process (interface)", int_behind_argument),
):
    probes.append(Probe(spec, what, read))
gdb.events.exited.connect(report)

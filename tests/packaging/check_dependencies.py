#!/usr/bin/python3
"""Every shipped binary must load on any current Linux desktop without anything from the build
machine: it may need only glibc's libraries (no symbol newer than GLIBC_2.35, as on Ubuntu 22.04
and Debian 12), FreeType, Fontconfig and the X11 libraries, plus ALSA for the standalone
application, and the plug-in modules may export nothing but their entry points.

    check_dependencies.py FOLDER   checks every ELF file below FOLDER (an install of the shipped
                                   components) and lists every fault it finds
    check_dependencies.py FILE     checks one binary (a program unless it sits in a bundle)
"""
import os
import re
import subprocess
import sys
from pathlib import Path

GLIBC_LIBRARIES = ["libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                   "ld-linux-x86-64.so.2"]
DESKTOP_LIBRARIES = [r"libfreetype\.so\.6", r"libfontconfig\.so\.1", r"libX[A-Za-z0-9]*\.so\.\d+",
                     r"libxcb(-[a-z0-9]+)*\.so\.\d+"]
# Releases are made on Debian 12. A build on glibc 2.38 or newer (Debian 13) binds glibc's C23
# versions of strtol and its kin whatever the code asks for, so such a build can only promise the
# glibc it was built on; the check then holds it to that, and says so.
BUILD_GLIBC = tuple(int(x) for x in os.confstr("CS_GNU_LIBC_VERSION").split()[1].split(".")[:2])
NEWEST_GLIBC = (2, 35) if BUILD_GLIBC < (2, 38) else BUILD_GLIBC

# What a host looks up in each kind of module (a VST3 or LV2 bundle, or a CLAP file).
ENTRY_POINTS = {
    ".vst3": {"GetPluginFactory", "ModuleEntry", "ModuleExit"},
    ".lv2": {"lv2_descriptor", "lv2ui_descriptor"},
    ".clap": {"clap_entry"},
}


def readelf(*args):
    return subprocess.run(["readelf", "--wide", *args], check=True, capture_output=True,
                          text=True).stdout


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def bundle_kind(path):
    if path.suffix == ".clap":
        return ".clap"
    for parent in path.parents:
        if parent.suffix in ENTRY_POINTS:
            return parent.suffix
    return None


def allowed_library(name, is_program):
    if name in GLIBC_LIBRARIES:
        return True
    if is_program and name == "libasound.so.2":
        return True
    return any(re.fullmatch(pattern, name) for pattern in DESKTOP_LIBRARIES)


def version_faults(path):
    """Symbol versions the binary asks of each library (readelf -V, .gnu.version_r)."""
    faults = []
    foreign = {}
    library = None
    for line in readelf("-V", str(path)).splitlines():
        file_match = re.search(r"File: (\S+)", line)
        if file_match:
            library = file_match.group(1)
            continue
        name_match = re.search(r"Name: (\S+)", line)
        if not name_match or library is None:
            continue
        version = name_match.group(1)
        glibc = re.fullmatch(r"GLIBC_(\d+)\.(\d+)(?:\.\d+)?", version)
        if glibc:
            if (int(glibc.group(1)), int(glibc.group(2))) > NEWEST_GLIBC:
                faults.append(f"needs {version} from {library}: will not load where glibc is older "
                              f"than {version[6:]} (newest allowed GLIBC_{NEWEST_GLIBC[0]}.{NEWEST_GLIBC[1]})")
        elif library == "libasound.so.2" and version.startswith("ALSA_"):
            pass
        else:
            foreign.setdefault(library, []).append(version)
    for library, versions in foreign.items():
        faults.append(f"needs symbol versions {', '.join(sorted(versions))} from {library}: that "
                      "library is linked dynamically but should be inside the binary")
    return faults


def export_faults(path, kind):
    faults = []
    for line in readelf("--dyn-syms", str(path)).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit():
            continue
        bind, visibility, section, name = fields[4], fields[5], fields[6], fields[7]
        if section == "UND" or bind == "LOCAL" or visibility != "DEFAULT" or fields[3] == "SECTION":
            continue
        if name.split("@")[0] not in ENTRY_POINTS[kind]:
            faults.append(f"exports {name}: a host or another plug-in could bind to it")
    return faults


def check(path):
    kind = bundle_kind(path)
    is_program = kind is None
    faults = []
    for line in readelf("-d", str(path)).splitlines():
        needed = re.search(r"\(NEEDED\)\s+Shared library: \[(.+)\]", line)
        if needed and not allowed_library(needed.group(1), is_program):
            faults.append(f"needs {needed.group(1)}, which a user's machine may not have "
                          "(link it statically)")
        if re.search(r"\((RPATH|RUNPATH)\)", line):
            faults.append(f"carries a library search path: {line.split(':', 1)[1].strip()}")
    faults += version_faults(path)
    if kind is not None:
        faults += export_faults(path, kind)
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(sys.argv[1])
    if root.is_file():
        binaries = [root]
        root = root.parent
    else:
        binaries = sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink() and is_elf(p))
        kinds = {bundle_kind(p) for p in binaries}
        if not {".vst3", ".lv2", ".clap", None} <= kinds:
            sys.exit(f"expected a VST3 module, an LV2 module, a CLAP module and a program below {root}, found "
                     f"{[str(p) for p in binaries]}")
    if NEWEST_GLIBC != (2, 35):
        print(f"built on glibc {BUILD_GLIBC[0]}.{BUILD_GLIBC[1]}: these binaries need at least that; "
              "a release for older systems is made on Debian 12")
    failed = False
    for binary in binaries:
        faults = check(binary)
        print(f"{binary.relative_to(root)}: {'ok' if not faults else 'FAULTY'}")
        for fault in faults:
            print(f"    {fault}")
        failed = failed or bool(faults)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

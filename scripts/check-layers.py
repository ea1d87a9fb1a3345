#!/usr/bin/env python3
"""Fails when a file includes one of the project's own headers from a higher layer.

Layers, lowest first; a file may include from its own layer and the ones before it.
The GUI folders look/, pads/ and editor/ are ordered too, so the widgets never
reach up into the pages that hold them. Prints one line per violation (file,
line, include) and exits 1 if there is any.
"""
import os
import re
import sys

LAYERS = ["engine", "state", "plugin", "look", "pads", "editor", "tools", "tests"]

# The one place the shell meets the GUI: a plug-in's createEditor() must name
# the editor class, and JUCE gives the processor no other way to make it.
ALLOWED = {("plugin/PluginEntry.cpp", "editor/BatterixAudioProcessorEditor.h")}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".mm")


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def resolve(root, including_file, target):
    """Finds the project file an include names: beside the includer, then from the root."""
    candidates = [os.path.join(os.path.dirname(including_file), target), target]
    for candidate in candidates:
        normal = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, normal)):
            return normal.replace(os.sep, "/")
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    violations = []
    for top in LAYERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                own = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, path, match.group(1))
                        if target is None:
                            continue
                        theirs = layer_of(target)
                        if theirs is not None and theirs > own and (path, target) not in ALLOWED:
                            violations.append(f"{path}:{number}: layer violation: {LAYERS[own]}/ includes "
                                              f"\"{match.group(1)}\" from the higher layer {LAYERS[theirs]}/")
    for violation in violations:
        print(violation)
    if violations:
        print(f"{len(violations)} include(s) reach up a layer; order is {' -> '.join(LAYERS)}", file=sys.stderr)
        return 1
    print("layers: every include points to its own layer or a lower one")
    return 0


if __name__ == "__main__":
    sys.exit(main())

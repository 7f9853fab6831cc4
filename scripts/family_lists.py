"""The module families' lists and the module table, read from the sources without building anything.

A family's list is a header modules/<family>/<Name>Family.h of Member<Class, "@Id"> lines;
the bridged library effects are the Bridged<...> and BridgeOnly<...> lines of
dsplib/effects/registry/LibraryEffectList.h, whose rows are "@Q7" + class name. The
module table (engine/modules/registry/ModuleTable.cpp) holds a row(...) or q7(...) entry
per module type; a row makes modules when and only when some list names it.
"""

import glob
import os
import re

MODULE_TABLE = "engine/modules/registry/ModuleTable.cpp"
FAMILY_LISTS = "modules/*/*Family.h"
LIBRARY_EFFECTS = "dsplib/effects/registry/LibraryEffectList.h"

MEMBER = re.compile(r'^\s*Member<\s*([A-Za-z0-9_:]+)\s*,\s*"([^"]+)"\s*>', re.M)
LIBRARY_EFFECT = re.compile(r'^\s*(Bridged|BridgeOnly|PatchOnly)<\s*([A-Za-z0-9_:]+)\s*,\s*"([^"]+)"', re.M)
TABLE_ENTRY = re.compile(r'^\s*(row|q7)\(\s*(?:[A-Za-z:]+\s*,\s*)?"([^"]+)"', re.M)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as source:
        return source.read()


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def family_members(root):
    """(identifier, class, list file, line) of every line of every list, bridged effects included."""
    members = []
    for path in sorted(glob.glob(os.path.join(root, FAMILY_LISTS))):
        relative = os.path.relpath(path, root)
        text = read(root, relative)
        for found in MEMBER.finditer(text):
            members.append((found.group(2), found.group(1), relative, line_of(text, found.start())))
    if os.path.exists(os.path.join(root, LIBRARY_EFFECTS)):
        text = read(root, LIBRARY_EFFECTS)
        for found in LIBRARY_EFFECT.finditer(text):
            if found.group(1) != "PatchOnly":
                members.append(("@Q7" + found.group(3), found.group(2), LIBRARY_EFFECTS, line_of(text, found.start())))
    return members


def table_ids(root):
    """The identifiers of the module table's rows, in table order."""
    text = read(root, MODULE_TABLE)
    body = text[text.find("buildTable()"):]
    return [("@Q7" + name if kind == "q7" else name) for kind, name in TABLE_ENTRY.findall(body)]


def built_modules(root):
    """The identifiers of the rows some family lists, in table order."""
    listed = {ident for ident, _, _, _ in family_members(root)}
    return [ident for ident in table_ids(root) if ident in listed]

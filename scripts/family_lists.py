"""The module families' lists and the module table, read from the sources without building anything.

A family's list is a header modules/<family>/<Name>Family.h of Member<Class> lines; the
class declares its identifier where it derives from its row, a base whose first argument
is the class itself and which carries the identifier (ModuleKit<Class, ZntEffect, "@Id">,
ModuleRow<...>, NoteCutoffFilter<Class, "@Id">) in a header of modules/. The bridged
library effects are the Bridged<...> and BridgeOnly<...> lines of
dsplib/effects/registry/LibraryEffectList.h, whose rows are "@Q7" + class name. The
module table (engine/modules/registry/ModuleTable.cpp) holds a row(...) or q7(...) entry,
weighs(...) around it or not, per module type; a row makes modules when and only when some
list names it.
"""

import glob
import os
import re

MODULE_TABLE = "engine/modules/registry/ModuleTable.cpp"
FAMILY_LISTS = "modules/*/*Family.h"
LIBRARY_EFFECTS = "dsplib/effects/registry/LibraryEffectList.h"

MODULE_HEADERS = "modules/**/*.h"

MEMBER = re.compile(r'^\s*Member<\s*([A-Za-z0-9_:]+)\s*>', re.M)
# class Name : public Row<Name, ..., "@Id">: the base's first argument is the class itself.
DECLARED_ID = re.compile(r'\bclass\s+([A-Za-z0-9_]+)\s*(?:final\s*)?:\s*public\s+[A-Za-z0-9_:]+<\s*\1\s*,[^{;"]*"([^"]+)"')
LIBRARY_EFFECT = re.compile(r'^\s*(Bridged|BridgeOnly|PatchOnly)<\s*([A-Za-z0-9_:]+)\s*,\s*"([^"]+)"', re.M)
TABLE_ENTRY = re.compile(r'^\s*(?:weighs\(\s*)?(row|q7)\(\s*(?:[A-Za-z:]+\s*,\s*)?"([^"]+)"', re.M)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as source:
        return source.read()


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def declared_ids(root):
    """Class name (without its namespaces) -> the identifiers the module headers declare for it."""
    ids = {}
    for path in sorted(glob.glob(os.path.join(root, MODULE_HEADERS), recursive=True)):
        for found in DECLARED_ID.finditer(read(root, os.path.relpath(path, root))):
            ids.setdefault(found.group(1), []).append(found.group(2))
    return ids


def family_members(root, unidentified=None):
    """(identifier, class, list file, line) of every line of every list, bridged effects included.

    A listed class that declares no identifier, or more than one, is left out; with
    unidentified (a list), (class, list file, line, what) of each is appended to it."""
    members = []
    ids = declared_ids(root)
    for path in sorted(glob.glob(os.path.join(root, FAMILY_LISTS))):
        relative = os.path.relpath(path, root)
        text = read(root, relative)
        for found in MEMBER.finditer(text):
            cls, line = found.group(1), line_of(text, found.start())
            declared = ids.get(cls.split("::")[-1], [])
            if len(declared) == 1:
                members.append((declared[0], cls, relative, line))
            elif unidentified is not None:
                what = "declares no identifier" if not declared else "is declared with " + ", ".join(declared)
                unidentified.append((cls, relative, line, what))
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

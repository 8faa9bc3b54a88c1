#!/usr/bin/env python3
"""Checks that the includes of libs/ and apps/sstv/ follow the layer order the README draws.

Every #include of one of our own files is an edge from the including folder to the included one.
At each folder level where LAYERS holds a table, a folder may include only the folders its entry
reaches (directly or through the entries it names). At every level, the folders under one parent
must not include each other in a cycle. A testing/ folder that the table does not place serves
its parent's whole subtree: it may include any of it, and any test in it may include it. Code
outside tests and testing/ folders never includes a testing/ header or gtest.

Usage: check_layers.py SOURCE_DIR. Prints every fault and exits 1 if there is one.
"""

import os
import re
import sys

# The libraries and the application are siblings at the top. "." is a folder's own files.
LAYERS = {
    "": {
        "apps/sstv": ("sstv_rx", "sstv_template", "shell", "toml_edit"),
        "sstv_rx": ("sstv", "audio"),
        "sstv_template": ("sstv",),
        "sstv": ("dsp", "sstv_fskid"),
        "dsp": ("base",),
        "sstv_fskid": ("base",),
        "audio": ("base",),
        "shell": ("base",),
        "toml_edit": ("base",),
        "base": (),
    },
    "apps/sstv": {
        ".": ("program",),
        "program": ("ui",),
        "ui": ("app",),
        "app": ("view_model",),
        "view_model": ("sound",),
        "sound": ("worker",),
        "worker": ("storage",),
        "storage": ("process",),
        "process": ("values",),
        "values": ("testing",),
        "testing": (),
    },
    "apps/sstv/ui": {
        "view": ("side", "dialogs", "picture", "status"),
        "side": (".",),
        "dialogs": (".",),
        "picture": (".",),
        "status": (".",),
        ".": ("widgets",),
        "widgets": ("window",),
        "window": (),
    },
}

ROOTS = ("libs", "apps/sstv")
SOURCE_ENDINGS = (".cpp", ".hpp", ".c", ".h", ".hpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def reach(table, folder):
    """The folders `folder` may include under one table: its entries, followed to the end."""
    seen = set()
    stack = list(table[folder])
    while stack:
        name = stack.pop()
        if name not in seen:
            seen.add(name)
            stack.extend(table[name])
    return seen


def node_path(relative):
    """The folder path of a file as the layers see it: libs/NAME/x -> NAME/x, apps/sstv/x kept."""
    parts = relative.split("/")[:-1]
    if parts[0] == "libs":
        return parts[1:]
    return ["apps/sstv"] + parts[2:]


def serves_subtree(level, child):
    """A testing/ folder the table does not place serves its parent's whole subtree both ways."""
    return child == "testing" and "testing" not in LAYERS.get(level, {})


def is_test_code(relative):
    return relative.endswith("_test.cpp") or "/testing/" in relative


class Tree:
    def __init__(self, source_dir):
        self.source_dir = source_dir
        self.files = []
        for root in ROOTS:
            for folder, _, names in os.walk(os.path.join(source_dir, root)):
                for name in names:
                    if name.endswith(SOURCE_ENDINGS):
                        full = os.path.join(folder, name)
                        self.files.append(os.path.relpath(full, source_dir))
        self.files.sort()
        self.known = set(self.files)

    def resolve(self, name):
        """Our file an include names, rooted at libs/ or apps/sstv/; base/version.hpp is generated."""
        for root in ROOTS:
            candidate = f"{root}/{name}"
            if candidate in self.known or f"{candidate}.in" in self.known:
                return candidate
        return None

    def includes(self, relative):
        with open(os.path.join(self.source_dir, relative), encoding="utf-8", errors="replace") as file:
            text = file.read()
        for bracket, name in INCLUDE.findall(text):
            yield bracket, name


def level_step(from_path, to_path):
    """The level where two folder paths part, and the child of it each lies in ("." for its own files)."""
    common = 0
    while common < min(len(from_path), len(to_path)) and from_path[common] == to_path[common]:
        common += 1
    level = "/".join(from_path[:common])
    from_child = from_path[common] if common < len(from_path) else "."
    to_child = to_path[common] if common < len(to_path) else "."
    return level, from_child, to_child


def cycles(edges):
    """The strongly connected parts of more than one folder of a graph {folder: {folder: example}}."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in edges.get(node, {}):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def order_fault(relative, name, level, from_child, to_child):
    """Why an include between two folders under `level` runs against its table, if it does."""
    table = LAYERS.get(level)
    if table is None:
        return None
    unknown = [child for child in (from_child, to_child) if child not in table]
    if unknown:
        return f"{relative}: folder {', '.join(unknown)} of {level or 'the top'} is not in the layer table"
    if to_child not in reach(table, from_child):
        return f"{relative}: includes {name}, but {from_child} does not build on {to_child}"
    return None


def cycle_faults(level_edges):
    # Where a table orders the folders, a cycle already shows as an include against the order.
    faults = []
    for level in sorted(set(level_edges) - set(LAYERS)):
        edges = level_edges[level]
        for part in cycles(edges):
            examples = "; ".join(edges[a][b] for a in part for b in part if b in edges.get(a, {}))
            faults.append(f"folder cycle in {level or 'the top'}: {' <-> '.join(part)} ({examples})")
    return faults


def check(source_dir):
    tree = Tree(source_dir)
    faults = []
    level_edges = {}  # level: {folder: {included folder: the first include that shows it}}
    for relative in tree.files:
        test_code = is_test_code(relative)
        for bracket, name in tree.includes(relative):
            if not test_code and name.split("/")[0] in ("gtest", "gmock"):
                faults.append(f"{relative}: includes {name}, which only tests may")
                continue
            target = tree.resolve(name)
            if target is None:
                if bracket == '"':
                    roots = " or ".join(ROOTS)
                    faults.append(f'{relative}: includes "{name}", which is none of ours under {roots}')
                continue
            if not test_code and is_test_code(target):
                faults.append(f"{relative}: includes {name}, which only tests may")
            level, from_child, to_child = level_step(node_path(relative), node_path(target))
            if from_child == to_child or serves_subtree(level, from_child) or serves_subtree(level, to_child):
                continue
            folders = level_edges.setdefault(level, {}).setdefault(from_child, {})
            folders.setdefault(to_child, f"{relative} -> {name}")
            fault = order_fault(relative, name, level, from_child, to_child)
            if fault:
                faults.append(fault)
    return faults + cycle_faults(level_edges)


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SOURCE_DIR", file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

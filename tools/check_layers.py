#!/usr/bin/env python3
"""Checks that the system's folders depend on each other downward only.

The floors, bottom up: platform < foundation < media < engine < app < ui, services <
program (ui and services share a floor and must not use each other). The check reads
every source file of these folders and every CMakeLists.txt in them, and fails when

  * a quoted #include resolves to a file of a higher floor or of another folder on the
    same floor, or cannot be told apart between several folders;
  * a folder's CMakeLists.txt names files of another folder (the resource and model
    folders are data and may be embedded; cmake/ holds the build's own functions);
  * a library links a library of a higher floor or of another folder on the same floor;
  * a folder below the user interface (foundation, media, engine, app) includes the
    window toolkit's headers (but for its stand-alone string type) or links one of its
    libraries;
  * the folder graph of includes has a cycle.

Usage: check_layers.py [ROOT]          check the tree at ROOT (default: this checkout)
       check_layers.py --self-test     build small faulty trees and check that each
                                       fault is found
Exit code 0 when the tree is clean, 1 when something is reported.
"""
import os
import re
import sys
import tempfile

FLOORS = {"platform": 0, "foundation": 1, "media": 2, "engine": 3, "app": 4, "ui": 5, "services": 5,
          "program": 6}
# The window toolkit, which only the user interface and what stands on it may use.
TOOLKIT = "platform/soui"
BELOW_UI = {"foundation", "media", "engine", "app"}
# Toolkit headers that stand alone (header-only value types, no toolkit library behind
# them), which the text utilities below the user interface may convert to and from.
TOOLKIT_STANDALONE = {"platform/soui/core/SString.h"}
DATA_FOLDERS = {"resources", "models"}
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
ADD_LIBRARY = re.compile(r"add_library\(\s*([\w.-]+)")
LINK = re.compile(r"target_link_libraries\(\s*([\w.-]+)([^)]*)\)", re.S)
SOURCE_DIR_PATH = re.compile(r"\$\{CMAKE_(?:SOURCE_DIR|CURRENT_SOURCE_DIR)\}((?:/[\w.*+-]+)+)")


def folder_of(rel):
    """The checked folder a path (relative to the root) belongs to, or None."""
    top = rel.split("/", 1)[0]
    return top if top in FLOORS else None


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def collect_sources(root):
    sources = []
    for top in FLOORS:
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    sources.append(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"))
    return sources


def resolve(rel, target, by_suffix, all_files):
    """The files an include may name: the including file's own folder first, as the
    compiler looks there first, else every file whose path ends with the name."""
    local = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
    if local in all_files:
        return [local]
    return by_suffix.get(target, [])


def include_problems(root, sources):
    all_files = set(sources)
    by_suffix = {}
    for path in sources:
        parts = path.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)
    problems, edges = [], {}
    for rel in sources:
        here = folder_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for target in INCLUDE.findall(text):
            found = resolve(rel, target, by_suffix, all_files)
            folders = sorted({folder_of(p) for p in found})
            if len(folders) > 1:
                problems.append(f'{rel}: "{target}" names files in several folders: {", ".join(found)}')
                continue
            if not found:
                continue  # a header of a real dependency or one the build generates
            there = folders[0]
            if here in BELOW_UI and found[0].startswith(TOOLKIT + "/") and found[0] not in TOOLKIT_STANDALONE:
                problems.append(f'{rel}: "{target}" is the window toolkit\'s, which {here}/ must not use')
            if there == here:
                continue
            edges.setdefault((here, there), []).append(f"{rel} -> {found[0]}")
            if FLOORS[there] > FLOORS[here]:
                problems.append(f'{rel}: "{target}" climbs from {here}/ up to {there}/')
            elif FLOORS[there] == FLOORS[here]:
                problems.append(f'{rel}: "{target}" goes sideways from {here}/ to {there}/')
    return problems, edges


def find_cycle(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if not state.get(nxt):
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if not state.get(node):
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def cmake_files(root):
    for top in FLOORS:
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(dirs)
            if "CMakeLists.txt" in files:
                yield os.path.relpath(os.path.join(base, "CMakeLists.txt"), root).replace(os.sep, "/")


def cmake_problems(root):
    problems, libraries, links = [], {}, {}
    for rel in cmake_files(root):
        here_dir = os.path.dirname(rel)
        here = folder_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for lib in ADD_LIBRARY.findall(text):
            libraries[lib] = here_dir
        for lib, rest in LINK.findall(text):
            links.setdefault(lib, set()).update(re.findall(r"\bbv_[\w-]+|\bsoui-[\w-]+", rest))
        for match in SOURCE_DIR_PATH.finditer(text):
            tail = match.group(1)
            base = root if "CMAKE_SOURCE_DIR" in match.group(0) else os.path.join(root, here_dir)
            named = os.path.relpath(os.path.normpath(base + tail), root).replace(os.sep, "/")
            top = named.split("/", 1)[0]
            if top in DATA_FOLDERS or top == "cmake":
                continue
            if top != here:
                problems.append(f"{rel}: names {named}, outside its own folder")
    for lib, targets in sorted(links.items()):
        if lib not in libraries:
            continue
        here = folder_of(libraries[lib])
        for target in sorted(targets):
            if target not in libraries:
                continue
            there_dir = libraries[target]
            there = folder_of(there_dir)
            if here in BELOW_UI and there_dir.startswith(TOOLKIT):
                problems.append(f"{lib} ({here}/) links the window toolkit's {target}")
            if there == here:
                continue
            if FLOORS[there] > FLOORS[here]:
                problems.append(f"{lib} ({here}/) links {target} of {there}/, a higher floor")
            elif FLOORS[there] == FLOORS[here]:
                problems.append(f"{lib} ({here}/) links {target} of {there}/, beside it")
    return problems


def check(root):
    sources = collect_sources(root)
    problems, edges = include_problems(root, sources)
    cycle = find_cycle(edges)
    if cycle:
        problems.append("the folders include each other in a circle: " + " -> ".join(cycle))
    problems += cmake_problems(root)
    return problems, edges


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def self_test():
    """Each case is a clean tree plus one fault; the fault must be reported, and the
    clean tree must pass."""
    clean = {
        "platform/soui/core/SWnd.h": "#pragma once\n",
        "foundation/Util.h": '#pragma once\n#include "win32/Types.h"\n#include "core/SString.h"\n',
        "platform/soui/core/SString.h": "#pragma once\n",
        "platform/win32/include/win32/Types.h": "#pragma once\n",
        "app/jobs/Job.h": '#pragma once\n#include "Util.h"\n// #include "MainWindow.h" in a comment\n',
        "ui/Dlg.h": '#pragma once\n#include "core/SWnd.h"\n#include "jobs/Job.h"\n',
        "services/Log.h": '#pragma once\n#include "jobs/Job.h"\n',
        "program/MainWindow.h": '#pragma once\n#include "Dlg.h"\n#include "Log.h"\n',
        "foundation/CMakeLists.txt": "add_library(bv_foundation STATIC Util.cpp)\n"
                                     "target_link_libraries(bv_foundation PUBLIC bv_win32)\n",
        "platform/win32/CMakeLists.txt": "add_library(bv_win32 STATIC x.cpp)\n",
        "platform/soui/CMakeLists.txt": "add_library(bv_soui STATIC x.cpp)\n",
        "ui/CMakeLists.txt": "add_library(bv_ui STATIC Dlg.cpp)\ntarget_link_libraries(bv_ui PUBLIC bv_soui)\n",
        "program/CMakeLists.txt": "file(GLOB s ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
                                  "add_library(bv_program STATIC ${s})\n"
                                  "bv_embed_resources(brevindo ${CMAKE_SOURCE_DIR}/resources NAME r)\n",
    }
    faults = {
        "an upward include": ({"app/jobs/Job.cpp": '#include "MainWindow.h"\n'}, "climbs from app/ up to program/"),
        "a sideways include": ({"services/Log.cpp": '#include "Dlg.h"\n'}, "sideways from services/ to ui/"),
        "a circle": ({"foundation/Util.cpp": '#include "jobs/Job.h"\n'}, "in a circle"),
        "an ambiguous name": ({"services/Util.h": "#pragma once\n", "program/Main.cpp": '#include "Util.h"\n'},
                              "several folders"),
        "the toolkit below the UI": ({"app/jobs/Paint.cpp": '#include "core/SWnd.h"\n'}, "window toolkit"),
        "another folder's sources": ({"program/CMakeLists.txt": "add_library(bv_program STATIC "
                                      "${CMAKE_SOURCE_DIR}/ui/main/MainWindow.cpp)\n"}, "outside its own folder"),
        "a link upward": ({"ui/CMakeLists.txt": "add_library(bv_ui STATIC Dlg.cpp)\n"
                           "target_link_libraries(bv_ui PUBLIC bv_program)\n"}, "a higher floor"),
        "the toolkit linked below the UI": ({"foundation/CMakeLists.txt": "add_library(bv_foundation STATIC Util.cpp)\n"
                                             "target_link_libraries(bv_foundation PUBLIC bv_win32 bv_soui)\n"},
                                            "links the window toolkit's bv_soui"),
    }
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "clean")
        for rel, text in clean.items():
            write(base, rel, text)
        problems, _ = check(base)
        if problems:
            print("self-test: the clean tree was reported:\n  " + "\n  ".join(problems))
            failures += 1
        for i, (name, (files, expected)) in enumerate(faults.items()):
            tree = os.path.join(tmp, f"case{i}")
            for rel, text in {**clean, **files}.items():
                write(tree, rel, text)
            problems, _ = check(tree)
            if not any(expected in p for p in problems):
                print(f"self-test: {name} was not found (expected '{expected}'); reported: {problems}")
                failures += 1
    print("self-test: " + ("passed" if not failures else f"{failures} case(s) failed"))
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems, edges = check(root)
    for (a, b), lines in sorted(edges.items()):
        print(f"{a}/ -> {b}/: {len(lines)} include line(s)")
    for p in problems:
        print("VIOLATION " + p)
    print(f"{len(problems)} violation(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

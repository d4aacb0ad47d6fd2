#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the code blocks of a Markdown file, so that its examples cannot rot.

Usage: test-readme.py --source SRC --build BUILD [FILE.md ...]  (default: SRC/README.md)

Every fenced block whose info string names a language this script runs is
run; blocks of any other language (cmake, text, ...) and indented blocks are
left alone.  A block that must not run is marked on a line of its own before
it (blank lines may come between), with the reason:

    <!-- readme-test: skip (Windows only) -->

  c, cpp (c++)         compiled with -I SRC/include, linked with -lostrevan from
                       BUILD (rpath BUILD) and run; the block is a whole program
  sh, shell, bash      run by bash -euo pipefail
  python, py           run by python3; a block with >>> prompts runs as a doctest

Every block runs in a scratch tree that holds SRC's files (through symbolic
links) with BUILD as its build/ directory, and with HOME set to a scratch
directory, so that an install "into $HOME/.local" stays in the sandbox.
The blocks of one file run in order and share the tree and HOME; the
Python ones find bindings/python on PYTHONPATH and the library in
OSTREVAN_LIBRARY.  Exits non-zero if any block fails, after running them all.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

LANGUAGES = {"c": "c", "cpp": "cpp", "c++": "cpp", "sh": "sh", "shell": "sh", "bash": "sh",
             "python": "python", "py": "python"}
SKIP = re.compile(r"^\s*<!--\s*readme-test:\s*skip\b.*-->\s*$")
FENCE = re.compile(r"^(\s*)(```+|~~~+)\s*([^\s`]*)")


def blocks(path):
    """(line number, language or None, skipped, text) of each fenced block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, skip, i = [], False, 0
    while i < len(lines):
        line = lines[i]
        if SKIP.match(line):
            skip = True
        elif (m := FENCE.match(line)):
            indent, fence, info = m.group(1), m.group(2), m.group(3).lower()
            body, start = [], i + 1
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(fence):
                body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
                i += 1
            found.append((start, LANGUAGES.get(info), skip, "\n".join(body) + "\n"))
            skip = False
        elif line.strip():
            skip = False  # a marker belongs to the block right after it
        i += 1
    return found


def run(command, cwd, env, stdin=None):
    result = subprocess.run(command, cwd=cwd, env=env, input=stdin, capture_output=True, text=True, timeout=600)
    return result.returncode, result.stdout + result.stderr


def run_block(language, text, number, args, tree, env, scratch):
    if language in ("c", "cpp"):
        source = os.path.join(scratch, f"block{number}.{language}")
        program = os.path.join(scratch, f"block{number}")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        compiler = os.environ.get("CC", "cc") if language == "c" else os.environ.get("CXX", "c++")
        standard = "-std=c11" if language == "c" else "-std=c++17"
        code, output = run([compiler, standard, "-Wall", "-I", os.path.join(args.source, "include"), source,
                            "-L", args.build, "-lostrevan", "-Wl,-rpath," + args.build, "-o", program], tree, env)
        if code != 0:
            return code, output
        return run([program], tree, env)
    if language == "sh":
        return run(["bash", "-euo", "pipefail", "-c", text], tree, env)
    if ">>>" in text:
        script = ("import doctest, sys\n"
                  "parser = doctest.DocTestParser()\n"
                  "test = parser.get_doctest(sys.stdin.read(), {}, 'README', 'README', 0)\n"
                  "runner = doctest.DocTestRunner()\n"
                  "runner.run(test)\n"
                  "sys.exit(1 if runner.failures else 0)\n")
        return run([sys.executable, "-c", script], tree, env, stdin=text)
    return run([sys.executable, "-"], tree, env, stdin=text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    args.source, args.build = os.path.abspath(args.source), os.path.abspath(args.build)
    files = args.files or [os.path.join(args.source, "README.md")]
    failures = 0
    for path in files:
        scratch = tempfile.mkdtemp(prefix="readme-test-")
        try:
            tree = os.path.join(scratch, "tree")
            home = os.path.join(scratch, "home")
            os.makedirs(tree)
            os.makedirs(home)
            for entry in os.listdir(args.source):
                if entry not in ("build", ".git"):
                    os.symlink(os.path.join(args.source, entry), os.path.join(tree, entry))
            os.symlink(args.build, os.path.join(tree, "build"))
            env = dict(os.environ, HOME=home, PYTHONDONTWRITEBYTECODE="1",
                       PYTHONPATH=os.path.join(args.source, "bindings", "python"),
                       OSTREVAN_LIBRARY=os.path.join(args.build, "libostrevan.so"))
            env.pop("PKG_CONFIG_PATH", None)
            for number, (line, language, skipped, text) in enumerate(blocks(path)):
                where = f"{os.path.basename(path)}:{line}"
                if language is None:
                    continue
                if skipped:
                    print(f"skip {where} ({language})")
                    continue
                code, output = run_block(language, text, number, args, tree, env, scratch)
                if code == 0:
                    print(f"ok   {where} ({language})")
                else:
                    failures += 1
                    print(f"FAIL {where} ({language}), exit {code}:\n{text}--- output:\n{output}")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

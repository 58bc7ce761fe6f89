#!/usr/bin/env python3
"""The examples of the documents under docs/, run as the reader would run
them, so that a document cannot drift from the tools.

The marking (docs/reference.md, "Examples in the documents"):

- a fenced block whose info string is "sh run" (optionally "status=N") is
  run with bash -euo pipefail; it must end with status 0 (or N);
- a fenced block with "file=PATH" in its info string is written to PATH
  before the next block runs;
- a "text output" block right after a run block holds what that block
  prints (standard output and error together); a line "..." stands for
  any number of lines;
- every other block is an illustration and is not run.

Each document runs in order in a scratch directory of its own, which holds
build/ (kitpack and start, first on PATH) and demo/ (the repository's demo
sources), as the repository's root does after ./x build.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KIT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
KITPACK = os.environ.get("KIT_KITPACK_BINARY", "")
START = os.environ.get("KIT_START_BINARY", "")
DOCS = os.path.join(SOURCE, "docs")

FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})(.*)$")


class Block:
    def __init__(self, info, text, line):
        self.info = info.split()
        self.text = text
        self.line = line

    def word(self, name):
        for w in self.info:
            if w.startswith(name + "="):
                return w[len(name) + 1:]
        return None

    @property
    def runs(self):
        return self.info[:2] == ["sh", "run"]

    @property
    def output(self):
        return self.info[:2] == ["text", "output"]


def closes(line, fence):
    s = line.strip()
    return len(s) >= len(fence) and set(s) == {fence[0]}


def blocks_of(path):
    """The fenced blocks of a Markdown file, in order."""
    blocks = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = m.group(1), m.group(2), m.group(3).strip()
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not closes(lines[i], fence):
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
            i += 1
        blocks.append(Block(info, "\n".join(body) + "\n", start))
        i += 1
    return blocks


def matches(expected, actual):
    """expected's lines against actual's; a line "..." takes any number of lines."""
    exp = expected.rstrip("\n").split("\n")
    act = actual.rstrip("\n").split("\n") if actual.strip("\n") else []

    def at(e, a):
        if e == len(exp):
            return a == len(act)
        if exp[e] == "...":
            return any(at(e + 1, k) for k in range(a, len(act) + 1))
        return a < len(act) and exp[e] == act[a] and at(e + 1, a + 1)

    return at(0, 0)


class DocumentExamples(unittest.TestCase):
    def scratch(self):
        root = tempfile.mkdtemp(prefix="kit-docs-")
        self.addCleanup(shutil.rmtree, root, True)
        os.mkdir(os.path.join(root, "build"))
        os.symlink(KITPACK, os.path.join(root, "build", "kitpack"))
        os.symlink(START, os.path.join(root, "build", "start"))
        os.symlink(os.path.join(os.path.abspath(SOURCE), "demo"), os.path.join(root, "demo"))
        return root

    def run_document(self, name):
        path = os.path.join(DOCS, name)
        root = self.scratch()
        env = dict(os.environ)
        env["PATH"] = os.path.join(root, "build") + os.pathsep + env.get("PATH", "")
        env.pop("SOURCE_DATE_EPOCH", None)
        blocks = blocks_of(path)
        ran = 0
        for n, block in enumerate(blocks):
            where = "%s:%d" % (name, block.line)
            target = block.word("file")
            if target:
                full = os.path.join(root, target)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(block.text)
                continue
            if not block.runs:
                continue
            ran += 1
            r = subprocess.run(["bash", "-euo", "pipefail", "-c", block.text], cwd=root, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            out = r.stdout.decode("utf-8", "replace")
            wanted = int(block.word("status") or 0)
            self.assertEqual(r.returncode, wanted, "%s: the block ended with status %d:\n%s%s"
                             % (where, r.returncode, block.text, out))
            following = blocks[n + 1] if n + 1 < len(blocks) else None
            if following is not None and following.output:
                self.assertTrue(matches(following.text, out), "%s: the block printed\n%s\nthe document shows\n%s"
                                % (where, out, following.text))
        return ran

    def test_every_document(self):
        total = 0
        for name in sorted(os.listdir(DOCS)):
            if name.endswith(".md"):
                with self.subTest(document=name):
                    total += self.run_document(name)
        self.assertGreater(total, 0, "no runnable example in docs/")


class Marking(unittest.TestCase):
    """The reader of the marking itself, on a small document."""

    def test_blocks_and_outputs(self):
        with tempfile.NamedTemporaryFile("w", suffix=".md", delete=False, encoding="utf-8") as f:
            f.write("x\n```sh run\necho a\n```\n```text output\na\n```\n"
                    "```toml file=k/x.toml\nk = 1\n```\n```\nnot run\n```\n")
        self.addCleanup(os.remove, f.name)
        b = blocks_of(f.name)
        self.assertEqual([x.runs for x in b], [True, False, False, False])
        self.assertTrue(b[1].output)
        self.assertEqual(b[2].word("file"), "k/x.toml")
        self.assertEqual(b[0].text, "echo a\n")

    def test_output_lines_and_the_ellipsis(self):
        self.assertTrue(matches("a\n...\nz\n", "a\nb\nc\nz\n"))
        self.assertTrue(matches("a\n...\n", "a\n"))
        self.assertFalse(matches("a\nz\n", "a\nb\nz\n"))
        self.assertFalse(matches("a\n", "a\nb\n"))


if __name__ == "__main__":
    unittest.main()

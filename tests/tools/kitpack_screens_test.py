#!/usr/bin/env python3
"""kitpack screens in a real browser.

A run of the installer on the demo kit dumps its screens: the variant list
with its bar, the target dialog, and the red window of a refused update.
kitpack screens makes the page, Debian's chromium renders it headless to a
PNG, and the colours of known cells there must be the CGA colours of their
attributes in the dumps: the title row, the highlight bar, the error window.
The page's titles name each screen and the key that followed it.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

START = os.environ.get("KIT_START_BINARY", "build/start")
KITPACK = os.environ.get("KIT_KITPACK_BINARY", "build/kitpack")
SOURCE = os.environ.get("KIT_SOURCE_DIR", ".")

CGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA)]

# The page's fixed layout (tools/kitpack/screens_command.cpp): a 40-pixel
# heading, 490 pixels a screen, its cells 10x18 pixels from (8, 32) of it.
HEADING, SECTION, LEFT, TOP, CELL_W, CELL_H = 40, 490, 8, 32, 10, 18

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def dump(directory, name):
    text = open(os.path.join(directory, name + ".txt"), encoding="utf-8").read().split("\n")[:25]
    attrs = open(os.path.join(directory, name + ".attr")).read().split("\n")[:25]
    return text, [[int(line[2 * c:2 * c + 2], 16) for c in range(80)] for line in attrs]


def blank_cell(screen, rows, columns, attr):
    """The first blank cell of an attribute in a region, or None."""
    text, attrs = screen
    for r in rows:
        for c in columns:
            if attrs[r][c] == attr and text[r][c] == " ":
                return r, c
    return None


def main():
    work = tempfile.mkdtemp(prefix="kit-screens-")
    try:
        subprocess.run([KITPACK, "build", os.path.join(SOURCE, "demo", "kit.toml"), os.path.join(work, "demo")],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        os.makedirs(os.path.join(work, "c"))
        dumps = os.path.join(work, "dumps")
        keys = os.path.join(work, "keys.txt")
        # The update variant on an empty disk: refused with message 259.
        open(keys, "w").write("Down Enter Enter Enter Enter\n")
        run = subprocess.run([START, "--drive", "A:=" + os.path.join(work, "demo", "disk1"),
                              "--drive", "A:=" + os.path.join(work, "demo", "disk2"), "--readonly", "A",
                              "--drive", "C:=" + os.path.join(work, "c"), "--screen", "none",
                              "--clock", "1999-03-05 09:05:03", "--keys", keys, "--dump-screens", dumps],
                             capture_output=True, timeout=60)
        check(run.returncode == 0, "the run ended with %d: %s" % (run.returncode, run.stderr))
        page = os.path.join(work, "page.html")
        made = subprocess.run([KITPACK, "screens", dumps, page], capture_output=True, timeout=60)
        check(made.returncode == 0, "kitpack screens: %s" % made.stderr)
        html = open(page, encoding="utf-8").read()
        for title in ("Screen 1, then Down", "Screen 2, then Enter", "Screen 5, then Enter",
                      "At the end of the run"):
            check(title in html, "no title " + title)
        check("src=" not in html and "href=" not in html and "url(" not in html, "the page is not self-contained")

        # A damaged dump or a directory without dumps is refused, and no page written.
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        refused = subprocess.run([KITPACK, "screens", empty, os.path.join(work, "none.html")],
                                 capture_output=True, timeout=60)
        check(refused.returncode == 1 and b"holds no screen dumps" in refused.stderr, "empty: %s" % refused.stderr)
        damaged = os.path.join(work, "damaged")
        shutil.copytree(dumps, damaged)
        lines = open(os.path.join(damaged, "screen-0002.txt"), encoding="utf-8").read().split("\n")
        lines[2] = lines[2][:79]
        open(os.path.join(damaged, "screen-0002.txt"), "w", encoding="utf-8").write("\n".join(lines))
        refused = subprocess.run([KITPACK, "screens", damaged, os.path.join(work, "none.html")],
                                 capture_output=True, timeout=60)
        check(refused.returncode == 1 and b"screen-0002.txt: line 3 has 79 characters" in refused.stderr,
              "damaged: %s" % refused.stderr)
        check(not os.path.exists(os.path.join(work, "none.html")), "a page was written for a refusal")

        screens = [dump(dumps, "screen-%04d" % n) for n in range(1, 6)]
        check("ВНИМАНИЕ" in "".join(screens[4][0]), "screen 5 is not the error window")
        # (screen index, cell): the title row, the variant list's bar, the
        # error window's red, the footer's red and the panel's cyan.
        cells = [
            (0, blank_cell(screens[0], [1], range(1, 60), 0x13)),
            (1, blank_cell(screens[1], range(17, 20), range(5, 50), 0x70)),
            (4, blank_cell(screens[4], range(14, 22), range(2, 49), 0x4F)),
            (0, blank_cell(screens[0], [24], range(0, 70), 0x4F)),
            (2, blank_cell(screens[2], range(13, 20), range(6, 46), 0x37)),
        ]
        for index, cell in cells:
            check(cell is not None, "no such cell on screen %d" % (index + 1))

        chromium = shutil.which("chromium")
        check(chromium is not None, "chromium is not installed (./x test installs it)")
        if chromium is None or failures:
            return
        profile = os.path.join(work, "profile")
        os.makedirs(profile)
        picture = os.path.join(work, "page.png")
        height = HEADING + SECTION * 6
        shot = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1",
                               "--window-size=%d,%d" % (LEFT + 80 * CELL_W + LEFT, height),
                               "--screenshot=" + picture, "file://" + page],
                              capture_output=True, timeout=120)
        check(shot.returncode == 0 and os.path.exists(picture), "chromium: %s" % shot.stderr[-2000:])
        if failures:
            return
        width, png_height, pixels = read_png(picture)
        for index, (r, c) in cells:
            attr = screens[index][1][r][c]
            x = LEFT + c * CELL_W + CELL_W // 2
            y = HEADING + index * SECTION + TOP + r * CELL_H + CELL_H // 2
            check(y < png_height and x < width, "the picture is too small")
            if y < png_height and x < width:
                got, want = pixels[y][x], CGA[(attr >> 4) & 7]
                check(got == want, "screen %d cell (%d,%d), attribute %02X: %s, not %s" %
                      (index + 1, r, c, attr, got, want))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
if failures:
    sys.exit(1)
print("ok")

#!/usr/bin/env python3
"""Draws the press-to-keystroke latency distribution, Zapper against its floor, as a PNG.

    bench-chart.py SAMPLES OUT.png [ROAD]

SAMPLES holds one "road program microseconds" per line (road_bench --samples); ROAD defaults to
"button". The chart shows, for each program, the share of presses whose key-down came within a
given latency (a cumulative distribution), with the median and the 99th percentile in the legend.
Written with the standard library only (zlib for the PNG), so the bench needs no plotting
package; text is drawn with a small 5x7 pixel font.
"""
import struct
import sys
import zlib

FONT = {  # 5x7 glyphs, one number per row, the leftmost pixel in the highest of 5 bits
    "0": (0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E), "1": (0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E),
    "2": (0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F), "3": (0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E),
    "4": (0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02), "5": (0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E),
    "6": (0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E), "7": (0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08),
    "8": (0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E), "9": (0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C),
    " ": (0,) * 7, "%": (0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03),
    "(": (0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02), ")": (0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08),
    "-": (0, 0, 0, 0x1F, 0, 0, 0), ".": (0, 0, 0, 0, 0, 0x0C, 0x0C), ",": (0, 0, 0, 0, 0x0C, 0x04, 0x08),
    ":": (0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0), "/": (0, 0x01, 0x02, 0x04, 0x08, 0x10, 0),
    "=": (0, 0, 0x1F, 0, 0x1F, 0, 0),
    "B": (0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E), "Z": (0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F),
    "T": (0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04), "N": (0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11),
    "a": (0, 0, 0x0E, 0x01, 0x0F, 0x11, 0x0F), "b": (0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E),
    "c": (0, 0, 0x0E, 0x10, 0x10, 0x11, 0x0E), "d": (0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F),
    "e": (0, 0, 0x0E, 0x11, 0x1F, 0x10, 0x0E), "f": (0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08),
    "g": (0, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E), "h": (0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11),
    "i": (0x04, 0, 0x0C, 0x04, 0x04, 0x04, 0x0E), "j": (0x02, 0, 0x06, 0x02, 0x02, 0x12, 0x0C),
    "k": (0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12), "l": (0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E),
    "m": (0, 0, 0x1A, 0x15, 0x15, 0x11, 0x11), "n": (0, 0, 0x16, 0x19, 0x11, 0x11, 0x11),
    "o": (0, 0, 0x0E, 0x11, 0x11, 0x11, 0x0E), "p": (0, 0, 0x1E, 0x11, 0x1E, 0x10, 0x10),
    "q": (0, 0, 0x0D, 0x13, 0x0F, 0x01, 0x01), "r": (0, 0, 0x16, 0x19, 0x10, 0x10, 0x10),
    "s": (0, 0, 0x0E, 0x10, 0x0E, 0x01, 0x1E), "t": (0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06),
    "u": (0, 0, 0x11, 0x11, 0x11, 0x13, 0x0D), "v": (0, 0, 0x11, 0x11, 0x11, 0x0A, 0x04),
    "w": (0, 0, 0x11, 0x11, 0x15, 0x15, 0x0A), "x": (0, 0, 0x11, 0x0A, 0x04, 0x0A, 0x11),
    "y": (0, 0, 0x11, 0x11, 0x0F, 0x01, 0x0E), "z": (0, 0, 0x1F, 0x02, 0x04, 0x08, 0x1F),
}
WHITE, BLACK, GREY, LIGHT = (255, 255, 255), (40, 40, 40), (120, 120, 120), (225, 225, 225)
SUITE, FLOOR = (31, 119, 180), (230, 120, 20)
WIDTH, HEIGHT = 960, 560
LEFT, RIGHT, TOP, BOTTOM = 90, 50, 60, 70


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [bytearray(WHITE * width) for _ in range(height)]

    def dot(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][3 * x:3 * x + 3] = bytes(color)

    def box(self, x0, y0, x1, y1, color):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                self.dot(x, y, color)

    def line(self, x0, y0, x1, y1, color, thickness=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            self.box(x, y, x + thickness - 1, y + thickness - 1, color)

    def text(self, x, y, words, color=BLACK, scale=2, anchor="left"):
        width = len(words) * 6 * scale
        if anchor == "center":
            x -= width // 2
        elif anchor == "right":
            x -= width
        for i, char in enumerate(words):
            for row, bits in enumerate(FONT.get(char, FONT[" "])):
                for column in range(5):
                    if bits & (0x10 >> column):
                        self.box(x + (6 * i + column) * scale, y + row * scale,
                                 x + (6 * i + column) * scale + scale - 1, y + row * scale + scale - 1,
                                 color)

    def png(self):
        raw = b"".join(b"\0" + bytes(row) for row in self.pixels)
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rank(sorted_samples, share):
    index = max(1, min(len(sorted_samples), int(-(-share * len(sorted_samples) // 1))))
    return sorted_samples[index - 1]


def nice_step(span):
    for step in (1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000):
        if span / step <= 10:
            return step
    return span / 10


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    road = sys.argv[3] if len(sys.argv) == 4 else "button"
    samples = {"suite": [], "floor": []}
    with open(sys.argv[1]) as source:
        for line in source:
            fields = line.split()
            if len(fields) == 3 and fields[0] == road and fields[1] in samples:
                samples[fields[1]].append(float(fields[2]))
    if not samples["suite"] or not samples["floor"]:
        sys.exit("bench-chart: no samples of the road '%s' in %s" % (road, sys.argv[1]))
    for values in samples.values():
        values.sort()

    # The axis spans the bulk of both distributions: up to the larger 99.5th percentile.
    top = max(rank(values, 0.995) for values in samples.values())
    step = nice_step(top)
    x_max = step * (int(top // step) + 1)
    canvas = Canvas(WIDTH, HEIGHT)
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def px(value):
        return LEFT + round(min(value, x_max) / x_max * plot_w)

    def py(share):
        return TOP + plot_h - round(share * plot_h)

    for tick in range(0, int(x_max) + 1, int(step)):
        canvas.line(px(tick), TOP, px(tick), TOP + plot_h, LIGHT)
        canvas.text(px(tick), TOP + plot_h + 10, str(tick), GREY, 2, "center")
    for percent in range(0, 101, 20):
        canvas.line(LEFT, py(percent / 100), LEFT + plot_w, py(percent / 100), LIGHT)
        canvas.text(LEFT - 10, py(percent / 100) - 7, "%d%%" % percent, GREY, 2, "right")
    canvas.line(LEFT, TOP + plot_h, LEFT + plot_w, TOP + plot_h, BLACK)
    canvas.line(LEFT, TOP, LEFT, TOP + plot_h, BLACK)

    names = {"suite": "Zapper", "floor": "floor"}
    colors = {"suite": SUITE, "floor": FLOOR}
    for program in ("floor", "suite"):
        values = samples[program]
        last_x, last_y = px(0), py(0)
        for i, value in enumerate(values):
            x, y = px(value), py((i + 1) / len(values))
            canvas.line(last_x, last_y, x, last_y, colors[program], 2)
            canvas.line(x, last_y, x, y, colors[program], 2)
            last_x, last_y = x, y
        canvas.line(last_x, last_y, px(x_max), last_y, colors[program], 2)

    title = ("Button press to key-down" if road == "button" else "Notification to key-down") + \
        ", Zapper against its floor (%d events each)" % len(samples["suite"])
    canvas.text(WIDTH // 2, 20, title, BLACK, 2, "center")
    canvas.text(LEFT + plot_w // 2, HEIGHT - 30, "latency (us), from injection to the hook", BLACK,
                2, "center")
    canvas.text(LEFT + 12, TOP + 10, "share of events at or under", GREY, 2)
    for row, program in enumerate(("suite", "floor")):
        values = samples[program]
        y = TOP + plot_h - 80 + row * 28
        x = LEFT + plot_w - 470
        canvas.box(x, y + 4, x + 30, y + 8, colors[program])
        canvas.text(x + 42, y, "%s: median %.0f us, p99 %.0f us"
                    % (names[program], rank(values, 0.5), rank(values, 0.99)), BLACK, 2)

    with open(sys.argv[2], "wb") as out:
        out.write(canvas.png())


if __name__ == "__main__":
    main()

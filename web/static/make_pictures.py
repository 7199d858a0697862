#!/usr/bin/env python3
"""Draws the web pages' small pictures: nine 16x16 GIF call and line marks,
eight 16x16 BMP channel icons and the login page's background JPEG, and the
pages' logo, which the program copies into its System folder.

Run from this folder; it rewrites the files beside it and
../../resources/System/logo.gif."""
import math
import struct

SIZE = 16
TEAL = (0, 96, 96)
GREEN = (0, 150, 60)
BLUE = (30, 90, 200)
RED = (200, 40, 40)
GREY = (140, 140, 140)
ORANGE = (230, 140, 0)
WHITE = (255, 255, 255)


def blank(width=SIZE, height=SIZE, color=WHITE):
    return [[color] * width for _ in range(height)]


def disc(img, cx, cy, r, color):
    for y in range(max(0, int(cy - r)), min(len(img), int(cy + r) + 2)):
        for x in range(max(0, int(cx - r)), min(len(img[0]), int(cx + r) + 2)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = color


def line(img, x0, y0, x1, y1, color, width=1.2):
    for y in range(len(img)):
        for x in range(len(img[0])):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
            px, py = x0 + t * dx, y0 + t * dy
            if math.hypot(x - px, y - py) <= width:
                img[y][x] = color


def arrow(img, x0, y0, x1, y1, color):
    line(img, x0, y0, x1, y1, color)
    ang = math.atan2(y1 - y0, x1 - x0)
    for side in (-1, 1):
        a = ang + math.pi + side * 0.6
        line(img, x1, y1, x1 + 5 * math.cos(a), y1 + 5 * math.sin(a), color)


def handset(img, color, lifted):
    if lifted:
        line(img, 3, 12, 12, 3, color, 1.6)
        disc(img, 3, 12, 2.2, color)
        disc(img, 12, 3, 2.2, color)
    else:
        line(img, 3, 11, 12, 11, color, 1.6)
        disc(img, 3, 10, 2.2, color)
        disc(img, 12, 10, 2.2, color)
        line(img, 4, 14, 11, 14, color, 0.8)


def question(img, color):
    for a in range(-60, 200, 5):
        r = math.radians(a)
        disc(img, 8 + 3.5 * math.cos(r), 5 - 3.5 * math.sin(r), 0.9, color)
    line(img, 8, 8, 8, 10, color, 0.9)
    disc(img, 8, 13, 1.1, color)


def pictures():
    out = {}
    img = blank(); arrow(img, 14, 2, 3, 13, GREEN); out["callin.gif"] = img
    img = blank(); arrow(img, 2, 13, 13, 2, BLUE); out["callout.gif"] = img
    img = blank(); arrow(img, 14, 2, 3, 13, RED); line(img, 3, 3, 13, 13, RED, 0.9); out["callnoanswer.gif"] = img
    img = blank(); question(img, GREY); out["unknowdirection.gif"] = img
    img = blank(); handset(img, GREEN, True); arrow(img, 15, 9, 10, 14, GREEN); out["offhook_in.gif"] = img
    img = blank(); handset(img, BLUE, True); arrow(img, 10, 14, 15, 9, BLUE); out["offhook_out.gif"] = img
    img = blank(); handset(img, TEAL, False); out["onhook.gif"] = img
    img = blank(); handset(img, ORANGE, False)
    for r in (4, 6):
        for a in range(30, 150, 10):
            t = math.radians(a)
            disc(img, 7.5 + r * math.cos(t), 7 - r * math.sin(t), 0.5, ORANGE)
    out["ringing.gif"] = img
    img = blank(); handset(img, GREY, False); line(img, 2, 2, 14, 14, RED, 0.9); out["offline.gif"] = img
    return out


def channel_icons():
    # The live view's channel states, by image index.
    colors = [GREY, TEAL, ORANGE, GREEN, BLUE, RED, (120, 60, 160), (90, 90, 40)]
    icons = {}
    for i, color in enumerate(colors):
        img = blank()
        disc(img, 7.5, 7.5, 6.5, color)
        disc(img, 7.5, 7.5, 3, WHITE)
        disc(img, 7.5, 7.5, 1.6, color)
        icons["chanpic%d.bmp" % i] = img
    return icons


def gif(img):
    palette = []
    for row in img:
        for c in row:
            if c not in palette:
                palette.append(c)
    indexes = [palette.index(c) for row in img for c in row]
    table = b"".join(bytes(c) for c in palette) + b"\0" * (3 * (256 - len(palette)))
    # LZW with 9-bit codes only: a clear code before the table would grow.
    codes, bits, nbits, data = [], 0, 0, bytearray()
    for i, v in enumerate(indexes):
        if i % 250 == 0:
            codes.append(256)
        codes.append(v)
    codes.append(257)
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255]) for i in range(0, len(data), 255))
    width, height = len(img[0]), len(img)
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08" + blocks + b"\0\x3b")


def bmp(img):
    rows = b""
    for row in reversed(img):
        rows += b"".join(bytes((b, g, r)) for (r, g, b) in row)  # 48 bytes: already 4-aligned
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows


class Bits:
    def __init__(self):
        self.data, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.data.append(self.acc)
                if self.acc == 0xFF:
                    self.data.append(0)
                self.acc, self.n = 0, 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.data)


def jpeg_band(width, height, color_at):
    """A baseline JPEG of flat 8x8 blocks (DC terms only): enough for a soft band."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    quant = segment(0xDB, b"\x00" + b"\x08" * 64)
    frame = segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    # DC table: categories 0..11 with 4-bit codes; AC table: end of block only.
    dc = segment(0xC4, b"\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12)))
    ac = segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    scan = segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00")
    bits, previous = Bits(), [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = color_at(bx * 8 + 4, by * 8 + 4)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                   128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
            for k in range(3):
                dc_value = int(round((ycc[k] - 128) * 8 / 8))  # DCT gain 8, quantiser 8
                diff, previous[k] = dc_value - previous[k], dc_value
                size = abs(diff).bit_length()
                bits.put(size, 4)
                if size:
                    bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
                bits.put(0, 1)  # end of block
    return b"\xff\xd8" + quant + frame + dc + ac + scan + bits.flush() + b"\xff\xd9"


# 5x7 capitals of the logo's word.
GLYPHS = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
}


def logo():
    """The pages' logo: a round mark with sound waves and the word SORVIC."""
    width, height, scale = 176, 48, 4
    img = blank(width, height)
    for y in range(4, height - 4):
        for x in range(4, width - 4):
            img[y][x] = TEAL
    disc(img, 24, 24, 14, WHITE)
    disc(img, 24, 24, 11, TEAL)
    for i, h in enumerate((4, 9, 13, 7, 10, 5)):
        x = 15 + 3.5 * i
        line(img, x, 24 - h / 2.0, x, 24 + h / 2.0, WHITE, 0.9)
    x0 = 46
    for ch in "SORVIC":
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            img[10 + gy * scale + dy][x0 + gx * scale + dx] = WHITE
        x0 += 6 * scale - 3
    return img


def background(x, y):
    t = min(1.0, y / 200.0)
    return (int(214 + 41 * t), int(236 + 19 * t), int(236 + 19 * t))


if __name__ == "__main__":
    for name, img in pictures().items():
        open(name, "wb").write(gif(img))
    for name, img in channel_icons().items():
        open(name, "wb").write(bmp(img))
    open("index.jpg", "wb").write(jpeg_band(64, 256, background))
    open("../../resources/System/logo.gif", "wb").write(gif(logo()))

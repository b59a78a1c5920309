#!/usr/bin/env python3
"""Writes the test videos of the video tests and benchmark with Debian's
ffmpeg, and reads back what a picture of one shows. Standard library only.

  video_gen.py make OUT.avi VCODEC ACODEC [--size WxH] [--rate FPS]
                                           [--seconds S] [--audio-rate HZ]
                                           [--channels N]
      VCODEC: rawvideo, msvideo1 or cinepak (ffmpeg), or rle8 (8-bit
      run-length frames, BI_RLE8 with handler 'mrle', which Debian's ffmpeg
      cannot encode: written here from the bitmap format's definition, with
      no sound); ACODEC: pcm_s16le, adpcm_ima_wav, adpcm_ms, libmp3lame or
      none. Every frame shows its own number as a row of
      kBits black and white blocks across its top quarter (most significant
      bit left, white for 1), over a pattern that moves from frame to frame;
      the sound is a sine of amplitude kAmplitude whose pitch changes each
      second: tone_hz(second). Defaults: 192x144, 10 frames a second, 4 s,
      22050 Hz, one channel.
  video_gen.py number PICTURE.png|ppm [WxH+X+Y]
      prints the frame number a picture (or that rectangle of it) shows (its
      blocks read at their centres), or -1 when a block is neither black nor
      white.
  video_gen.py tone SECOND               prints tone_hz(SECOND).
"""
import math
import os
import struct
import subprocess
import sys

kBits = 12
kAmplitude = 10000


def tone_hz(second):
    """The pitch of the sound during its second SECOND (0, 1, ...)."""
    return 300 + 37 * second


def frame_index(n, x, y, width, height):
    """The colour index of pixel (x, y) (top row 0) of frame n in an rle8
    file: the number's blocks as in the other files (index 255 white, 0
    black), below them bands that move with n, in runs."""
    if y < height // 4:
        bit = kBits - 1 - x * kBits // width
        return 255 if (n >> bit) & 1 else 0
    return 1 + ((x // 6 + y // 5 + n) % 254)


def rle8_palette():
    """Index 0 black, 255 white, the others a spread of colours."""
    table = bytearray()
    for i in range(256):
        if i == 0:
            b, g, r = 0, 0, 0
        elif i == 255:
            b, g, r = 255, 255, 255
        else:
            b, g, r = (i * 37) % 256, (i * 91) % 256, (i * 13 + 40) % 256
        table += bytes((b, g, r, 0))
    return bytes(table)


def rle8_frame(n, width, height):
    """One frame as BI_RLE8: rows bottom first, each as runs (count, index),
    literal stretches of three or more pixels in absolute mode (0, count,
    indices, padded to a word), an end of line (0, 0) after each row and an
    end of bitmap (0, 1) at the end."""
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = [frame_index(n, x, y, width, height) for x in range(width)]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 2:
                out += bytes((run, row[x]))
                x += run
                continue
            # A literal stretch: up to the next pair of equal pixels.
            end = x + 1
            while end < width and end - x < 255 and not (end + 1 < width and row[end] == row[end + 1]):
                end += 1
            count = end - x
            if count < 3:
                for i in range(x, end):
                    out += bytes((1, row[i]))
            else:
                out += bytes((0, count)) + bytes(row[x:end]) + (b"\0" if count % 2 else b"")
            x = end
        out += b"\0\0"
    return bytes(out[:-2]) + b"\0\1"


def chunk(code, data):
    return code + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def riff_list(code, data):
    return chunk(b"LIST", code + data)


def make_rle8(out, opts):
    """An AVI file of the rle8 video stream alone, written here."""
    width, height = (int(v) for v in opts["size"].split("x"))
    rate, seconds = int(opts["rate"]), float(opts["seconds"])
    frames = int(round(rate * seconds))
    chunks = [rle8_frame(n, width, height) for n in range(frames)]
    largest = max(len(c) for c in chunks)
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // rate, 0, 0, 0x10, frames, 0, 1, largest,
                       width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"mrle", 0, 0, 0, 0, 1, rate, 0, frames,
                       largest, 0xFFFFFFFF, 0, 0, 0, width, height)
    bih = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 0, 0, 0, 256, 0)
    strl = riff_list(b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + rle8_palette()))
    hdrl = riff_list(b"hdrl", chunk(b"avih", avih) + strl)
    movi, index, at = bytearray(), bytearray(), 4
    for data in chunks:
        index += struct.pack("<4sIII", b"00dc", 0x10, at, len(data))  # every frame a key frame
        piece = chunk(b"00dc", data)
        movi += piece
        at += len(piece)
    body = b"AVI " + hdrl + riff_list(b"movi", bytes(movi)) + chunk(b"idx1", bytes(index))
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def make(args):
    out, vcodec, acodec = args[0], args[1], args[2]
    opts = dict(size="192x144", rate="10", seconds="4", audio_rate="22050", channels="1")
    rest = args[3:]
    while rest:
        key = rest[0].lstrip("-").replace("-", "_")
        if key not in opts or len(rest) < 2:
            sys.exit("video_gen.py: %s is not understood" % rest[0])
        opts[key] = rest[1]
        rest = rest[2:]
    if vcodec == "rle8":
        if acodec != "none":
            sys.exit("video_gen.py: rle8 files have no sound (ACODEC none)")
        make_rle8(out, opts)
        return
    pix = {"rawvideo": "bgr24", "msvideo1": "rgb555le", "cinepak": "rgb24"}[vcodec]
    # The picture, by ffmpeg's geq filter: in the top quarter bit
    # (kBits - 1 - column) of the frame number N, white for 1; below it a
    # pattern that moves with N.
    bit = "255*mod(floor(N/pow(2,%d-floor(X*%d/W))),2)" % (kBits - 1, kBits)
    top = "lt(Y,H/4)"
    geq = "geq=r='if(%s,%s,mod(X*2+N*5,256))':g='if(%s,%s,mod(Y*3+N*3,256))':" \
          "b='if(%s,%s,mod(X+Y+N*7,256))'" % (top, bit, top, bit, top, bit)
    cmd = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
           "color=c=black:s=%s:r=%s:d=%s,format=rgb24,%s" % (opts["size"], opts["rate"],
                                                              opts["seconds"], geq)]
    if acodec != "none":
        # Phase stays continuous where the pitch changes: the phase is the
        # integral of the pitch, summed over the whole seconds before t. No
        # two seconds share a pitch, so a piece of the sound has one place.
        sec = "floor(t)"
        whole = "(300*%s+37*%s*(%s-1)/2)" % (sec, sec, sec)
        now = "(300+37*%s)*(t-%s)" % (sec, sec)
        expr = "%g*sin(2*PI*(%s+%s))" % (kAmplitude / 32768.0, whole, now)
        layout = "mono" if opts["channels"] == "1" else "stereo"
        chans = "|".join([expr] * int(opts["channels"]))
        cmd += ["-f", "lavfi", "-i", "aevalsrc='%s':s=%s:c=%s:d=%s" % (
            chans, opts["audio_rate"], layout, opts["seconds"])]
    cmd += ["-c:v", vcodec, "-pix_fmt", pix]
    if vcodec == "cinepak":
        cmd += ["-q:v", "1"]
    if acodec != "none":
        cmd += ["-c:a", acodec]
    if acodec == "libmp3lame":
        # A constant bit rate: without one ffmpeg writes a format whose byte
        # rate is 0, which the player refuses (it plays such a file silent).
        cmd += ["-b:a", "64k"]
    cmd += ["-f", "avi", out]
    subprocess.run(cmd, check=True)


def read_picture(path, crop=None):
    """(width, height, RGB bytes) of a PNG or binary PPM, through ImageMagick."""
    cmd = ["convert", path] + (["-crop", crop, "+repage"] if crop else []) + ["-depth", "8", "ppm:-"]
    ppm = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:pos + 1 + width * height * 3]


def number(path, crop=None):
    width, height, rgb = read_picture(path, crop)
    block = width // kBits
    y = height // 8
    n = 0
    for i in range(kBits):
        x = i * block + block // 2
        r, g, b = rgb[3 * (y * width + x):3 * (y * width + x) + 3]
        level = (r + g + b) / 3
        if level > 200:
            n = n * 2 + 1
        elif level < 55:
            n = n * 2
        else:
            return -1
    return n


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "make":
        make(sys.argv[2:])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "number":
        print(number(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None))
    elif len(sys.argv) == 3 and sys.argv[1] == "tone":
        print(tone_hz(int(sys.argv[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

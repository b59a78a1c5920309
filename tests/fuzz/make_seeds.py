#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/corpus/.

Run it again after changing a generator; the seeds are committed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def settings_seeds():
    write("fuzz_settings", "defaults.ini",
          b"[Global]\nWidth 1280\nHeight 1024\nFullScreen 1\nEnableVSync 1\n"
          b"RefreshRate 60\nMultiSampleQuality 0\n")
    write("fuzz_settings", "crlf-comments.ini",
          b"// settings\r\n[global]\r\n\r\n//Width 1\r\nwidth\t800\r\nHeight = 600\r\n[Other]\r\nWidth 5\r\n")
    write("fuzz_settings", "long-line.ini", b"[Global]\nHeight " + b"9" * 300 + b" Width 7\n")
    write("fuzz_settings", "no-newline.ini", b"[Global]\nRefreshRate -75x")


def local_header(name, data, method=0, extra=b""):
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0,
                        zlib.crc32(data), len(data), len(data), len(name), len(extra))
            + name + extra + data)


def central_header(name):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0,
                       len(name), 0, 0, 0, 0, 0, 0) + name


def zip_seeds():
    members = [(b"textures/", b""), (b"textures/a.bmp", b"BM" + bytes(60)),
               (b"readme.txt", b"hello\n")]
    body = b"".join(local_header(n, d) for n, d in members)
    write("fuzz_zip", "three-members.zip", body + central_header(b"textures/"))
    write("fuzz_zip", "extra-field.zip",
          local_header(b"x.dat", b"12345", extra=b"\x01\x00\x04\x00abcd"))
    packed = zlib.compress(b"deflated " * 20)[2:-4]
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0,
                         zlib.crc32(b"deflated " * 20), len(packed), 180, 5, 0)
    write("fuzz_zip", "deflated.zip", header + b"d.txt" + packed)
    write("fuzz_zip", "cut-central.zip",
          local_header(b"a.txt", b"1") + b"PK\x01\x02" + b"0123456789")
    write("fuzz_zip", "end-record-only.zip", struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0,
                                                        0, 0, 0))


def lz_block(items):
    """Packs (literal bytes | (distance, length)) items into a block."""
    stream, out = bytearray(), bytearray()
    for start in range(0, len(items), 8):
        group = items[start:start + 8]
        flags, body = 0, bytearray()
        for i, item in enumerate(group):
            if isinstance(item, tuple):
                distance, length = item
                flags |= 0x80 >> i
                word = ((length - 3) << 12) | (distance - 1)
                body += struct.pack(">H", word)
                for _ in range(length):
                    out.append(out[-distance])
            else:
                body.append(item)
                out.append(item)
        stream.append(flags)
        stream += body
    return struct.pack(">II", len(out), len(stream)) + bytes(stream)


def lz_seeds():
    write("fuzz_lz", "literals.lz", lz_block(list(b"Dravnix!")))
    write("fuzz_lz", "run.lz", lz_block([0x41, (1, 18), (1, 18), 0x42, (5, 3)]))
    write("fuzz_lz", "twice.lz", lz_block(list(lz_block([0x20, (1, 18)] * 3))))


def console_seeds():
    # Bytes 0..12 are editing keys (2 is Enter, 1 Tab, 9 Up, 11 Down, 0 Backspace).
    write("fuzz_console", "set-and-query.txt", b"gravity 3.5\x02gravity\x02width -12\x02")
    write("fuzz_console", "complete-recall.txt", b"g\x01\x01\x02\x09\x09\x0b\x02")
    write("fuzz_console", "edit.txt", b"wdith\x08\x08\x08\x08idth\x07\x0c\x0c\x02")
    write("fuzz_console", "formats.txt", b"gamma %n%s%x\x02%s%s%s\x02quit\x02")
    write("fuzz_console", "many-lines.txt", b"x\x02" * 300 + b"\x04\x04\x05")


GENERATORS = [settings_seeds, zip_seeds, lz_seeds, console_seeds]

if __name__ == "__main__":
    for generate in GENERATORS:
        generate()

#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/corpus/.

Run it again after changing a generator; the seeds are committed.
"""
import os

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


GENERATORS = [settings_seeds]

if __name__ == "__main__":
    for generate in GENERATORS:
        generate()

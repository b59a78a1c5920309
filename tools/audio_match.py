#!/usr/bin/env python3
"""Compares what a program played (an ALSA capture) with an outside decoding
of the same sound.

    audio_match.py CAPTURE REFERENCE [--rate HZ] [checks...]

CAPTURE is raw 16-bit little-endian stereo at --rate (48000 by default, what
tests/e2e/sound-capture.bash sets up) or a WAV file; REFERENCE is a WAV file
(8, 16, 24 or 32-bit integer, mono or stereo, any rate: it is brought to the
capture's rate here by linear interpolation only when the rates differ, so
give it at the capture's rate, e.g. from sox, for a fair correlation).

It finds where the reference starts in the capture (the lag of the largest
cross-correlation of the two mono mixes), then measures over the reference's
length (no further than the capture's last sound):
  corr      the correlation coefficient of the aligned mono mixes, and of
            each channel (corr_l, corr_r) where the reference has sound in it
  level_db  capture level minus reference level (RMS of the mono mix), dB
  balance_db  right minus left RMS of the capture, dB (positive: louder on
            the right); ref_balance_db the same for the reference
  length    seconds of sound in the capture (from its first to its last
            sample above -50 dBFS) against ref_length, the reference's
and prints them on one line as key=value. Checks, each failing the run
(exit code 1) with a line saying which:
  --min-corr C          corr at least C
  --level DB[:TOL]      level_db within TOL (1 dB by default) of DB
  --balance DB[:TOL]    balance_db within TOL (1 dB by default) of DB
  --louder left|right   the capture louder on that side by at least 3 dB
  --length-tol S        length within S seconds of ref_length
Needs numpy (Debian's python3-numpy).
"""
import argparse
import sys
import wave

import numpy as np


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width == 1:
        data = (np.frombuffer(raw, np.uint8).astype(np.float64) - 128.0) * 256.0
    elif width == 2:
        data = np.frombuffer(raw, "<i2").astype(np.float64)
    elif width == 3:
        b = np.frombuffer(raw, np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        v = np.where(v >= 1 << 23, v - (1 << 24), v)
        data = v.astype(np.float64) / 256.0
    elif width == 4:
        data = np.frombuffer(raw, "<i4").astype(np.float64) / 65536.0
    else:
        raise SystemExit("%s: %d-byte samples" % (path, width))
    data = data.reshape(-1, channels)
    if channels == 1:
        data = np.repeat(data, 2, axis=1)
    elif channels > 2:
        data = data[:, :2]
    return data, rate


def read_capture(path, rate):
    with open(path, "rb") as f:
        head = f.read(4)
    if head == b"RIFF":
        return read_wav(path)
    raw = np.fromfile(path, "<i2")
    raw = raw[: len(raw) // 2 * 2]
    return raw.astype(np.float64).reshape(-1, 2), rate


def resample(data, rate, target):
    if rate == target or len(data) == 0:
        return data
    n = int(round(len(data) * target / rate))
    t = np.arange(n) * (rate / target)
    return np.stack([np.interp(t, np.arange(len(data)), data[:, c]) for c in range(2)], axis=1)


def rms(x):
    return float(np.sqrt(np.mean(x * x))) if len(x) else 0.0


def db(a, b):
    if a <= 0 or b <= 0:
        return float("-inf") if a <= 0 else float("inf")
    return 20.0 * np.log10(a / b)


def sound_span(data, rate):
    """Seconds from the first to the last sample above -50 dBFS (either channel)."""
    loud = np.nonzero(np.max(np.abs(data), axis=1) > 32768.0 * 10 ** (-50 / 20))[0]
    if len(loud) == 0:
        return 0.0, 0
    return (loud[-1] - loud[0] + 1) / rate, int(loud[0])


def best_lag(capture, reference):
    """Lag (samples) of reference in capture maximising the cross-correlation."""
    a = capture.sum(axis=1)
    b = reference.sum(axis=1)
    n = 1
    while n < len(a) + len(b):
        n *= 2
    cross = np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n))
    xc = np.fft.irfft(cross, n)
    # lags from -(len(b)-1) to len(a)-1; negative lags wrap to the end
    lags = np.concatenate([np.arange(0, len(a)), np.arange(-(len(b) - 1), 0)])
    values = np.concatenate([xc[: len(a)], xc[n - (len(b) - 1):]]) if len(b) > 1 else xc[: len(a)]
    return int(lags[int(np.argmax(values))])


def corr(x, y):
    x = x - x.mean()
    y = y - y.mean()
    d = np.sqrt(np.sum(x * x) * np.sum(y * y))
    return float(np.sum(x * y) / d) if d > 0 else 0.0


def measure(capture, reference, rate):
    lag = best_lag(capture, reference)
    start_c, start_r = max(lag, 0), max(-lag, 0)
    n = min(len(capture) - start_c, len(reference) - start_r)
    # Only as far as the capture has sound: a reference longer than what was
    # played (a loop stopped after a while) is judged on what was played;
    # the length check tells a capture cut short.
    span, first = sound_span(capture, rate)
    if span > 0:
        n = max(1, min(n, first + int(round(span * rate)) - start_c))
    c = capture[start_c:start_c + n]
    r = reference[start_r:start_r + n]
    out = {"offset": lag / rate, "corr": corr(c.sum(axis=1), r.sum(axis=1))}
    for i, side in enumerate("lr"):
        out["corr_" + side] = corr(c[:, i], r[:, i]) if rms(r[:, i]) > 1.0 and rms(c[:, i]) > 1.0 else float("nan")
    out["level_db"] = db(rms(c.sum(axis=1)), rms(r.sum(axis=1)))
    out["balance_db"] = db(rms(c[:, 1]), rms(c[:, 0]))
    out["ref_balance_db"] = db(rms(r[:, 1]), rms(r[:, 0]))
    out["length"], _ = sound_span(capture, rate)
    out["ref_length"], _ = sound_span(reference, rate)
    return out


def within(expected, value, default_tol=1.0):
    """expected is "TARGET" or "TARGET:TOLERANCE"."""
    target, _, tol = expected.partition(":")
    return abs(value - float(target)) <= (float(tol) if tol else default_tol)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("capture")
    p.add_argument("reference")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--min-corr", type=float)
    p.add_argument("--level")
    p.add_argument("--balance")
    p.add_argument("--louder", choices=["left", "right"])
    p.add_argument("--length-tol", type=float)
    a = p.parse_args()

    capture, crate = read_capture(a.capture, a.rate)
    reference, rrate = read_wav(a.reference)
    reference = resample(reference, rrate, crate)
    if rms(capture) == 0.0:
        print("the capture is silent (%.2f s of zeros)" % (len(capture) / crate))
        return 1
    m = measure(capture, reference, crate)
    print(" ".join("%s=%.4f" % (k, v) for k, v in m.items()))

    failed = []
    if a.min_corr is not None and not m["corr"] >= a.min_corr:
        failed.append("correlation %.4f below %.4f" % (m["corr"], a.min_corr))
    if a.level and not within(a.level, m["level_db"]):
        failed.append("level %.2f dB, expected %s" % (m["level_db"], a.level))
    if a.balance and not within(a.balance, m["balance_db"]):
        failed.append("balance %.2f dB, expected %s" % (m["balance_db"], a.balance))
    if a.louder == "right" and not m["balance_db"] >= 3.0:
        failed.append("not louder on the right (balance %.2f dB)" % m["balance_db"])
    if a.louder == "left" and not m["balance_db"] <= -3.0:
        failed.append("not louder on the left (balance %.2f dB)" % m["balance_db"])
    if a.length_tol is not None and not abs(m["length"] - m["ref_length"]) <= a.length_tol:
        failed.append("length %.3f s, reference %.3f s" % (m["length"], m["ref_length"]))
    for f in failed:
        print("MISMATCH: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

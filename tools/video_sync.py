#!/usr/bin/env python3
"""Judges whether a video's picture stayed in step with its sound, from
outside: screen captures of the player's window taken while an ALSA capture
was being written, each with the capture's length just before and just
after it.

    video_sync.py CAPTURE.raw SAMPLES.txt FPS [--max-frames F] [--skip S]

CAPTURE.raw is raw 16-bit stereo at 48 kHz (tests/e2e/sound-capture.bash).
The sound's time at a byte of it is the length of the sound before that
byte, silence left out: the video's track (tools/video_gen.py's tone) has
no silence of its own, so what is silent in the capture is time the sound
did not play (before it, and while the video waited for a device reset). Each line of SAMPLES.txt is
"BYTES_BEFORE BYTES_AFTER FRAME": the capture's length around one screen
capture and the frame number that capture shows (tools/video_gen.py number;
-1 for a picture that could not be read, which is skipped), or
"reset BYTES": a device reset asked for then; the captures of the next S
seconds of sound (2 by default) are skipped, since the display itself
changes meanwhile.

A capture that shows frame N while the sound went from time b to time a
says that the picture's lead over the sound, in frames, lies between
N - a x FPS and N + 1 - b x FPS. The sound reaches the capture file ahead
of the speaker by a latency of the audio stack that is the same all along,
so the judgement is whether one lead L fits every capture within F frames
(1 by default): the largest lower end minus the smallest upper end at most
2 F. Prints that spread, the range of leads that fit (the largest lower
end to the smallest upper end; empty when the spread is positive), the
median width of one capture's interval and the number of captures judged;
exit code 1 when it is larger, or fewer than 10 captures could be judged.
"""
import argparse
import struct
import sys

kRate = 48000
kFrameBytes = 4  # 16-bit stereo


kBlock = 480  # samples of 10 ms


def sound_times(path):
    """Seconds of sound (non-silent 10 ms blocks) before each block of the capture."""
    with open(path, "rb") as f:
        data = f.read()
    count = len(data) // 2
    values = struct.unpack("<%dh" % count, data[:count * 2])
    times = [0.0]
    step = kBlock * 2
    for i in range(0, count - step + 1, step):
        block = values[i:i + step]
        loud = max(block) > 2500 or min(block) < -2500
        times.append(times[-1] + (kBlock / kRate if loud else 0.0))
    return times


def time_at(times, offset):
    block = int(offset // (kBlock * kFrameBytes))
    return times[max(0, min(block, len(times) - 1))]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("capture")
    p.add_argument("samples")
    p.add_argument("fps", type=float)
    p.add_argument("--max-frames", type=float, default=1.0)
    p.add_argument("--skip", type=float, default=2.0)
    a = p.parse_args()
    times = sound_times(a.capture)
    lows, highs = [], []
    skip_until = -1.0
    for line in open(a.samples):
        fields = line.split()
        if len(fields) == 2 and fields[0] == "reset":
            skip_until = time_at(times, int(fields[1])) + a.skip
            continue
        if len(fields) != 3 or int(fields[2]) < 0:
            continue
        before, after, frame = int(fields[0]), int(fields[1]), int(fields[2])
        b = time_at(times, before)
        e = time_at(times, after)
        if b <= 0 or e <= skip_until:
            continue
        lows.append(frame - e * a.fps)
        highs.append(frame + 1 - b * a.fps)
    if len(lows) < 10:
        print("only %d captures could be judged" % len(lows))
        return 1
    spread = max(lows) - min(highs)
    widths = sorted(h - l for l, h in zip(lows, highs))
    # The width of one capture's interval is what a capture can tell: the
    # frame's own length plus the sound played while the capture was taken.
    print("captures=%d lead_frames=%.2f..%.2f spread_frames=%.3f median_capture_width_frames=%.2f" %
          (len(lows), max(lows), min(highs), spread, widths[len(widths) // 2]))
    if spread > 2 * a.max_frames:
        print("MISMATCH: no one lead fits every capture within %.3f frames (spread %.3f)" % (a.max_frames, spread))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

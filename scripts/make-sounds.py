#!/usr/bin/env python3
"""Writes the lobby's five sounds into resources/sounds/ as mono PCM WAVE files.

Each sound is a short chime: a few notes, each a sine with two soft overtones and a quick attack
and an exponential fade. Run it again after changing a recipe; the files are committed.
"""
import math
import struct
import wave
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "resources" / "sounds"

# name: (sample rate, bytes per sample, [(start s, frequency Hz, length s, loudness)])
SOUNDS = {
    # Someone entered a watched room: a bright rising pair.
    "enteralert.wav": (12500, 1, [(0.00, 659.3, 0.35, 0.8), (0.12, 987.8, 0.45, 0.8)]),
    # A friend arrived: a gentle major arpeggio.
    "friends.wav": (44100, 2, [(0.00, 523.3, 0.50, 0.6), (0.10, 659.3, 0.50, 0.6), (0.20, 784.0, 0.60, 0.6)]),
    # News: one soft bell.
    "news.wav": (8000, 1, [(0.00, 880.0, 0.60, 0.7)]),
    # A private message: a falling ding-dong.
    "private.wav": (44100, 2, [(0.00, 784.0, 0.40, 0.7), (0.16, 659.3, 0.55, 0.7)]),
    # A tournament: a short rising fanfare.
    "tourney.wav": (11025, 1, [(0.00, 523.3, 0.25, 0.6), (0.09, 784.0, 0.25, 0.6), (0.18, 1046.5, 0.45, 0.7)]),
}

OVERTONES = [(1.0, 1.0), (2.0, 0.3), (3.0, 0.12)]
ATTACK = 0.005


def note_sample(t, frequency, length, loudness):
    if t < 0 or t > length:
        return 0.0
    envelope = min(t / ATTACK, 1.0) * math.exp(-5.0 * t / length)
    tone = sum(weight * math.sin(2 * math.pi * frequency * ratio * t) for ratio, weight in OVERTONES)
    return loudness * envelope * tone / sum(weight for _, weight in OVERTONES)


def render(rate, width, notes):
    duration = max(start + length for start, _, length, _ in notes) + 0.02
    frames = bytearray()
    for i in range(int(duration * rate)):
        t = i / rate
        value = sum(note_sample(t - start, f, length, loud) for start, f, length, loud in notes)
        value = max(-1.0, min(1.0, value * 0.8))
        if width == 1:
            frames.append(int(round(128 + value * 127)))  # 8-bit WAVE is unsigned
        else:
            frames += struct.pack("<h", int(round(value * 32767)))
    return bytes(frames)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, (rate, width, notes) in SOUNDS.items():
        with wave.open(str(OUT / name), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(width)
            out.setframerate(rate)
            out.writeframes(render(rate, width, notes))


if __name__ == "__main__":
    main()

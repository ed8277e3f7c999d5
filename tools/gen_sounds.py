#!/usr/bin/env python3
"""Synthesises the game's sound clips into assets/sounds/ (16-bit PCM WAV).

Everything is built from sines, wavetables, envelopes and filtered noise with a fixed seed, so
running it again gives the same files byte for byte. The outputs are committed; the game and CI
only read them. Python 3 standard library only.

    python3 tools/gen_sounds.py [output folder]

Music loops are rendered into a circular buffer (note tails wrap to the start) and filtered in
two passes around the loop, so they repeat without a seam. The engine loop places its firings
around a circular buffer for the same reason; the player plays it at pitch 0.25, so it is
authored four times higher (and at 44.1 kHz) than it is heard.
"""

import math
import os
import random
import struct
import sys
import wave

SR = 22050
TAU = 2.0 * math.pi
TABLE = 2048
rng = random.Random(20240611)


# ---------------------------------------------------------------- building blocks


def midi(n):
    return 440.0 * 2.0 ** ((n - 69) / 12.0)


_tables = {}


def table(kind, harmonics):
    """A single-cycle wavetable with `harmonics` partials: saw, square or sine-ish organ."""
    key = (kind, harmonics)
    if key in _tables:
        return _tables[key]
    parts = []
    for k in range(1, harmonics + 1):
        if kind == "saw":
            parts.append((k, 1.0 / k))
        elif kind == "square" and k % 2 == 1:
            parts.append((k, 1.0 / k))
        elif kind == "organ" and k in (1, 2, 3, 4, 6, 8):
            parts.append((k, {1: 1.0, 2: 0.5, 3: 0.3, 4: 0.2, 6: 0.1, 8: 0.06}[k]))
    t = [0.0] * TABLE
    for k, a in parts:
        w = TAU * k / TABLE
        for i in range(TABLE):
            t[i] += a * math.sin(w * i)
    peak = max(abs(x) for x in t) or 1.0
    t = [x / peak for x in t]
    _tables[key] = t
    return t


def band_limit(freq, sr, most=40):
    return max(1, min(most, int(sr * 0.45 / max(freq, 1.0))))


def osc(kind, freq, n, sr=SR, phase=0.0, harmonics=None, vibrato=(0.0, 0.0)):
    """n samples of a wavetable oscillator; vibrato is (rate Hz, depth in semitones)."""
    t = table(kind, harmonics or band_limit(freq, sr))
    out = [0.0] * n
    ph = phase * TABLE
    inc = freq * TABLE / sr
    vr, vd = vibrato
    for i in range(n):
        if vd:
            ph += inc * 2.0 ** (vd * math.sin(TAU * vr * i / sr) / 12.0)
        else:
            ph += inc
        ph %= TABLE
        out[i] = t[int(ph)]
    return out


def env_exp(n, decay, sr=SR, attack=0.002):
    """Fast attack, exponential decay (decay = seconds to fall to 1/e)."""
    a = max(1, int(attack * sr))
    return [(i / a if i < a else 1.0) * math.exp(-(i / sr) / decay) for i in range(n)]


def env_adsr(n, a, d, s, r, sr=SR):
    na, nd, nr = max(1, int(a * sr)), max(1, int(d * sr)), max(1, int(r * sr))
    out = [0.0] * n
    for i in range(n):
        if i < na:
            v = i / na
        elif i < na + nd:
            v = 1.0 - (1.0 - s) * (i - na) / nd
        else:
            v = s
        left = n - i
        if left < nr:
            v *= left / nr
        out[i] = v
    return out


def mul(a, b):
    return [x * y for x, y in zip(a, b)]


def scale(a, g):
    return [x * g for x in a]


def noise(n):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def svf(x, cutoff, q=0.7, mode="low", sr=SR, state=None):
    """Trapezoidal state-variable filter (stable at any cutoff); cutoff is a number or a
    per-sample list."""
    ic1 = ic2 = 0.0
    if state:
        ic1, ic2 = state
    k = 1.0 / q
    out = [0.0] * len(x)
    const = not isinstance(cutoff, list)

    def coefficients(fc):
        g = math.tan(math.pi * min(max(fc, 10.0), sr * 0.45) / sr)
        a1 = 1.0 / (1.0 + g * (g + k))
        return a1, g * a1, g * g * a1

    if const:
        a1, a2, a3 = coefficients(cutoff)
    for i, v0 in enumerate(x):
        if not const:
            a1, a2, a3 = coefficients(cutoff[i])
        v3 = v0 - ic2
        v1 = a1 * ic1 + a2 * v3
        v2 = ic2 + a2 * ic1 + a3 * v3
        ic1 = 2.0 * v1 - ic1
        ic2 = 2.0 * v2 - ic2
        out[i] = v2 if mode == "low" else v1 if mode == "band" else v0 - k * v1 - v2
    if state is not None:
        state[:] = [ic1, ic2]
    return out


def svf_loop(x, cutoff, q=0.7, mode="low", sr=SR):
    """Filters a loop seamlessly: the first pass only warms the filter state up."""
    st = [0.0, 0.0]
    svf(x, cutoff, q, mode, sr, st)
    return svf(x, cutoff, q, mode, sr, st)


def add(buf, start, x, gain=1.0, wrap=False):
    n = len(buf)
    for i, v in enumerate(x):
        j = start + i
        if wrap:
            j %= n
        elif j >= n:
            break
        buf[j] += v * gain


def soft_clip(x, drive=1.0):
    return [math.tanh(v * drive) for v in x]


def normalise(x, peak):
    m = max(abs(v) for v in x) or 1.0
    return [v * peak / m for v in x]


def fade_out(x, seconds, sr=SR):
    n = min(len(x), int(seconds * sr))
    for i in range(n):
        x[len(x) - n + i] *= 1.0 - i / n
    return x


def write(folder, name, x, sr=SR):
    path = os.path.join(folder, name + ".wav")
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in x)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(sr)
        w.writeframes(frames)
    print(f"{name:12s} {len(x) / sr:6.2f} s  {os.path.getsize(path) // 1024:5d} KiB")


# ---------------------------------------------------------------- instruments


def pluck(freq, dur, bright=0.12, body=0.5, kind="saw"):
    """A plucked synth: bright partials fade faster than the body, like a closing filter."""
    n = int(dur * SR)
    hi = osc(kind, freq, n, harmonics=band_limit(freq, SR, 24))
    lo = osc(kind, freq, n, harmonics=3)
    out = [0.0] * n
    for i in range(n):
        t = i / SR
        w = math.exp(-t / bright)
        a = (min(1.0, i / 40.0)) * math.exp(-t / body)
        out[i] = a * (w * hi[i] + (1.0 - w) * lo[i])
    return fade_out(out, 0.01)


def bass(freq, dur):
    n = int(dur * SR)
    sub = osc("organ", freq, n, harmonics=1)
    out = pluck(freq, dur, bright=0.06, body=0.35, kind="square")
    e = env_adsr(n, 0.003, 0.08, 0.8, 0.03)
    return [0.6 * o + 0.7 * s * ev for o, s, ev in zip(out, sub, e)]


def epiano(freq, dur, vel=1.0):
    """Two-operator FM electric piano: the bell-like index fades into a soft sine tine."""
    n = int(dur * SR)
    out = [0.0] * n
    w = TAU * freq / SR
    for i in range(n):
        t = i / SR
        index = 1.6 * math.exp(-t / 0.25) + 0.15
        amp = min(1.0, i / 30.0) * math.exp(-t / 0.9)
        out[i] = amp * math.sin(w * i + index * math.sin(w * i))
        out[i] += 0.15 * amp * math.exp(-t / 0.05) * math.sin(w * 14.0 * i)  # the tine's tick
    return scale(fade_out(out, 0.05), vel)


def bell(freq, dur, ratio=3.5, index=2.0, decay=0.6):
    n = int(dur * SR)
    out = [0.0] * n
    w = TAU * freq / SR
    # Keep the upper sidebands below Nyquist so high bells do not alias into junk.
    index = min(index, max(0.0, (SR * 0.42) / (freq * ratio) - 1.0))
    for i in range(n):
        t = i / SR
        env = min(1.0, i / 20.0) * math.exp(-t / decay)
        out[i] = env * math.sin(w * i + index * math.exp(-t / (decay * 0.5)) * math.sin(w * ratio * i))
    return fade_out(out, 0.02)


def pad(freqs, dur, cutoff=1400.0):
    """Detuned saws per note, low-passed, with slow attack and release."""
    n = int(dur * SR)
    out = [0.0] * n
    for f in freqs:
        for det in (-0.12, 0.12):
            fr = f * 2.0 ** (det / 12.0)
            add(out, 0, osc("saw", fr, n, phase=rng.random(), harmonics=band_limit(fr, SR, 18)))
    out = svf(out, cutoff, 0.8)
    return mul(out, env_adsr(n, 0.08, 0.3, 0.7, 0.25))


def kick(dur=0.45, punch=1.0):
    n = int(dur * SR)
    out = [0.0] * n
    ph = 0.0
    for i in range(n):
        t = i / SR
        f = 48.0 + 120.0 * math.exp(-t / 0.035)
        ph += TAU * f / SR
        out[i] = math.sin(ph) * math.exp(-t / 0.18)
    click = svf(noise(200), 3000, 0.7)
    add(out, 0, mul(click, env_exp(200, 0.002)), 0.4 * punch)
    return out


def snare(dur=0.25, tone=185.0):
    n = int(dur * SR)
    body = mul(osc("organ", tone, n, harmonics=2), env_exp(n, 0.05))
    rattle = mul(svf(noise(n), 4500, 0.9, "high"), env_exp(n, 0.07))
    return [0.5 * b + 0.8 * r for b, r in zip(body, rattle)]


def clap(dur=0.25):
    n = int(dur * SR)
    src = svf(noise(n), 1500, 1.5, "band")
    out = [0.0] * n
    for burst in (0, 0.011, 0.022):
        s = int(burst * SR)
        for i in range(s, n):
            t = (i - s) / SR
            out[i] += src[i] * math.exp(-t / (0.12 if burst == 0.022 else 0.006))
    return scale(out, 1.6)


def hat(dur=0.06, open_=False):
    n = int((0.35 if open_ else dur) * SR)
    x = svf(noise(n), 8000, 0.9, "high")
    return mul(x, env_exp(n, 0.12 if open_ else 0.018))


def cymbal(dur=1.6):
    n = int(dur * SR)
    x = svf(noise(n), 6000, 0.6, "high")
    return mul(x, env_exp(n, 0.5))


def shaker(dur=0.08):
    n = int(dur * SR)
    x = svf(noise(n), 6500, 1.2, "band")
    return mul(x, env_adsr(n, 0.015, 0.02, 0.3, 0.04))


# ---------------------------------------------------------------- music loops


def gameplay():
    """A driving A-minor loop at 128 BPM, eight bars: Am F C G twice, the arp joins the second time."""
    bpm = 128.0
    beat = 60.0 / bpm
    bars = 8
    n = int(round(bars * 4 * beat * SR))
    at = lambda b: int(round(b * beat * SR))  # noqa: E731  sample at beat b
    drums = [0.0] * n
    music = [0.0] * n
    bassbus = [0.0] * n
    chords = [(57, [57, 60, 64]), (53, [53, 57, 60]), (48, [55, 60, 64]), (55, [55, 59, 62])]
    k, sn, cl = kick(), snare(), clap()
    for bar in range(bars):
        b0 = bar * 4
        for q in range(4):
            add(drums, at(b0 + q), k, 1.0, wrap=True)
        for q in (1, 3):
            add(drums, at(b0 + q), sn, 0.45, wrap=True)
            add(drums, at(b0 + q), cl, 0.35, wrap=True)
        for e in range(8):
            if e % 2 == 1:
                add(drums, at(b0 + e / 2), hat(), 0.35, wrap=True)
        for s in range(16):
            if s % 2 == 1 and bar >= 4:
                add(drums, at(b0 + s / 4), hat(0.03), 0.12, wrap=True)
        if bar % 2 == 1:
            add(drums, at(b0 + 3.5), hat(open_=True), 0.3, wrap=True)
        if bar == 7:  # a snare run into the loop point
            for s in (3.25, 3.5, 3.75):
                add(drums, at(b0 + s), sn, 0.3 + 0.1 * (s - 3), wrap=True)
        root, notes = chords[bar % 4]
        # Off-beat octave bass: root on the beat, the octave between.
        for e in range(8):
            note = root - 24 + (12 if e % 2 else 0)
            add(bassbus, at(b0 + e / 2), bass(midi(note), beat / 2 * 0.95), 0.55, wrap=True)
        add(music, at(b0), pad([midi(x) for x in notes], 4 * beat + 0.2, 1600.0), 0.16, wrap=True)
        if bar >= 4:
            arp = notes + [notes[0] + 12]
            for s in range(16):
                f = midi(arp[[0, 1, 2, 3, 2, 1, 2, 3][s % 8]] + 12)
                add(music, at(b0 + s / 4), pluck(f, beat / 2, 0.05, 0.15), 0.09, wrap=True)
        # A short lead hook on the last beat of every second bar.
        if bar % 2 == 1:
            for off, step in ((3.0, 0), (3.25, 3), (3.5, 7)):
                f = midi(notes[0] + 12 + step)
                add(music, at(b0 + off), pluck(f, beat * 0.6, 0.1, 0.2, "square"), 0.08, wrap=True)
    add(drums, 0, cymbal(), 0.25, wrap=True)
    # The kick ducks the pad and the bass a little: the classic pump.
    duck = [1.0] * n
    for q in range(bars * 4):
        s = at(q)
        for i in range(int(0.18 * SR)):
            duck[(s + i) % n] = min(duck[(s + i) % n], 0.45 + 0.55 * (i / (0.18 * SR)) ** 0.7)
    bassbus = svf_loop(bassbus, 900.0, 0.9)
    mixbus = [d + (m + b) * u for d, m, b, u in zip(drums, music, bassbus, duck)]
    # Only the loudest kicks touch the gentle saturation; the rest stays clean.
    return normalise(soft_clip(normalise(mixbus, 0.8), 0.9), 0.6)


def menu():
    """A laid-back C-major loop at 92 BPM, four bars: Cmaj7 Am7 Fmaj7 G6, electric piano and brushes."""
    bpm = 92.0
    beat = 60.0 / bpm
    bars = 4
    n = int(round(bars * 4 * beat * SR))
    at = lambda b: int(round(b * beat * SR))  # noqa: E731
    drums = [0.0] * n
    keys = [0.0] * n
    bassbus = [0.0] * n
    chords = [
        (48, [52, 55, 59, 60]),
        (45, [52, 55, 57, 60]),
        (41, [52, 57, 60, 64]),
        (43, [50, 55, 59, 64]),
    ]
    melody = [
        (0.0, 76, 1.0), (1.5, 74, 0.5), (2.0, 72, 1.5),
        (4.0, 72, 1.0), (5.5, 71, 0.5), (6.0, 69, 1.5),
        (8.0, 69, 1.0), (9.5, 71, 0.5), (10.0, 72, 1.0), (11.0, 76, 1.0),
        (12.0, 74, 2.0), (14.5, 71, 0.5), (15.0, 67, 1.0),
    ]
    k = kick(0.4, 0.5)
    rim = snare(0.15, 330.0)
    for bar in range(bars):
        b0 = bar * 4
        add(drums, at(b0), k, 0.8, wrap=True)
        add(drums, at(b0 + 2.5), k, 0.6, wrap=True)
        for q in (1, 3):
            add(drums, at(b0 + q), rim, 0.3, wrap=True)
            add(drums, at(b0 + q), clap(), 0.15, wrap=True)
        for s in range(16):
            add(drums, at(b0 + s / 4), shaker(), 0.10 if s % 2 else 0.05, wrap=True)
        root, notes = chords[bar]
        for off, length in ((0.0, 1.4), (1.5, 0.9), (2.5, 1.4)):
            for j, m in enumerate(notes):
                # A slight strum, lowest note first.
                add(keys, at(b0 + off) + j * 90, epiano(midi(m), length * beat + 0.4, 0.7), 0.11, wrap=True)
        for off, step, length in ((0.0, 0, 1.4), (1.5, 7, 0.5), (2.5, 12, 0.9), (3.5, 10, 0.45)):
            add(bassbus, at(b0 + off), bass(midi(root - 12 + step), length * beat), 0.5, wrap=True)
    for off, m, length in melody:
        add(keys, at(off), bell(midi(m), length * beat + 0.5, 2.0, 1.2, 0.7), 0.12, wrap=True)
    # A dotted-eighth echo on the keys gives the room some depth.
    delay = at(0.75)
    echo = [0.0] * n
    tap = keys
    for _ in range(3):
        repeat = [0.0] * n
        add(repeat, delay, tap, 0.35, wrap=True)
        echo = [a + b for a, b in zip(echo, repeat)]
        tap = repeat
    echo = svf_loop(echo, 2500.0)
    bassbus = svf_loop(bassbus, 700.0, 0.8)
    mixbus = [d + kk + e + b for d, kk, e, b in zip(drums, keys, echo, bassbus)]
    return normalise(soft_clip(mixbus, 1.1), 0.65)


# ---------------------------------------------------------------- jingles and effects


def chord_sum(parts, dur):
    out = [0.0] * int(dur * SR)
    for start, x, g in parts:
        add(out, int(start * SR), x, g)
    return out


def complete():
    """Major arpeggio up to a held chord, with a sparkle."""
    notes = [72, 76, 79, 84]
    parts = []
    for i, m in enumerate(notes):
        parts.append((i * 0.11, pluck(midi(m), 0.5, 0.08, 0.3, "square"), 0.35))
        parts.append((i * 0.11, bell(midi(m + 12), 0.5, 3.0, 1.0, 0.25), 0.15))
    for m in (72, 76, 79, 84):
        parts.append((0.5, pluck(midi(m), 1.6, 0.2, 0.7), 0.25))
        parts.append((0.5, epiano(midi(m - 12), 1.6), 0.2))
    parts.append((0.5, bass(midi(48), 1.2), 0.5))
    for i in range(10):
        parts.append((0.5 + i * 0.07, bell(midi(96 + [0, 4, 7, 12][i % 4]), 0.4, 2.0, 0.8, 0.15), 0.06))
    return normalise(soft_clip(chord_sum(parts, 2.3)), 0.85)


def fail():
    """A sagging 'wah wah wah wahhh' down the chromatic scale."""
    parts = []
    for i, m in enumerate([67, 66, 65]):
        n = int(0.32 * SR)
        tone = osc("square", midi(m), n, harmonics=9)
        cut = [400 + 1800 * math.sin(math.pi * j / n) for j in range(n)]
        parts.append((i * 0.36, mul(svf(tone, cut, 2.0), env_adsr(n, 0.02, 0.05, 0.8, 0.06)), 0.5))
    n = int(1.2 * SR)
    tone = osc("square", midi(64), n, harmonics=9, vibrato=(5.5, 0.35))
    cut = [300 + 1600 * math.exp(-j / (0.5 * SR)) * min(1.0, j / (0.08 * SR)) for j in range(n)]
    parts.append((1.08, mul(svf(tone, cut, 2.0), env_adsr(n, 0.03, 0.2, 0.7, 0.4)), 0.55))
    parts.append((1.08, bass(midi(40), 1.1), 0.4))
    return normalise(soft_clip(chord_sum(parts, 2.4)), 0.8)


def crash():
    """Thump, crunching metal and falling glass."""
    dur = 1.6
    n = int(dur * SR)
    out = [0.0] * n
    add(out, 0, kick(0.5, 1.5), 0.9)
    # Metal: inharmonic partials that ring and die.
    for _ in range(14):
        f = rng.uniform(300, 3200)
        d = rng.uniform(0.05, 0.35)
        m = int(min(dur, d * 5) * SR)
        add(out, int(rng.uniform(0, 0.04) * SR), mul(osc("organ", f, m, harmonics=1), env_exp(m, d)), 0.12)
    crunch = svf(noise(n), [3500 * math.exp(-i / (0.25 * SR)) + 300 for i in range(n)], 0.8)
    add(out, 0, mul(crunch, env_exp(n, 0.22)), 0.9)
    # Glass: little high pings scattered after the hit.
    for _ in range(22):
        start = rng.uniform(0.05, 1.0)
        f = rng.uniform(2500, 6000)
        m = int(0.12 * SR)
        add(out, int(start * SR), mul(osc("organ", f, m, harmonics=1), env_exp(m, 0.025)), 0.12 * (1.1 - start))
    return normalise(soft_clip(fade_out(out, 0.2), 1.5), 0.9)


def coin():
    """Two quick bright tones a fourth apart."""
    parts = [
        (0.0, pluck(midi(83), 0.09, 0.05, 0.2, "square"), 0.5),
        (0.07, pluck(midi(88), 0.35, 0.08, 0.15, "square"), 0.5),
        (0.07, bell(midi(100), 0.3, 2.0, 0.6, 0.1), 0.2),
    ]
    return normalise(chord_sum(parts, 0.45), 0.7)


def button():
    """A soft, woody click."""
    n = int(0.09 * SR)
    out = [0.0] * n
    ph = 0.0
    for i in range(n):
        t = i / SR
        ph += TAU * (700 + 900 * math.exp(-t / 0.008)) / SR
        out[i] = math.sin(ph) * math.exp(-t / 0.018)
    add(out, 0, mul(svf(noise(300), 5000, 0.8, "band"), env_exp(300, 0.003)), 0.5)
    return normalise(fade_out(out, 0.01), 0.6)


def cash():
    """A cascade of coins settling, over a register's ring."""
    parts = []
    t = 0.0
    for i in range(12):
        m = rng.choice([84, 86, 88, 91, 93, 96])
        parts.append((t, bell(midi(m), 0.3, 2.4, 1.2, 0.08), 0.25 * (1.0 - i / 16)))
        t += rng.uniform(0.035, 0.08)
    parts.append((0.0, bell(midi(96), 1.0, 3.5, 2.0, 0.35), 0.3))
    parts.append((0.02, bell(midi(103), 0.9, 2.0, 1.0, 0.3), 0.2))
    return normalise(soft_clip(chord_sum(parts, 1.2)), 0.75)


def dailybonus():
    """A rising sparkle run to a bright chord."""
    parts = []
    run = [72, 76, 79, 83, 84, 88, 91, 95, 96]
    for i, m in enumerate(run):
        parts.append((i * 0.055, bell(midi(m), 0.35, 2.0, 0.9, 0.12), 0.22))
    for m in (84, 88, 91, 96):
        parts.append((0.5, pluck(midi(m), 1.0, 0.15, 0.45), 0.18))
    shimmer = int(1.0 * SR)
    sh = svf(noise(shimmer), 9000, 0.8, "high")
    parts.append((0.45, mul(sh, env_adsr(shimmer, 0.05, 0.2, 0.4, 0.6)), 0.06))
    return normalise(soft_clip(chord_sum(parts, 1.6)), 0.8)


def key():
    """Two bell notes and a magic shimmer."""
    parts = [
        (0.0, bell(midi(88), 0.5, 3.0, 1.5, 0.2), 0.4),
        (0.09, bell(midi(95), 0.6, 3.0, 1.5, 0.3), 0.4),
    ]
    for i in range(8):
        parts.append((0.12 + i * 0.04, bell(midi(100 + (i % 3) * 3), 0.25, 2.0, 0.5, 0.06), 0.1))
    return normalise(chord_sum(parts, 0.8), 0.75)


def overtake():
    """A passing car: band-passed air rushing by, the tone dropping as it goes past."""
    dur = 0.75
    n = int(dur * SR)
    cut = [900 + 2500 * math.exp(-((i / n - 0.4) ** 2) / 0.03) for i in range(n)]
    air = svf(noise(n), cut, 1.4, "band")
    envelope = [math.exp(-((i / n - 0.4) ** 2) / 0.025) for i in range(n)]
    out = mul(air, envelope)
    # A faint engine note with a Doppler drop.
    ph = 0.0
    for i in range(n):
        f = 220 * (1.15 if i / n < 0.4 else 0.87)
        ph += TAU * f / SR
        out[i] += 0.15 * envelope[i] * math.sin(ph) * (1 + 0.4 * math.sin(2 * ph))
    return normalise(out, 0.65)


def horn(freqs, beeps, dur):
    """A car horn: two detuned, slightly clipped tones through a small resonant cone."""
    out = [0.0] * int(dur * SR)
    for start, length in beeps:
        m = int(length * SR)
        tone = [0.0] * m
        for f in freqs:
            add(tone, 0, osc("square", f, m, harmonics=band_limit(f, SR, 15), vibrato=(30.0, 0.03)))
        tone = svf(soft_clip(tone, 1.8), 2200, 1.4, "low")
        add(out, int(start * SR), mul(tone, env_adsr(m, 0.012, 0.05, 0.85, 0.04)))
    return normalise(out, 0.7)


def tyreskid():
    """A rubber squeal: a wavering high tone over hissing grit, tailing off."""
    dur = 0.9
    n = int(dur * SR)
    out = [0.0] * n
    ph = 0.0
    wobble = svf(noise(n), 12.0, 0.7)
    wobble = normalise(wobble, 1.0)
    for i in range(n):
        f = 880 + 140 * wobble[i] - 120 * i / n
        ph += TAU * f / SR
        out[i] = math.sin(ph) + 0.35 * math.sin(2 * ph + 0.3) + 0.15 * math.sin(3 * ph)
    grit = svf(noise(n), 2500, 1.2, "band")
    add(out, 0, grit, 0.6)
    out = mul(out, env_adsr(n, 0.03, 0.1, 0.8, 0.45))
    return normalise(out, 0.55)


def engine_loop(sr=44100):
    """A four-cylinder cruise, authored four times higher than it is heard.

    Each firing is a short burst through the exhaust's resonances, placed at a period that
    wanders slowly and jitters a little from firing to firing, so three seconds of it (twelve
    as heard) never settle into a buzz. Intake hiss rides on each firing and brings the
    1-4 kHz (as heard) presence. The wander is periodic over the loop and every filter runs
    around the loop, so it repeats without a seam; the mean is taken out last.
    """
    cycles = 1200
    base = 110.0  # samples per firing at 44.1 kHz: about 400 Hz, 100 Hz at pitch 0.25
    loop_rng = random.Random(7301)
    periods = []
    for c in range(cycles):
        u = c / cycles
        wander = 0.025 * math.sin(TAU * 3 * u) + 0.015 * math.sin(TAU * 7 * u + 1.3)
        periods.append(base * (1.0 + wander) + loop_rng.uniform(-1.2, 1.2))
    n = int(round(sum(periods)))
    stretch = n / sum(periods)
    out = [0.0] * n
    formants = [
        (1300.0, 0.0040, 1.0),
        (4400.0, 0.0022, 0.55),
        (8200.0, 0.0014, 0.45),
        (12500.0, 0.0009, 0.3),
    ]
    m = int(base * 3)
    pulse = []
    for i in range(m):
        t = i / sr
        v = 0.0
        for f, d, a in formants:
            v += a * math.sin(TAU * f * t) * math.exp(-t / d)
        pulse.append(v * min(1.0, i / 4.0))
    # The low thump of a firing: one damped cycle at the firing rate.
    thump = [math.sin(TAU * i / base) * math.exp(-i / (0.6 * base)) for i in range(m)]
    hiss = svf_loop(noise(n), 7000.0, 0.8, "band", sr)
    hiss_env = [0.0] * n
    at = 0.0
    for c in range(cycles):
        # Cylinder 1 is a little stronger; each firing varies a little in strength.
        a = (1.0 if c % 4 == 0 else 0.82) * loop_rng.uniform(0.85, 1.15)
        start = int(round(at))
        add(out, start, pulse, a, wrap=True)
        add(out, start, thump, 0.7 * a, wrap=True)
        for i in range(int(base)):
            hiss_env[(start + i) % n] += a * math.exp(-i / (0.3 * base))
        at += periods[c] * stretch
    out = [o + 0.5 * h * e for o, h, e in zip(out, hiss, hiss_env)]
    out = svf_loop(out, 17000.0, 0.7, "low", sr)
    out = soft_clip(normalise(out, 0.9), 1.0)
    mean = sum(out) / n
    out = [v - mean for v in out]
    return normalise(out, 0.45)


def lightsweep():
    """A short rising shimmer."""
    dur = 0.8
    n = int(dur * SR)
    out = [0.0] * n
    for voice in range(6):
        ph = rng.random() * TAU
        base = 1200 * 2 ** (voice / 3.0)
        for i in range(n):
            t = i / n
            f = base * (1 + 0.8 * t) * (1 + 0.004 * math.sin(TAU * 6 * i / SR + voice))
            ph += TAU * f / SR
            out[i] += math.sin(ph) / (1 + voice * 0.5)
    air = svf(noise(n), [3000 + 7000 * i / n for i in range(n)], 1.0, "band")
    add(out, 0, air, 0.8)
    out = mul(out, [math.sin(math.pi * min(1.0, i / n * 1.15)) ** 2 for i in range(n)])
    return normalise(out, 0.5)


# ---------------------------------------------------------------- main


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "sounds")
    os.makedirs(folder, exist_ok=True)
    clips = [
        ("menu", menu),
        ("gameplay", gameplay),
        ("crash", crash),
        ("complete", complete),
        ("fail", fail),
        ("coin", coin),
        ("button", button),
        ("cash", cash),
        ("dailybonus", dailybonus),
        ("key", key),
        ("overtake", overtake),
        ("horn1", lambda: horn([midi(66), midi(70)], [(0.0, 0.45)], 0.5)),
        ("horn2", lambda: horn([midi(61), midi(64)], [(0.0, 0.55)], 0.6)),
        ("horn3", lambda: horn([midi(69), midi(73)], [(0.0, 0.14), (0.2, 0.3)], 0.55)),
        ("tyreskid", tyreskid),
        ("lightsweep", lightsweep),
    ]
    for name, make in clips:
        write(folder, name, make())
    write(folder, "engine", engine_loop(44100), 44100)


if __name__ == "__main__":
    main()

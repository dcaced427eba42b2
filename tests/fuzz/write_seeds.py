#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpora of the binary fuzz targets into corpus/<target>.

The targets read their input through libFuzzer's FuzzedDataProvider, which
takes raw byte runs from the front of the input and integers from its end
(each integer little-endian, the first one consumed last in the file).
Input mirrors those calls, so each seed below reads as the choices it makes.
Run it after changing what a target consumes: python3 write_seeds.py
"""
import pathlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"



class Input:
    def __init__(self):
        self.front = bytearray()
        self.tail = []

    def integral(self, low, high, value, bits):
        assert low <= value <= high
        span, size = high - low, 0
        while size * 8 < bits and span >> (size * 8) > 0:
            size += 1
        self.tail.append((value - low).to_bytes(size, "little"))

    def boolean(self, value):
        self.integral(0, 255, int(value), 8)

    def int32(self, value):
        self.integral(-2**31, 2**31 - 1, value, 32)

    def int64(self, value):
        self.integral(-2**63, 2**63 - 1, value, 64)

    def raw(self, data):
        self.front += data

    def encode(self):
        return bytes(self.front) + b"".join(reversed(self.tail))


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# fixed_point_fuzzer: per call an operation (itox, xtoi, add/sub, mulx,
# divx), frac_bits (in 0..63, or any int32), then x and y.
def fixed_point_call(seed, operation, frac_bits, x, y):
    seed.integral(0, 4, operation, 32)
    in_domain = 0 <= frac_bits <= 63
    seed.boolean(in_domain)
    if in_domain:
        seed.integral(0, 63, frac_bits, 32)
    else:
        seed.int32(frac_bits)
    seed.int64(x)
    seed.int64(y)


def fixed_point_seeds():
    low, high = -2**63, 2**63 - 1
    operands = [(3, 2), (-3, 2), (3, -2), (-3, -2), (98304, 98304),
                (high, 1), (low, -1), (low, low), (1, 0), (-1, high)]
    names = ["itox", "xtoi", "add_sub", "mulx", "divx"]
    for operation, name in enumerate(names):
        seed = Input()
        for frac_bits in (0, 1, 16, 31, 32, 62, 63):
            for x, y in operands:
                fixed_point_call(seed, operation, frac_bits, x, y)
        write("fixed_point_fuzzer", name, seed.encode())
    seed = Input()
    for operation in range(5):
        for frac_bits in (-1, 64, -2**31, 2**31 - 1):
            fixed_point_call(seed, operation, frac_bits, low + 1, 7)
    write("fixed_point_fuzzer", "out_of_domain_frac_bits", seed.encode())


# audio_fuzzer: sample width, rate, channels, then per period its length
# and how its samples are made.
RATES = [48000, 44100, 32000, 16000, 8000]
ZERO, ONE, WINDOW, WINDOW_PLUS_ONE, ANY = range(5)
RAW, DC, SQUARE, CLICK, MOST_NEGATIVE = range(5)


class Stream:
    def __init__(self, wide, rate, channels):
        self.seed = Input()
        self.bits = 32 if wide else 16
        self.channels = channels
        self.window = -(-rate // 100)
        self.seed.boolean(wide)
        self.seed.integral(0, 4, RATES.index(rate), 64)
        self.seed.integral(1, 4, channels, 16)

    def frames(self, choice, count=0):
        self.seed.integral(0, 4, choice, 32)
        if choice == ANY:
            self.seed.integral(0, 700, count, 32)
        return {ZERO: 0, ONE: 1, WINDOW: self.window,
                WINDOW_PLUS_ONE: self.window + 1, ANY: count}[choice]

    def sample(self, value):
        self.seed.integral(-2**(self.bits - 1), 2**(self.bits - 1) - 1, value,
                           self.bits)

    def period(self, choice, shape, count=0, level=0, half_period=1,
               noise=b""):
        frames = self.frames(choice, count)
        self.seed.integral(0, 4, shape, 32)
        samples = frames * self.channels
        if shape == RAW:
            self.seed.raw((noise * samples * 4)[:samples * self.bits // 8])
        elif shape == DC:
            self.sample(level)
        elif shape == SQUARE:
            full_scale = level is None
            self.seed.boolean(full_scale)
            if not full_scale:
                self.seed.integral(0, 2**(self.bits - 1) - 1, level,
                                   self.bits)
            self.seed.integral(1, 1000, half_period, 32)
        elif shape == CLICK and samples > 0:
            self.seed.integral(0, samples - 1, samples // 2, 64)
            self.sample(level)


def audio_seeds():
    full = {16: 2**15 - 1, 32: 2**31 - 1}
    for wide in (False, True):
        bits = 32 if wide else 16
        stream = Stream(wide, 48000, 2)
        for _ in range(10):
            stream.period(WINDOW, SQUARE, level=None, half_period=24)
        stream.period(ONE, SQUARE, level=None)
        stream.period(ZERO, CLICK)
        write("audio_fuzzer", f"full_scale_square_{bits}", stream.seed.encode())

        stream = Stream(wide, 44100, 1)
        for level in (3, full[bits], 1, full[bits] // 2, 0, -full[bits] - 1):
            stream.period(WINDOW_PLUS_ONE, DC, level=level)
            stream.period(ANY, CLICK, count=400, level=level)
        write("audio_fuzzer", f"level_jumps_{bits}", stream.seed.encode())

        stream = Stream(wide, 8000, 4)
        for count in (0, 1, 80, 81, 700, 333):
            stream.period(ANY, MOST_NEGATIVE, count=count)
            stream.period(ONE, CLICK, level=-full[bits] - 1)
        write("audio_fuzzer", f"most_negative_runs_{bits}",
              stream.seed.encode())

        stream = Stream(wide, 16000 if wide else 32000, 3)
        for count in (160, 1, 0, 321, 7):
            stream.period(ANY, RAW, count=count,
                          noise=bytes(range(7, 256, 13)))
        write("audio_fuzzer", f"noise_{bits}", stream.seed.encode())


if __name__ == "__main__":
    fixed_point_seeds()
    audio_seeds()

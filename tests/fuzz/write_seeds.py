#!/usr/bin/env python3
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


if __name__ == "__main__":
    fixed_point_seeds()

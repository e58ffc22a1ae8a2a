#!/usr/bin/env python3
"""make_lh1_archive.py SEED OUT COUNT: an -lh1- archive of COUNT entries for the
benchmark, each a copy of the one level 0 entry of SEED (the -lh1- archive that
LHarc 1.13c wrote, kept among the archive fuzzer's seeds, behind its first byte)
under a name of its own. No tool here writes -lh1-, so the data is real LHarc's."""
import struct
import sys


def main(seed_path, out_path, count):
    seed = open(seed_path, "rb").read()[1:]  # the fuzzer's cancel byte first
    size = seed[0] + 2
    assert seed[2:7] == b"-lh1-" and seed[20] == 0, "a level 0 -lh1- entry"
    packed = struct.unpack_from("<I", seed, 7)[0]
    name_len = seed[21]
    body = seed[2:21]  # method .. level
    rest = seed[22 + name_len:size]  # CRC and what follows the name
    data = seed[size:size + packed]
    with open(out_path, "wb") as out:
        for i in range(count):
            name = b"f%05d.txt" % i
            header = body + bytes([len(name)]) + name + rest
            out.write(bytes([len(header), sum(header) & 0xFF]) + header + data)
        out.write(b"\x00")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))

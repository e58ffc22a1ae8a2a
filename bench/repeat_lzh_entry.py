#!/usr/bin/env python3
"""repeat_lzh_entry.py SEED OUT COUNT: an archive of COUNT entries, each a copy of
the one entry of SEED (an archive of level 2 headers, as jlha writes it, whose
entry's name holds "00") under a name of its own, "00" replaced by the copy's
number. Packing a large file once and copying it makes a large compressed archive
in seconds, where packing every file would take minutes."""
import struct
import sys


def crc16(data):
    """The CRC-16 of LHA headers and data (polynomial 0xA001, reflected)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def main(seed_path, out_path, count):
    if not 1 <= count <= 100:
        sys.exit("COUNT must be 1 to 100: the copies are numbered with two digits")
    seed = open(seed_path, "rb").read()
    size = struct.unpack_from("<H", seed, 0)[0]
    packed = struct.unpack_from("<I", seed, 7)[0]
    if seed[20] != 2 or seed[size + packed:size + packed + 1] != b"\x00":
        sys.exit(f"{seed_path}: not one entry with a level 2 header")
    header = bytearray(seed[:size])
    data = seed[size:size + packed]
    # The extended headers: each starts with its size (2 bytes, itself included)
    # and its type; type 1 is the name, type 0 the CRC of the whole header.
    name_at = crc_at = None
    at = 24
    while at + 3 <= size:
        ext_size = struct.unpack_from("<H", header, at)[0]
        if ext_size == 0:
            break
        if header[at + 2] == 1:
            name_at = (at + 3, at + ext_size)
        elif header[at + 2] == 0 and ext_size == 5:
            crc_at = at + 3
        at += ext_size
    if name_at is None or b"00" not in header[name_at[0]:name_at[1]]:
        sys.exit(f"{seed_path}: the entry's name holds no 00")
    digits = header.index(b"00", name_at[0], name_at[1])
    with open(out_path, "wb") as out:
        for i in range(count):
            header[digits:digits + 2] = b"%02d" % i
            if crc_at is not None:
                header[crc_at:crc_at + 2] = b"\0\0"
                header[crc_at:crc_at + 2] = struct.pack("<H", crc16(header))
            out.write(header)
            out.write(data)
        out.write(b"\x00")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))

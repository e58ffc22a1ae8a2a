#!/usr/bin/env python3
"""Crafts small LHA archives byte by byte, for the archiver's tests.

Real archives come from jlha; this tool makes the ones no archiver would write:
names that climb out of the destination, link entries, wrong checksums, cut
archives, unknown methods, absurd sizes and headers that point backwards. Every
header is laid out exactly as the LHA header levels 0 to 3 define it, with the
level 0/1 header sum and the level 2/3 header CRC computed, so that a reader
refuses an archive only for the fault the test put in.

    craft_lzh.py OUT.lzh SPEC.json      (SPEC.json may be "-" for standard input)

SPEC is {"entries": [ENTRY, ...], "end_mark": true, "truncate": null,
"flip": [{"entry": i, "offset": n}], "append_hex": ""}. An ENTRY is an object:

  path        name, "\\" or "/" separated, UTF-8 (written as CP932)
  path_hex    the name's raw bytes instead, in hex
  raw_name    true: the whole path goes into the file-name field, unsplit
  level       header level 0-3 (default 2)
  method      "-lh0-" (files) or "-lhd-" (folders) by default; any 5 characters
  dir         true for a folder entry
  dir_hex     levels 1-3: the folder extended header's raw bytes, in hex (the
              path then goes whole into the name)
  os          the header's system byte, a character (default "U")
  data        the stored bytes as UTF-8 text, or data_hex, or
  fill        {"byte": n, "size": n} for larger stored data
  encode      true: compress the data for the entry's method with a minimal
              encoder (literals only, but a stream any decoder must take):
              -lh1- (LHarc), -lz5- and -lzs- (LArc), -lh4- to -lh7-, -lhx-
  mtime       Unix time (default 2020-01-02 03:04:06 UTC)
  crc         data CRC-16 to write instead of the right one
  orig_size   uncompressed size to declare instead of the data's length
  comp_size   compressed size to declare instead of the data's length
  skip_size   level 1: the size field (data and extended headers) to declare
  large_size  [comp, orig]: 64-bit sizes in an extended header (levels 1-3)
  symlink     target: a Unix symbolic link entry ("name|target", mode 0120777)
  header_sum  level 0/1 header sum to write instead of the right one
  header_size level 3: the 32-bit header size to declare instead of the right one
  size_short  level 2: declare a header size this many bytes short (OS-9's LHa
              declares 2 bytes fewer than it writes)
  header_crc  levels 2-3: the header CRC to write instead of the right one
  extra_ext   levels 1-3: more extended headers, [{"type": n, "hex": "..."}]
  no_crc      level 0: end the header after the name (LArc writes no data CRC)

"truncate": keep only the first n bytes (negative: drop n bytes from the end).
"flip": invert one byte of an entry's stored data (offset from its start).
"""
import json
import struct
import sys

CRC_TABLE = []
for i in range(256):
    v = i
    for _ in range(8):
        v = (v >> 1) ^ 0xA001 if v & 1 else v >> 1
    CRC_TABLE.append(v)


def crc16(data, crc=0):
    for b in data:
        crc = CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def dos_time(unix_time):
    import time
    t = time.localtime(unix_time)
    tm = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    dt = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    return struct.pack("<HH", tm, dt)


def name_bytes(entry):
    if "path_hex" in entry:
        return bytes.fromhex(entry["path_hex"])
    return entry.get("path", "").encode("cp932")


def split_name(raw):
    """Splits raw CP932 bytes at separators that are characters of their own."""
    parts, cur, i = [], bytearray(), 0
    while i < len(raw):
        b = raw[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(raw):
            cur += raw[i:i + 2]
            i += 2
            continue
        if b in (0x5C, 0x2F):
            parts.append(bytes(cur))
            cur = bytearray()
        else:
            cur.append(b)
        i += 1
    parts.append(bytes(cur))
    return parts


def entry_data(entry):
    if "data_hex" in entry:
        return bytes.fromhex(entry["data_hex"])
    if "fill" in entry:
        return bytes([entry["fill"]["byte"]]) * entry["fill"]["size"]
    return entry.get("data", "").encode("utf-8")


class Bits:
    """A bit stream, most significant bit first, as the LHA decoders read it."""

    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc, self.n = 0, 0

    def bytes(self):
        tail = bytes([self.acc << (8 - self.n)]) if self.n else b""
        return bytes(self.out) + tail


# LHarc 1.x's -lh1-: one adaptive Huffman tree over the 256 literals and the 58
# match lengths, updated after every symbol, as LZHUF defined it.
LH1_SYMBOLS = 314
LH1_NODES = LH1_SYMBOLS * 2 - 1
LH1_ROOT = LH1_NODES - 1
LH1_MAX_FREQ = 0x8000


def lh1_encode(data, bits):
    """Writes data as -lh1- literals into bits."""
    freq = [0] * (LH1_NODES + 1)
    prnt = [0] * (LH1_NODES + LH1_SYMBOLS)
    son = [0] * LH1_NODES
    for i in range(LH1_SYMBOLS):
        freq[i] = 1
        son[i] = i + LH1_NODES
        prnt[i + LH1_NODES] = i
    i, j = 0, LH1_SYMBOLS
    while j <= LH1_ROOT:
        freq[j] = freq[i] + freq[i + 1]
        son[j] = i
        prnt[i] = prnt[i + 1] = j
        i += 2
        j += 1
    freq[LH1_NODES] = 0xFFFF
    prnt[LH1_ROOT] = 0

    def reconst():
        j = 0
        for i in range(LH1_NODES):
            if son[i] >= LH1_NODES:
                freq[j] = (freq[i] + 1) // 2
                son[j] = son[i]
                j += 1
        i, j = 0, LH1_SYMBOLS
        while j < LH1_NODES:
            k = i + 1
            f = freq[j] = freq[i] + freq[k]
            k = j - 1
            while f < freq[k]:
                k -= 1
            k += 1
            freq[k + 1:j + 1] = freq[k:j]
            freq[k] = f
            son[k + 1:j + 1] = son[k:j]
            son[k] = i
            i += 2
            j += 1
        for i in range(LH1_NODES):
            k = son[i]
            if k >= LH1_NODES:
                prnt[k] = i
            else:
                prnt[k] = prnt[k + 1] = i

    def update(c):
        if freq[LH1_ROOT] == LH1_MAX_FREQ:
            reconst()
        c = prnt[c + LH1_NODES]
        while True:
            freq[c] += 1
            k = freq[c]
            l = c + 1
            if k > freq[l]:
                l += 1
                while k > freq[l]:
                    l += 1
                l -= 1
                freq[c] = freq[l]
                freq[l] = k
                i = son[c]
                prnt[i] = l
                if i < LH1_NODES:
                    prnt[i + 1] = l
                j = son[l]
                son[l] = i
                prnt[j] = c
                if j < LH1_NODES:
                    prnt[j + 1] = c
                son[c] = j
                c = l
            c = prnt[c]
            if c == 0:
                break

    for c in data:
        code = []
        k = prnt[c + LH1_NODES]
        while True:
            code.append(k & 1)
            k = prnt[k]
            if k == LH1_ROOT:
                break
        for b in reversed(code):
            bits.put(b, 1)
        update(c)


# Bits of the position-table size field of each static-Huffman method.
POSITION_BITS = {b"-lh4-": 4, b"-lh5-": 4, b"-lh6-": 5, b"-lh7-": 5, b"-lhx-": 5}


def encode(method, data):
    """Literal-only streams: every byte coded as itself, no back references."""
    if method == b"-lz5-":
        # LArc's LZSS: a flag byte (1 bits: literal, low bit first) per 8 items.
        out = bytearray()
        for i in range(0, len(data), 8):
            chunk = data[i:i + 8]
            out.append((1 << len(chunk)) - 1)
            out += chunk
        return bytes(out)
    if method == b"-lh1-":
        bits = Bits()
        lh1_encode(data, bits)
        return bits.bytes()
    if method == b"-lzs-":
        bits = Bits()
        for b in data:
            bits.put(1, 1)
            bits.put(b, 8)
        return bits.bytes()
    if method in POSITION_BITS:
        # Blocks of up to 65535 codes. The code-length table of the temporary
        # tree has a single entry (10: length 8), so that all 256 literals get
        # 8-bit codes, and a literal's code is the literal itself; the position
        # table has a single entry too and is never used.
        pbit = POSITION_BITS[method]
        bits = Bits()
        for i in range(0, len(data), 65535):
            chunk = data[i:i + 65535]
            bits.put(len(chunk), 16)
            bits.put(0, 5)
            bits.put(10, 5)
            bits.put(256, 9)
            bits.put(0, pbit)
            bits.put(0, pbit)
            for b in chunk:
                bits.put(b, 8)
        return bits.bytes()
    raise SystemExit("craft_lzh: no encoder for " + method.decode("latin-1"))


def ext(type_id, payload, size_len):
    """One extended header as the reader frames it: size, type, data."""
    size = size_len + 1 + len(payload)
    return (struct.pack("<H", size) if size_len == 2 else struct.pack("<I", size)) + \
        bytes([type_id]) + payload


def header_parts(entry, is_dir):
    raw = name_bytes(entry)
    if entry.get("symlink") is not None:
        raw += b"|" + entry["symlink"].encode("cp932")
    if "dir_hex" in entry:
        return bytes.fromhex(entry["dir_hex"]), raw
    if entry.get("raw_name") or entry.get("level", 2) == 0:
        return b"", raw
    parts = split_name(raw)
    if is_dir:
        folders, leaf = [p for p in parts if p], b""
    else:
        folders, leaf = [p for p in parts[:-1] if p], parts[-1]
    dirname = b"".join(p + b"\xff" for p in folders)
    return dirname, leaf


def build_entry(entry):
    is_dir = bool(entry.get("dir"))
    level = entry.get("level", 2)
    method = entry.get("method", "-lhd-" if is_dir or entry.get("symlink") is not None else "-lh0-")
    method = method.encode("latin-1")
    assert len(method) == 5, "a method is five characters"
    data = b"" if is_dir else entry_data(entry)
    crc = entry.get("crc", crc16(data))
    orig = entry.get("orig_size", len(data))
    if entry.get("encode"):
        data = encode(method, data)
    comp = entry.get("comp_size", len(data))
    mtime = entry.get("mtime", 1577934246)
    dirname, leaf = header_parts(entry, is_dir)
    os_byte = entry.get("os", "U").encode("latin-1")

    exts = []
    if level >= 1:
        size_len = 4 if level == 3 else 2
        if level >= 2 and leaf:
            exts.append(ext(0x01, leaf, size_len))
        elif level >= 2:
            exts.append(ext(0x01, b"", size_len))
        if dirname:
            exts.append(ext(0x02, dirname, size_len))
        if entry.get("symlink") is not None:
            exts.append(ext(0x50, struct.pack("<H", 0o120777), size_len))
        if "large_size" in entry:
            exts.append(ext(0x42, struct.pack("<QQ", *entry["large_size"]), size_len))
        if level == 1:
            exts.append(ext(0x54, struct.pack("<I", mtime), size_len))
        for extra in entry.get("extra_ext", []):
            exts.append(ext(extra["type"], bytes.fromhex(extra["hex"]), size_len))

    if level == 0:
        name = leaf
        body = method + struct.pack("<II", comp, orig) + dos_time(mtime) + bytes([0x20, 0]) + \
            bytes([len(name)]) + name + (b"" if entry.get("no_crc") else struct.pack("<H", crc))
        total = 2 + len(body)
        assert total - 2 < 256, "a level 0 header is at most 257 bytes"
        header = bytes([total - 2, 0]) + body
        header_sum = entry.get("header_sum", sum(header[2:]) & 0xFF)
        header = bytes([total - 2, header_sum]) + body
        return header, data

    if level == 1:
        name = leaf
        ext_bytes = b"".join(exts)
        skip = entry.get("skip_size", comp + len(ext_bytes))
        base = method + struct.pack("<II", skip, orig) + dos_time(mtime) + bytes([0x20, 1]) + \
            bytes([len(name)]) + name + struct.pack("<H", crc) + os_byte
        # The base header ends with the size of the first extended header, which the
        # extended headers as laid out here already start with; the last one ends
        # with a zero size.
        first_size = ext_bytes[:2] if ext_bytes else b"\x00\x00"
        header_len = 2 + len(base) + 2
        base_full = base + first_size
        header_sum = entry.get("header_sum", sum(base_full) & 0xFF)
        header = bytes([header_len - 2, header_sum]) + base_full + ext_bytes[2:] + \
            (b"\x00\x00" if ext_bytes else b"")
        return header, data

    # Levels 2 and 3 carry a header CRC in an extended header of their own.
    size_len = 4 if level == 3 else 2
    crc_ext = ext(0x00, b"\x00\x00", size_len)
    exts.insert(0, crc_ext)
    ext_bytes = b"".join(exts) + (b"\x00\x00" if size_len == 2 else b"\x00\x00\x00\x00")
    if level == 2:
        total = 24 + len(ext_bytes)
        fixed = struct.pack("<H", total - entry.get("size_short", 0)) + method + struct.pack("<IIi", comp, orig, mtime) + \
            bytes([0x20, 2]) + struct.pack("<H", crc) + os_byte
    else:
        total = 28 + len(ext_bytes)
        fixed = struct.pack("<H", 4) + method + struct.pack("<IIi", comp, orig, mtime) + \
            bytes([0x20, 3]) + struct.pack("<H", crc) + os_byte + \
            struct.pack("<I", entry.get("header_size", total))
    header = bytearray(fixed + ext_bytes)
    crc_at = len(fixed) + size_len + 1
    header_crc = entry.get("header_crc", crc16(bytes(header)))
    header[crc_at:crc_at + 2] = struct.pack("<H", header_crc)
    return bytes(header), data


def build(spec):
    out = bytearray()
    data_starts = []
    for entry in spec["entries"]:
        header, data = build_entry(entry)
        out += header
        data_starts.append(len(out))
        out += data
    if spec.get("end_mark", True):
        out += b"\x00"
    out += bytes.fromhex(spec.get("append_hex", ""))
    for flip in spec.get("flip", []):
        at = data_starts[flip["entry"]] + flip["offset"]
        out[at] ^= 0xFF
    cut = spec.get("truncate")
    if cut is not None:
        out = out[:cut] if cut >= 0 else out[:len(out) + cut]
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    text = sys.stdin.read() if argv[2] == "-" else open(argv[2], encoding="utf-8").read()
    with open(argv[1], "wb") as f:
        f.write(build(json.loads(text)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

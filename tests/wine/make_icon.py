"""Writes a 32x32 icon of 32-bit colour (a blue square with a white frame) as a
Windows .ico file: the image a resource compiler puts into the test program."""

import struct
import sys

SIZE = 32


def main(path):
    pixels = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            frame = x in (0, SIZE - 1) or y in (0, SIZE - 1)
            pixels += bytes((255, 255, 255, 255)) if frame else bytes((200, 80, 30, 255))  # BGRA
    mask = bytes(SIZE * SIZE // 8)  # all opaque
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Writes a few small GIF files as the fuzzer's starting corpus."""
import os
import sys


def lzw_codes(code_size, codes):
    out, bits, held = bytearray(), 0, 0
    for code, width in codes:
        bits |= code << held
        held += width
        while held >= 8:
            out.append(bits & 255)
            bits >>= 8
            held -= 8
    if held:
        out.append(bits & 255)
    blocks = bytearray([code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return blocks + b"\0"


def gif(version, width, height, frames, loop=None, comment=None):
    data = bytearray(version + bytes([width & 255, width >> 8, height & 255, height >> 8, 0x81, 0, 0]))
    data += bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])[:12]
    if loop is not None:
        data += b"!\xff\x0bNETSCAPE2.0\x03\x01" + bytes([loop & 255, loop >> 8, 0])
    for interlaced, local in frames:
        data += b"!\xf9\x04\x05\x0a\x00\x01\x00"
        packed = (0x40 if interlaced else 0) | (0x80 if local else 0)
        data += b"," + bytes([0, 0, 0, 0, width, 0, height, 0, packed])
        if local:
            data += bytes([10, 20, 30, 40, 50, 60])
        pixels = [(4, 3)] + [((x + y) % 2, 3) for y in range(height) for x in range(width)]
        data += lzw_codes(2, pixels[:1] + [(c, 3) for c, _ in pixels[1:3]] + [(5, 3)])
    if comment:
        data += b"!\xfe" + bytes([len(comment)]) + comment + b"\0"
    return bytes(data + b";")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "plain87a.gif": gif(b"GIF87a", 4, 3, [(False, False)]),
        "animated89a.gif": gif(b"GIF89a", 5, 4, [(False, False), (True, True)], loop=3, comment=b"seed"),
        "interlaced.gif": gif(b"GIF89a", 3, 9, [(True, False)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Reads a MoxTrace log file with nothing but the file-format description.

It shares no code with the library: its own 16-cycle TEA, its own chaining.
Usage: independent_reader.py KEYHEX FILE
Writes every trace line, exactly as it was enciphered, to standard output.
Exit status 0 when the whole file was read, 1 at the first damaged record.
"""
import struct
import sys

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9
CYCLES = 16


def tea_decrypt(block, key):
    y, z = struct.unpack(">II", block)
    k0, k1, k2, k3 = struct.unpack(">IIII", key)
    total = (DELTA * CYCLES) & MASK
    for _ in range(CYCLES):
        z = (z - ((((y << 4) & MASK) + k2) ^ ((y + total) & MASK) ^ ((y >> 5) + k3))) & MASK
        y = (y - ((((z << 4) & MASK) + k0) ^ ((z + total) & MASK) ^ ((z >> 5) + k1))) & MASK
        total = (total - DELTA) & MASK
    return struct.pack(">II", y, z)


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def decipher(cipher, key):
    """The data of one record, or None when it does not decipher."""
    if len(cipher) % 8 or len(cipher) < 16:
        return None
    blocks = [cipher[i:i + 8] for i in range(0, len(cipher), 8)]
    plain = []
    previous_input = bytes(8)    # the block cipher's input for the previous block
    previous_cipher = bytes(8)
    for c in blocks:
        block_input = tea_decrypt(xor(c, previous_input), key)
        plain.append(xor(block_input, previous_cipher))
        previous_input, previous_cipher = block_input, c
    stream = b"".join(plain)
    pad = stream[0] & 7
    length = len(cipher) - pad - 10
    if length < 0:
        return None
    start = 1 + pad + 2
    if stream[start + length:] != bytes(7):
        return None
    return stream[start:start + length]


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    key = bytes.fromhex(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    offset = 0
    while offset < len(data):
        if len(data) - offset < 4:
            sys.stderr.write("truncated length at %d\n" % offset)
            return 1
        (n,) = struct.unpack("<I", data[offset:offset + 4])
        cipher = data[offset + 4:offset + 4 + n]
        line = decipher(cipher, key) if len(cipher) == n else None
        if line is None:
            sys.stderr.write("damaged record at %d\n" % offset)
            return 1
        sys.stdout.buffer.write(line)
        offset += 4 + n
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seed corpus of the barcode generator: byte 0 the symbology,
byte 1 the flags (bit 0 the code has its check digit, bit 1 show the text),
byte 2 the module width - 1, then the code text."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def seed(symbology, flags, scale, text):
    return bytes([symbology, flags, scale - 1]) + text


def main():
    os.makedirs(HERE, exist_ok=True)
    files = {
        "ean13_text": seed(0, 3, 2, b"4006381333931"),
        "ean13_data": seed(0, 0, 1, b"400638133393"),
        "ean13_bad_crc": seed(0, 1, 1, b"4006381333932"),
        "ean8_text": seed(0, 3, 3, b"96385074"),
        "ean8_data": seed(0, 2, 1, b"9638507"),
        "upca_text": seed(0, 3, 8, b"036000291452"),
        "upca_letter": seed(0, 2, 1, b"0360002914x"),
        "bad_length": seed(0, 1, 1, b"123456789"),
        "code39_text": seed(1, 2, 4, b"CODE 39-$/+%."),
        "code39_lower": seed(1, 2, 1, b"abc"),
        "code39_star": seed(1, 0, 1, b"A*B"),
        "code39_cp1251": seed(1, 2, 1, "ШТРИХ".encode("cp1251")),
        "code39_empty": seed(1, 2, 1, b""),
        "code39_long": seed(1, 2, 8, b"A" * 200),
        "symbology_2": seed(2, 1, 1, b"96385074"),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

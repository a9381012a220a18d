#!/usr/bin/python3
"""Writes firmware images and configuration files for network-device tests.

As a module:
    build_image(version=2.152, model_id=0x66000001, body_size=256) -> bytes
    build_config(model_text="C6600-G1", version_text="2.152") -> bytes
    write_image(path, ...), write_config(path, ...)

From the command line:
    make_fixture.py image OUT --version 2.152 --model-id 0x66000001 [--body-size N]
    make_fixture.py config OUT --model C6600-G1 --version 2.152 [--body-size N]
Both take --body-file F (body bytes from a file) and --truncate N (keep only
the first N bytes of the result, to make a file shorter than its header).
The same layout serves configuration restore files (.crf) and archives (.cdf).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from firmware_headers import (  # noqa: E402
    CONFIG_LEAD_SIZE, pack_config_header, pack_image_header)

DEFAULT_BODY_SIZE = 256


def pattern_body(size, seed=0):
    """Deterministic bytes that differ from one seed to another."""
    return bytes((seed * 31 + i * 7 + (i >> 8)) & 0xFF for i in range(size))


def _body(body, body_size, seed):
    return bytes(body) if body is not None else pattern_body(body_size, seed)


def _cut(data, truncate):
    return data if truncate is None else data[:truncate]


def build_image(version=2.152, model_id=0x66000001, body=None,
                body_size=DEFAULT_BODY_SIZE, truncate=None):
    """68-byte image header followed by the body."""
    data = pack_image_header(version, model_id) + _body(body, body_size, 1)
    return _cut(data, truncate)


def build_config(model_text="C6600-G1", version_text="2.152", body=None,
                 body_size=DEFAULT_BODY_SIZE, lead=b"\0" * CONFIG_LEAD_SIZE,
                 truncate=None):
    """50-byte configuration header followed by the body."""
    data = pack_config_header(model_text, version_text, lead) + _body(body, body_size, 2)
    return _cut(data, truncate)


def _write(path, data):
    with open(path, "wb") as out:
        out.write(data)
    return path


def write_image(path, **fields):
    return _write(path, build_image(**fields))


def write_config(path, **fields):
    return _write(path, build_config(**fields))


def _parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    kinds = parser.add_subparsers(dest="kind", required=True)
    image = kinds.add_parser("image", help="firmware image with its 68-byte header")
    image.add_argument("--version", type=float, default=2.152)
    image.add_argument("--model-id", type=lambda text: int(text, 0), default=0x66000001,
                       help="decimal or 0x-hex; -1 and 0xFFFFFFFF are the same")
    config = kinds.add_parser("config", help="configuration file with its 50-byte header")
    config.add_argument("--model", default="C6600-G1")
    config.add_argument("--version", default="2.152", help="version text, stored as given")
    for sub in (image, config):
        sub.add_argument("out")
        sub.add_argument("--body-size", type=int, default=DEFAULT_BODY_SIZE)
        sub.add_argument("--body-file")
        sub.add_argument("--truncate", type=int)
    return parser.parse_args(argv)


def main(argv=None):
    args = _parse_args(argv)
    body = None
    if args.body_file:
        with open(args.body_file, "rb") as source:
            body = source.read()
    common = dict(body=body, body_size=args.body_size, truncate=args.truncate)
    if args.kind == "image":
        write_image(args.out, version=args.version, model_id=args.model_id, **common)
    else:
        write_config(args.out, model_text=args.model, version_text=args.version, **common)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Packs the message catalogues of the interface.

keys.txt holds the shared key list (one "context TAB source" line per key, no trailing line feed);
each <code>.txt holds one language's catalogue ("context TAB source TAB translation" lines, comments
with "#"). The packed catalogue refers to the key list by position, so both are rebuilt together:
    python3 libs/ui/data/pack.py
writes keys.deflate and <code>.deflate (raw deflate) beside the sources.
"""
import pathlib
import zlib

HERE = pathlib.Path(__file__).resolve().parent


def deflate(text: str) -> bytes:
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(text.encode("utf-8")) + c.flush()


def pack(catalog: str, keys: list[str]) -> str:
    index = {k: i for i, k in enumerate(keys)}
    running = 0
    out = []
    for line in catalog.split("\n"):
        fields = line.split("\t")
        key = "\t".join(fields[:2])
        if len(fields) == 3 and not line.startswith("#") and key in index:
            i = index[key]
            out.append(("\x01" if i == running else f"\x02{i - running:+d}\t") + fields[2])
            running = i + 1
        elif line[:1] in ("\x01", "\x02", "\x03"):
            out.append("\x03" + line)
        else:
            out.append(line)
    return "\n".join(out)


def main() -> None:
    key_text = (HERE / "keys.txt").read_text(encoding="utf-8")
    keys = key_text.split("\n")
    (HERE / "keys.deflate").write_bytes(deflate(key_text))
    for src in sorted(HERE.glob("*.txt")):
        if src.name == "keys.txt":
            continue
        packed = pack(src.read_text(encoding="utf-8"), keys)
        (HERE / f"{src.stem}.deflate").write_bytes(deflate(packed))


if __name__ == "__main__":
    main()

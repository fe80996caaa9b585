"""Appends to a built extension the 512-byte footer that DuckDB's loader
reads before it opens the file: eight fields of 32 bytes, the last first
(three empty ones, the ABI type, the extension's version, the C API version,
the platform, the magic "4"), each NUL-padded, then 256 bytes of signature,
empty (all zero) for an unsigned extension.

    append_footer.py FILE PLATFORM API_VERSION EXTENSION_VERSION
"""
import sys


def field(text):
    data = text.encode("ascii")
    if len(data) > 32:
        sys.exit(f"append_footer.py: {text!r} is longer than a footer field (32 bytes)")
    return data.ljust(32, b"\0")


def main():
    path, platform, api_version, extension_version = sys.argv[1:]
    fields = ["", "", "", "C_STRUCT", extension_version, api_version, platform, "4"]
    footer = b"".join(field(f) for f in fields) + bytes(256)
    with open(path, "ab") as extension:
        extension.write(footer)


if __name__ == "__main__":
    main()

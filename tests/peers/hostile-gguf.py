#!/usr/bin/python3 -S
# Writes a model file that a loader must survive, for the tests of the local model's helper:
#   hostile-gguf.py OUT no-heads    the tiny model (tiny-gguf.py) with an attention head count of 0,
#                                   on which llama.cpp aborts as it loads
#   hostile-gguf.py OUT many-keys   88 bytes whose header claims 2^40 key-values, which a reader
#                                   that believes the count never ends
import os
import struct
import subprocess
import sys

out, kind = sys.argv[1], sys.argv[2]


def text(s):
    b = s.encode()
    return struct.pack("<Q", len(b)) + b


if kind == "no-heads":
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "tiny-gguf.py"), out],
                   check=True)
    with open(out, "r+b") as f:
        data = f.read()
        for key in (b"llama.attention.head_count", b"llama.attention.head_count_kv"):
            # The key's text, then its type (u32) and its value.
            at = data.index(text(key.decode()) + struct.pack("<I", 4))
            f.seek(at + 8 + len(key) + 4)
            f.write(struct.pack("<I", 0))
elif kind == "many-keys":
    data = b"GGUF" + struct.pack("<IQQ", 3, 0, 1 << 40)
    data += text("general.architecture") + struct.pack("<I", 8) + text("llama")
    data += text("general") + struct.pack("<I", 8)
    assert len(data) == 88, len(data)
    with open(out, "wb") as f:
        f.write(data)
else:
    sys.exit("no-heads or many-keys")

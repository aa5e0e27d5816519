#!/usr/bin/python3 -S
# Writes a tiny llama model as a GGUF v3 file, for the tests of the local text model: no real model
# can be fetched here, and llama.cpp loads this one and generates from it (nonsense, but a JSON
# schema grammar still makes it answer well-formed JSON). About 120 KB: the 256 byte tokens plus
# <unk>, <s> and </s>, one block, embedding 32, random weights (seeded, so every run writes the
# same file).
#   tiny-gguf.py OUT [--context N] [--embed E --ff F --blocks B]
# N is the context length the model declares (default 2048); E, F and B make a larger model (the
# README's memory figure: --embed 2048 --ff 8192 --blocks 2 is about 540 MB), whose large tensors
# repeat one seeded block of weights so that it is written in seconds.
import random
import struct
import sys

out = sys.argv[1]
context = 2048
if "--context" in sys.argv:
    context = int(sys.argv[sys.argv.index("--context") + 1])

def option(name, default):
    return int(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default


EMBED, FF, HEADS, BLOCKS, ALIGN = option("--embed", 32), option("--ff", 64), 2, option("--blocks", 1), 32
tokens = ["<unk>", "<s>", "</s>"] + ["<0x%02X>" % b for b in range(256)]
VOCAB = len(tokens)

U32, I32, F32, STRING, ARRAY = 4, 5, 6, 8, 9


def text(s):
    b = s.encode()
    return struct.pack("<Q", len(b)) + b


def value(kind, v):
    if kind == U32:
        return struct.pack("<I", v)
    if kind == I32:
        return struct.pack("<i", v)
    if kind == F32:
        return struct.pack("<f", v)
    if kind == STRING:
        return text(v)
    raise ValueError(kind)


def pair(key, kind, v):
    return text(key) + struct.pack("<I", kind) + value(kind, v)


def array(key, kind, values):
    body = b"".join(value(kind, v) for v in values)
    return text(key) + struct.pack("<IIQ", ARRAY, kind, len(values)) + body


metadata = [
    pair("general.architecture", STRING, "llama"),
    pair("general.name", STRING, "tiny"),
    pair("llama.context_length", U32, context),
    pair("llama.embedding_length", U32, EMBED),
    pair("llama.block_count", U32, BLOCKS),
    pair("llama.feed_forward_length", U32, FF),
    pair("llama.attention.head_count", U32, HEADS),
    pair("llama.attention.head_count_kv", U32, HEADS),
    pair("llama.rope.dimension_count", U32, EMBED // HEADS),
    pair("llama.attention.layer_norm_rms_epsilon", F32, 1e-5),
    pair("tokenizer.ggml.model", STRING, "llama"),
    array("tokenizer.ggml.tokens", STRING, tokens),
    array("tokenizer.ggml.scores", F32, [0.0] * VOCAB),
    array("tokenizer.ggml.token_type", I32, [2, 3, 3] + [6] * 256),
    pair("tokenizer.ggml.bos_token_id", U32, 1),
    pair("tokenizer.ggml.eos_token_id", U32, 2),
    pair("tokenizer.ggml.unknown_token_id", U32, 0),
]

# Dimensions innermost first, as ggml counts them.
tensors = [("token_embd.weight", [EMBED, VOCAB]), ("output_norm.weight", [EMBED]),
           ("output.weight", [EMBED, VOCAB])]
for b in range(BLOCKS):
    p = "blk.%d." % b
    tensors += [(p + "attn_norm.weight", [EMBED]), (p + "attn_q.weight", [EMBED, EMBED]),
                (p + "attn_k.weight", [EMBED, EMBED]), (p + "attn_v.weight", [EMBED, EMBED]),
                (p + "attn_output.weight", [EMBED, EMBED]), (p + "ffn_norm.weight", [EMBED]),
                (p + "ffn_gate.weight", [EMBED, FF]), (p + "ffn_down.weight", [FF, EMBED]),
                (p + "ffn_up.weight", [EMBED, FF])]

rng = random.Random(69)
infos, chunks, size = [], [], 0
for name, dims in tensors:
    count = 1
    for d in dims:
        count *= d
    if name.endswith("norm.weight"):
        values = struct.pack("<%df" % count, *([1.0] * count))
    elif count <= 65536:
        values = struct.pack("<%df" % count, *[rng.uniform(-0.5, 0.5) for _ in range(count)])
    else:
        block = struct.pack("<4096f", *[rng.uniform(-0.05, 0.05) for _ in range(4096)])
        values = (block * (count // 4096 + 1))[:count * 4]
    pad = b"\0" * (-size % ALIGN)
    chunks.append(pad)
    size += len(pad)
    infos.append(text(name) + struct.pack("<I", len(dims)) + b"".join(struct.pack("<Q", d) for d in dims)
                 + struct.pack("<IQ", 0, size))
    chunks.append(values)
    size += len(values)

head = b"GGUF" + struct.pack("<IQQ", 3, len(tensors), len(metadata)) + b"".join(metadata) + b"".join(infos)
head += b"\0" * (-len(head) % ALIGN)
with open(out, "wb") as f:
    f.write(head)
    for chunk in chunks:
        f.write(chunk)

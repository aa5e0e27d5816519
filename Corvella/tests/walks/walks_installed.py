"""The program as a package installs it: the build installed into a scratch root (DESTDIR, prefix
/usr), the installed program started on a fresh data folder with a local model chosen, its welcome
drawn with the providers, its engine loaded from the installed folder and not from the build, and
the local model's helper started from the installed helpers' folder."""
import os
import subprocess
from pathlib import Path

from walk import ROOT, WalkFailed, poll, region_text


def helpers_started(folder):
    """The command lines of running processes that start a file of `folder`."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                line = (entry / "cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            if any(part.decode(errors="replace").startswith(str(folder) + "/") for part in line):
                found.append(b" ".join(line).decode(errors="replace"))
    return found


def walk_installed(s):
    build = s.program.parents[1]
    root = s.scratch / "root"
    done = subprocess.run(["cmake", "--install", str(build), "--prefix", "/usr"],
                          env=dict(os.environ, DESTDIR=str(root)), capture_output=True, text=True)
    if done.returncode != 0:
        raise WalkFailed("cmake --install failed: " + (done.stdout + done.stderr)[-2000:])
    s.program = root / "usr" / "bin" / "corvella"
    s.data = s.scratch / "data"
    s.data.mkdir(mode=0o700)
    s.cas = Path("/etc/ssl/certs/ca-certificates.crt")
    model = s.scratch / "tiny.gguf"
    subprocess.run(["/usr/bin/python3", str(ROOT / "tests/peers/tiny-gguf.py"), str(model)], check=True)
    os.environ["CORVELLA_AI_LOCAL_MODEL"] = str(model)
    s.start_program()
    # The welcome's "Outro e-mail", as the connecting walks find it: drawn only once the providers are.
    other = (s.ww // 2 + 140, 26 + (s.wh - 26) // 2 + 150)
    poll(lambda: region_text(s, (other[0] - 40, other[1] + 4, 80, 14)), 60,
         "the installed program's welcome shows its providers", step=0.3)
    s.grab("welcome")
    maps = Path(f"/proc/{s.proc.pid}/maps").read_text()
    engines = {line.split()[-1] for line in maps.splitlines() if "libcorvella_engine.so" in line}
    wanted = str(root / "usr" / "lib" / "corvella" / "libcorvella_engine.so")
    if engines != {wanted}:
        raise WalkFailed(f"the installed program loaded the engine from {sorted(engines)}, not {wanted}")
    # The program starts the local model's helper with itself: from the installed helpers' folder.
    helpers = root / "usr" / "libexec" / "corvella"
    poll(lambda: any("corvella-llama.mjs" in line for line in helpers_started(helpers)), 60,
         f"the installed program starts corvella-llama from {helpers}", step=0.3)


WALKS = {"installed": walk_installed}

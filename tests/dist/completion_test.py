#!/usr/bin/python3
"""The exporter's bash completion in a real interactive bash: each case types a line and Tab,
then has the shell print the words of the completed line, so the quoting readline applied is
checked as the shell reads it. Usage: completion_test.py COMPLETION EXPORTER"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

completion, exporter = (os.path.abspath(p) for p in sys.argv[1:3])

# (typed before Tab, words of the line after it, as the shell reads them)
CASES = [
    ("glyphgrid-export --mo\tan\t x.pcx", ["glyphgrid-export", "--mode=antialiased", "x.pcx"]),
    ("glyphgrid-export -m mo\t x.pcx", ["glyphgrid-export", "-m", "monochrome", "x.pcx"]),
    ("glyphgrid-export --form\tpn\t -", ["glyphgrid-export", "--format=png", "-"]),
    ("glyphgrid-export --alp\t-", ["glyphgrid-export", "--alpha", "-"]),
    ("glyphgrid-export -y Bold\\ \t x.pcx", ["glyphgrid-export", "-y", "Bold Italic", "x.pcx"]),
    ("glyphgrid-export -f DejaVu\\ Sans\\ M\t x.pcx",
     ["glyphgrid-export", "-f", "DejaVu Sans Mono", "x.pcx"]),
    ('glyphgrid-export --face "DejaVu Sans M\t x.pcx',
     ["glyphgrid-export", "--face", "DejaVu Sans Mono", "x.pcx"]),
    ("glyphgrid-export --face=Liberation\\ Mo\t x.pcx",
     ["glyphgrid-export", "--face=Liberation Mono", "x.pcx"]),
    # The sheet: only its endings and folders are offered; a name with a space stays one word.
    ("glyphgrid-export my\t", ["glyphgrid-export", "my sheet.pcx"]),
    ("glyphgrid-export -s 12 o\t", ["glyphgrid-export", "-s", "12", "out.png"]),
    ("glyphgrid-export --chars-file no\t", ["glyphgrid-export", "--chars-file", "notes.txt"]),
    ("glyphgrid-export --descriptor o\t o\t",
     ["glyphgrid-export", "--descriptor", "out.fnt", "out.png"]),
    ("glyphgrid-export --c-header=o\t", ["glyphgrid-export", "--c-header=out.h"]),
    # Side files alone: a line with no sheet completes as any other.
    ("glyphgrid-export --gfx o\t", ["glyphgrid-export", "--gfx", "out.h"]),
    ("glyphgrid-export --hinting a\t -", ["glyphgrid-export", "--hinting", "auto", "-"]),
    # Font files for --font-file, and for a face that begins with / or ~/ (here HOME).
    ("glyphgrid-export --font-file my\t -",
     ["glyphgrid-export", "--font-file", "my font.ttf", "-"]),
    ("glyphgrid-export -f ~/my\t -", ["glyphgrid-export", "-f", "{home}/my font.ttf", "-"]),
    ("glyphgrid-export --layo\tpa\t x.png", ["glyphgrid-export", "--layout=packed", "x.png"]),
    ("glyphgrid-export --no-a\t x.png", ["glyphgrid-export", "--no-alpha", "x.png"]),
    # A folder for --output-dir, no file beside it.
    ("glyphgrid-export --output-dir bu\t", ["glyphgrid-export", "--output-dir", "builds/"]),
    ("glyphgrid-export --descriptor-format x\t -",
     ["glyphgrid-export", "--descriptor-format", "xml", "-"]),
    # Text on the line is compared with the faces, never run: no file "ran" may appear. The
    # line of a case that expects None is dropped, not run.
    ("glyphgrid-export -f `touch${IFS}ran`\t", None),
    ("glyphgrid-export -f '$(touch ran)\t' x.pcx",
     ["glyphgrid-export", "-f", "$(touch ran)", "x.pcx"]),
]


class Terminal:
    """What the shell has written, read up to a marker at a time."""

    def __init__(self, fd):
        self.fd, self.data = fd, b""

    def read_until(self, marker, timeout=10.0):
        end = time.monotonic() + timeout
        while marker not in self.data:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise TimeoutError(f"no {marker!r} in {self.data!r}")
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise EOFError(self.data)
            self.data += chunk
        text, self.data = self.data.split(marker, 1)
        return text + marker


def main():
    work = tempfile.mkdtemp(prefix="glyphgrid-completion-")
    for name in ["my sheet.pcx", "my notes.txt", "my font.ttf", "out.png", "out.fnt", "out.h",
                 "out.txt", "notes.txt", "builds.txt"]:
        open(os.path.join(work, name), "w").close()
    os.mkdir(os.path.join(work, "builds"))
    env = dict(os.environ, PATH=os.path.dirname(exporter) + ":/usr/bin:/bin",
               PS1="$ ", TERM="dumb", HOME=work)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
    # Each marker is written so that the terminal's echo of the command does not hold it.
    os.write(fd, b"source /usr/share/bash-completion/bash_completion; source '%s'; "
                 b"echo SOURCE''D\n" % completion.encode())
    term = Terminal(fd)
    term.read_until(b"SOURCED\r\n")
    failures = 0
    for typed, expected in CASES:
        # Readline takes the keys in order, each Tab completed before the next key is read.
        # Then a printer of the line's words goes in front of it (Ctrl-A), or the line is
        # dropped (Ctrl-U).
        os.write(fd, typed.encode())
        if expected is None:
            os.write(fd, b"\x15echo '<> EN''D'\n")
        else:
            os.write(fd, b"\x01printf '<%s>' \x05; echo ' EN''D'\n")
        try:
            line = term.read_until(b"> END\r\n", timeout=5).decode(errors="replace")
            line = line.splitlines()[-1]
            inner = line[line.rfind("\r") + 1:][1:-len("> END")]
            words = inner.split("><") if inner else None
        except TimeoutError:
            words = "no line"  # a quote left open: the shell waits for more
            os.write(fd, b"\x03")
            term.data = b""
        if expected:
            expected = [word.replace("{home}", work) for word in expected]
        if words != expected:
            failures += 1
            print(f"FAIL {typed!r}: got {words}, expected {expected}")
    os.write(fd, b"exit\n")
    os.waitpid(pid, 0)
    if os.path.exists(os.path.join(work, "ran")):
        failures += 1
        print("FAIL: completing ran text from the line")
    shutil.rmtree(work)
    print(f"{len(CASES) - failures} of {len(CASES)} completions as expected")
    return 1 if failures else 0


sys.exit(main())

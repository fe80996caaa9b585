"""Reads the extension's build log (stdin) and checks that on every compile
and link line the exactness flags come after whatever the caller's CFLAGS,
CXXFLAGS or COPT put there: no fast-math, no contraction, SSE2 arithmetic on
x86.  The compiler takes the last of each, so the last is what counts."""
import platform
import shlex
import sys

FAST = {"-ffast-math", "-Ofast", "-funsafe-math-optimizations", "-fassociative-math", "-freciprocal-math"}
X86 = platform.machine() in {"x86_64", "AMD64", "i386", "i486", "i586", "i686"}


def last(words, prefix):
    found = [w for w in words if w.startswith(prefix)]
    return found[-1] if found else None


def faults(words):
    compiling = "-c" in words
    found = []
    no_fast = max((i for i, w in enumerate(words) if w == "-fno-fast-math"), default=-1)
    if no_fast < 0:
        found.append("no -fno-fast-math")
    elif any(w in FAST for w in words[no_fast + 1:]):
        found.append("fast-math after -fno-fast-math")
    if compiling:
        if last(words, "-ffp-contract=") != "-ffp-contract=off":
            found.append(f"contraction is {last(words, '-ffp-contract=')}, not off")
        if X86 and last(words, "-mfpmath=") != "-mfpmath=sse":
            found.append(f"x86 arithmetic is {last(words, '-mfpmath=')}, not -mfpmath=sse")
    return found


lines = [shlex.split(line) for line in sys.stdin if line.split()[:1] and line.split()[0] in {"gcc", "g++", "cc", "c++", "clang", "clang++"}]
compiles = [w for w in lines if "-c" in w]
links = [w for w in lines if "-shared" in w]
bad = [(w[w.index("-o") + 1], f) for w in compiles + links for f in faults(w)]
if not compiles or not links:
    sys.exit(f"check_flags.py: found {len(compiles)} compile and {len(links)} link lines in the build log")
for target, fault in bad:
    print(f"check_flags.py: {target}: {fault}", file=sys.stderr)
if bad:
    sys.exit(1)
print(f"exactness flags last on {len(compiles)} compile lines and {len(links)} link line(s)")

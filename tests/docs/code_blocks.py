#!/usr/bin/env python3
"""Keeps the code on the documentation pages true.

  code_blocks.py verbatim PAGE SAMPLE_DIR
      Every ```cpp block of PAGE appears, line for line, as consecutive lines
      of one of SAMPLE_DIR's .cpp files, and every ```cmake block in its
      CMakeLists.txt: a walkthrough quotes its sample and nothing else.
  code_blocks.py compile PAGE COMPILER INCLUDE_DIR...
      The ```cpp blocks of PAGE, one after the other in one translation unit,
      compile with COMPILER (syntax only, warnings as errors) against the
      engine's headers in the INCLUDE_DIRs, with the definitions the package
      target gives a program.

Either fails on a page with no block of the kind it checks. Exit code 0 when
every block passes, 1 otherwise, each failing block named by its first line.
"""
import pathlib
import re
import subprocess
import sys

FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.S | re.M)


def blocks(page, language):
    """(line number, text) of every fenced block of that language."""
    text = pathlib.Path(page).read_text()
    return [(text.count("\n", 0, m.start()) + 1, m.group(2))
            for m in FENCE.finditer(text) if m.group(1) == language]


def contains_lines(haystack, block):
    """The block's lines appear as whole consecutive lines of the file."""
    return ("\n" + block) in ("\n" + haystack)


def verbatim(page, sample_dir):
    sample = pathlib.Path(sample_dir)
    sources = {"cpp": [p.read_text() for p in sorted(sample.glob("*.cpp"))],
               "cmake": [(sample / "CMakeLists.txt").read_text()]}
    checked, failed = 0, 0
    for language, files in sources.items():
        for line, block in blocks(page, language):
            checked += 1
            if not any(contains_lines(f, block) for f in files):
                failed += 1
                first = block.splitlines()[0] if block.strip() else "(empty)"
                print(f"{page}:{line}: this {language} block is not in {sample_dir}: {first}")
    if checked == 0:
        print(f"{page}: no cpp or cmake block to check")
        return 1
    print(f"{page}: {checked - failed} of {checked} blocks found word for word in {sample_dir}")
    return 1 if failed else 0


def compile_page(page, compiler, include_dirs):
    found = blocks(page, "cpp")
    if not found:
        print(f"{page}: no cpp block to compile")
        return 1
    # Each block keeps its page line, so that a compiler message points there.
    unit = "".join(f'#line {line + 1} "{page}"\n{block}' for line, block in found)
    command = [compiler, "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
               "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX", "-x", "c++", "-"]
    for include in include_dirs:
        command[1:1] = ["-I", include]
    result = subprocess.run(command, input=unit, text=True, capture_output=True)
    if result.returncode != 0:
        print(result.stdout + result.stderr)
        print(f"{page}: its {len(found)} cpp blocks do not compile")
        return 1
    print(f"{page}: its {len(found)} cpp blocks compile")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "verbatim":
        return verbatim(argv[2], argv[3])
    if len(argv) >= 5 and argv[1] == "compile":
        return compile_page(argv[2], argv[3], argv[4:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""kit-compare.py, which judges a run of the Windows test kit against ctest, fails each kind of bad
run and passes a good one. Each case is a small kit folder made here: programs.txt, the programs'
XML, the runner's output and ctest's JUnit.
    kit_compare_test.py KIT_COMPARE WORK_FOLDER"""
import subprocess
import sys
import tempfile
from pathlib import Path

CODE_PAGE = "needs the ANSI code page 932; this system's is 1252"


def gtest_xml(cases):
    """A gtest XML: cases are (suite.name, verdict, message)."""
    rows = []
    for name, verdict, message in cases:
        suite, test = name.split(".")
        body = ""
        if verdict == "failed":
            body = f'<failure message="{message}" type=""></failure>'
        elif verdict == "skipped":
            body = f'<skipped message="{message}"></skipped>'
        result = "skipped" if verdict == "skipped" else "completed"
        rows.append(f'<testcase name="{test}" status="run" result="{result}" classname="{suite}">{body}</testcase>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites name="AllTests"><testsuite name="s">'
            + "".join(rows) + "</testsuite></testsuites>\n")


def ctest_junit(passed):
    rows = "".join(f'<testcase name="{n}" classname="x" status="run"/>' for n in passed)
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite>{rows}</testsuite>\n'


def summary(cases):
    counts = {v: sum(1 for _, r, _ in cases if r == v) for v in ("passed", "failed", "skipped")}
    line = f'{counts["passed"]} passed, {counts["failed"]} failed'
    return line + (f', {counts["skipped"]} skipped' if counts["skipped"] else "")


GOOD = {
    "a_test.exe": [("A.One", "passed", ""), ("A.Two", "passed", "")],
    "b_test.exe": [("B.One", "passed", "")],
}
CTEST = ["A.One", "A.Two", "B.One"]


def run_case(kit_compare, work, name, programs, ctest, last_line=None, leave_out_xml=(), second=None):
    kit = Path(tempfile.mkdtemp(prefix=name.replace(" ", "-") + ".", dir=work))
    (kit / "bin").mkdir()
    (kit / "programs.txt").write_text("".join(f"{p} 600 ,x,\n" for p in programs))
    every = []
    for program, cases in programs.items():
        every += cases
        if program not in leave_out_xml:
            (kit / "bin" / (program[:-4] + ".xml")).write_text(gtest_xml(cases))
    (kit / "output.txt").write_text("a_test.exe: ...\r\n\r\n" + (last_line or summary(every)) + "\r\n")
    (kit / "ctest.xml").write_text(ctest_junit(ctest))
    args = [sys.executable, kit_compare, str(kit), str(kit / "output.txt"), str(kit / "ctest.xml")]
    if second:
        kit2 = kit / "second"
        (kit2 / "bin").mkdir(parents=True)
        for program, cases in second.items():
            (kit2 / "bin" / (program[:-4] + ".xml")).write_text(gtest_xml(cases))
        (kit2 / "output.txt").write_text(summary([c for cs in second.values() for c in cs]) + "\n")
        args += ["--second", str(kit2), str(kit2 / "output.txt")] + list(second)
    return subprocess.run(args, capture_output=True, text=True)


def main():
    kit_compare, work = sys.argv[1], sys.argv[2]
    Path(work).mkdir(parents=True, exist_ok=True)
    code_page_kit = dict(GOOD)
    code_page_kit["c_test.exe"] = [("C.Cp932", "skipped", CODE_PAGE)]
    # name, programs, ctest's passed tests, extra arguments, the status wanted, a text the output must hold
    cases = [
        ("a good run", GOOD, CTEST, {}, 0, "the kit passed 3; ctest passed 3"),
        ("a program without its XML", GOOD, CTEST, {"leave_out_xml": ["b_test.exe"]}, 1, "b_test.exe: not run"),
        ("a last line that is not the XML's count", GOOD, CTEST, {"last_line": "3 passed, 0 failed, 1 skipped"}, 1,
         "the runner's last line"),
        ("a summary that counts one failure twice",
         dict(GOOD, **{"b_test.exe": [("B.One", "failed", "boom")]}), CTEST, {"last_line": "2 passed, 2 failed"}, 1,
         "the runner's last line is '2 passed, 2 failed'"),
        ("a test that failed", dict(GOOD, **{"b_test.exe": [("B.One", "failed", "boom")]}), CTEST, {}, 1,
         "failed in the kit: B.One: boom"),
        ("a test skipped in the kit that ctest passed",
         dict(GOOD, **{"b_test.exe": [("B.One", "skipped", "no reason")]}), CTEST, {}, 1,
         "passed under ctest, not in the kit: B.One"),
        ("a test the kit passed and ctest did not", GOOD, ["A.One", "A.Two"], {}, 1, "B.One"),
        ("a code-page skip passed on the second run", code_page_kit, CTEST + ["C.Cp932"],
         {"second": {"c_test.exe": [("C.Cp932", "passed", "")]}}, 0, "1 of the 1 cases skipped for their code page passed"),
        ("a code-page skip that fails on the second run", code_page_kit, CTEST + ["C.Cp932"],
         {"second": {"c_test.exe": [("C.Cp932", "failed", "bad")]}}, 1, "failed in the kit: C.Cp932"),
    ]
    failures = 0
    for name, programs, ctest, extra, want_status, want_text in cases:
        r = run_case(kit_compare, work, name, programs, ctest, **extra)
        if r.returncode != want_status or want_text not in r.stdout:
            failures += 1
            print(f"FAIL: {name}: exit status {r.returncode} (wanted {want_status}), "
                  f"output without {want_text!r}:\n{r.stdout}{r.stderr}")
    print("ok" if failures == 0 else f"{failures} of {len(cases)} cases failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

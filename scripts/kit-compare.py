#!/usr/bin/env python3
"""Compares a run of the Windows test kit with ctest's run of the same programs.
   kit-compare.py KIT_FOLDER RUNNER_OUTPUT CTEST_JUNIT [--quick] [--second KIT2 OUTPUT2 PROGRAM ...]
The kit's run must have run every program it lists (each wrote its XML), its last line must be
the runner's count of the XMLs' results, no test may fail, and it must pass exactly the tests
that ctest passed, but for those it skipped because the system lacked their ANSI code page. With
--second, KIT2 ran PROGRAMs again on a system of their code page, and those skipped cases take
that run's verdict."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

CODE_PAGE_SKIP = "needs the ANSI code page"


def kit_programs(kit, quick):
    programs = []
    for line in (kit / "programs.txt").read_text().splitlines():
        name, _limit, labels = line.split()
        if quick and (",slow," in labels or ",soak," in labels):
            continue
        programs.append(name)
    return programs


def kit_results(xml_file):
    """Test name -> (verdict, message) from one program's gtest XML."""
    results = {}
    for case in ET.parse(xml_file).iter("testcase"):
        name = f'{case.get("classname")}.{case.get("name")}'
        failure = case.find("failure")
        skipped = case.find("skipped")
        if failure is not None:
            results[name] = ("failed", failure.get("message", ""))
        elif skipped is not None or case.get("result") == "skipped":
            results[name] = ("skipped", (skipped.get("message", "") if skipped is not None else ""))
        else:
            results[name] = ("passed", "")
    return results


def ctest_passed(junit):
    passed, seen = set(), set()
    for case in ET.parse(junit).iter("testcase"):
        # ctest names a parameterized case with its parameter after "  # GetParam() = ".
        name = case.get("name").split("  # ")[0]
        seen.add(name)
        if case.get("status") == "run" and case.find("failure") is None and case.find("skipped") is None:
            passed.add(name)
    return passed, seen


def run_results(kit, programs, output, problems):
    """The results of one run of the runner over `programs`, from their XML; checks that each
    program wrote its XML and that the runner's last line counts them."""
    results = {}
    for program in programs:
        xml_file = kit / "bin" / (Path(program).stem + ".xml")
        if not xml_file.is_file():
            problems.append(f"{program}: not run (no {xml_file.name})")
            continue
        results.update(kit_results(xml_file))
    lines = [l.strip() for l in output.read_text(errors="replace").splitlines() if l.strip()]
    counts = {v: sum(1 for r, _ in results.values() if r == v) for v in ("passed", "failed", "skipped")}
    expected_last = f'{counts["passed"]} passed, {counts["failed"]} failed'
    if counts["skipped"]:
        expected_last += f', {counts["skipped"]} skipped'
    last = lines[-1] if lines else "(no output)"
    if last != expected_last:
        problems.append(f"{output.name}: the runner's last line is {last!r}; its programs' XML give {expected_last!r}")
    return results


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    second = None
    if "--second" in args:
        i = args.index("--second")
        second = (Path(args[i + 1]), Path(args[i + 2]), args[i + 3:])
        args = args[:i]
    kit, output, junit = Path(args[0]), Path(args[1]), Path(args[2])
    problems = []
    kit_all = run_results(kit, kit_programs(kit, quick), output, problems)
    code_page_skips = {n for n, (v, m) in kit_all.items() if v == "skipped" and CODE_PAGE_SKIP in m}
    if second:
        # The code-page programs run again on a system of their code page: their skipped cases
        # take the second run's verdict.
        kit2, output2, programs2 = second
        again = run_results(kit2, programs2, output2, problems)
        for n in sorted(code_page_skips):
            if n not in again:
                problems.append(f"{n}: skipped for its code page and not run again")
            else:
                kit_all[n] = again[n]
        print(f"kit-compare: {sum(1 for n in code_page_skips if kit_all[n][0] == 'passed')} of the "
              f"{len(code_page_skips)} cases skipped for their code page passed on the second run")
        code_page_skips = {n for n in code_page_skips if kit_all[n][0] == "skipped"}
    for name, (verdict, message) in sorted(kit_all.items()):
        if verdict == "failed":
            problems.append(f"failed in the kit: {name}: {message.splitlines()[0] if message else ''}")

    passed_by_ctest, seen_by_ctest = ctest_passed(junit)
    not_in_ctest = sorted(set(kit_all) - seen_by_ctest)
    if not_in_ctest:
        problems.append(f"{len(not_in_ctest)} tests of the kit are not in ctest's run: {', '.join(not_in_ctest[:5])}")
    expected = {n for n in passed_by_ctest if n in kit_all}
    kit_passed = {n for n, (v, _) in kit_all.items() if v == "passed"}
    for n in sorted(expected - kit_passed - code_page_skips):
        problems.append(f"passed under ctest, not in the kit: {n} ({kit_all[n][0]})")
    for n in sorted(kit_passed - expected):
        problems.append(f"passed in the kit, not under ctest: {n}")
    print(f"kit-compare: the kit passed {len(kit_passed)}; ctest passed {len(expected)} of the same programs' tests"
          + (f", {len(expected & code_page_skips)} of which the kit skipped for want of their ANSI code page"
             if code_page_skips else ""))
    for p in problems:
        print(f"kit-compare: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

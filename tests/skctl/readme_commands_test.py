"""skctl's own list of commands (`skctl --json help`) and the command table of skctl's page agree.

Every command has help text and a row of the page's command table that shows it as help does
(its name and arguments); every command that the table shows is one of skctl's.
    readme_commands_test.py docs/skctl.md WINE_RUN SKCTL_EXE
"""
import json
import os
import re
import subprocess
import sys
import tempfile

readme_path, wine_run, skctl = sys.argv[1:]

TABLE_HEADER = "| Command | What it does |"
TABLE = f"the command table of {readme_path}"


def readme_usages(text):
    """The usages in the first cells of the page's command table ("init [device-name]", ...)."""
    lines = text.splitlines()
    try:
        start = lines.index(TABLE_HEADER)
    except ValueError:
        sys.exit(f"{readme_path}: no command table (a line {TABLE_HEADER!r})")
    usages = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        # The first cell ends at the first "|" that is not escaped as "\|".
        first = re.match(r"\|((?:[^|\\]|\\.)*)\|", line).group(1)
        spans = re.findall(r"`([^`]*)`", first)
        if not spans:
            sys.exit(f"{readme_path}: a row of the command table names no command: {line}")
        usages += [span.replace("\\|", "|") for span in spans]
    return usages


def skctl_commands():
    """skctl's commands as `--json help` gives them."""
    # The output goes through a file: a program run under Wine must not hold a pipe of ours.
    with tempfile.TemporaryDirectory() as work:
        out_path = os.path.join(work, "out")
        with open(out_path, "wb") as out:
            status = subprocess.run([wine_run, skctl, "--json", "help"], stdout=out,
                                    stderr=subprocess.STDOUT).returncode
        with open(out_path, encoding="utf-8") as out:
            output = out.read()
    if status != 0:
        sys.exit(f"skctl --json help ended with exit status {status}:\n{output}")
    answers = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
    if len(answers) != 1 or answers[0].get("command") != "help" or not answers[0].get("commands"):
        sys.exit(f"skctl --json help gave no list of commands:\n{output}")
    return answers[0]["commands"]


with open(readme_path, encoding="utf-8") as f:
    in_readme = readme_usages(f.read())
commands = skctl_commands()
usages = [(c["name"] + " " + c["args"]).strip() for c in commands]

problems = []
for command, usage in zip(commands, usages):
    if not command["help"].strip():
        problems.append(f"skctl's command {usage!r} has no help text")
    if usage not in in_readme:
        problems.append(f"skctl's command {usage!r} has no row in {TABLE}")
for usage in in_readme:
    if usage not in usages:
        problems.append(f"{TABLE} shows {usage!r}, which is not one of skctl's commands "
                        f"(skctl help shows: {', '.join(usages)})")
for usage in sorted(set(u for u in in_readme if in_readme.count(u) > 1)):
    problems.append(f"{TABLE} shows {usage!r} more than once")

if problems:
    sys.exit("\n".join(problems))
print(f"{TABLE} and skctl's {len(commands)} commands agree")

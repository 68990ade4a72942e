"""Every test of the build is registered under a name of its own.

ctest keys a test's properties (labels, time limit, locks) by its name: two programs that register
one name give both tests the properties of the last, so a soak label can silently take quick tests
out of the quick run.
    unique-test-names.py CTEST BUILD_DIR
"""
import collections
import json
import subprocess
import sys

ctest, build = sys.argv[1:]
listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
names = collections.Counter(test["name"] for test in tests)
twice = sorted(name for name, count in names.items() if count > 1)
if len(tests) == 0:
    sys.exit("no tests listed: the listing did not work")
for name in twice:
    print(f"registered {names[name]} times: {name}")
if twice:
    sys.exit(1)
print(f"{len(tests)} tests, every name once")

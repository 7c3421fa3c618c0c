#!/usr/bin/env python3
"""Fails for every test of a build that has no TIMEOUT of its own: ctest
would wait 1500 seconds for it to hang (a modal box that nobody closes, a
claim that never ends) before going on.

    every-test-has-a-timeout.py CTEST BUILD
"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                         check=True, capture_output=True, text=True).stdout
missing = []
for test in json.loads(listing).get("tests", []):
    timeout = next((p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"), 0)
    if not float(timeout) > 0:
        missing.append(test["name"])
if missing:
    sys.exit("Tests without a TIMEOUT:\n  " + "\n  ".join(missing))

#!/usr/bin/env python3
"""tools/sweep's verdicts on small executables that stand in for test
programs, as ctest's list names them: only a run that ended every test it
lists, each passed, with exit 0, is ok; a skip, a failure, a crash in or
between tests, an exit code after every test passed (LeakSanitizer's), a
test past its time-out, a listed test that never ran and a run of no test
each fail by name, and the sweep's exit status is 1."""

import json
import os
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

SWEEP = Path(__file__).resolve().parent.parent / "sweep"

RUN = 'echo "[ RUN      ] A.{0}"'
OK = 'echo "[       OK ] A.{0} (1 ms)"'
# name: (its tests as ctest lists them, its body, the line the sweep must print; None: ok)
CASES = {
    "passes": (["B", "C"], [RUN.format("B"), OK.format("B"), RUN.format("C"), OK.format("C"), "exit 0"], None),
    "skips": (["B"], [RUN.format("B"), 'echo "[  SKIPPED ] A.B (1 ms)"', "exit 0"], "A.B skipped"),
    "fails": (["B"], ['echo "Note: Randomizing tests\' orders with a seed of 42 ."', RUN.format("B"),
                      'echo "[  FAILED  ] A.B (1 ms)"', "exit 1"], "A.B failed in 1 of 1 runs, seed 42"),
    "crashes_between": (["B"], [RUN.format("B"), OK.format("B"), "kill -SEGV $$"], "exit -11 with no test failing"),
    "leaks_at_exit": (["B"], [RUN.format("B"), OK.format("B"), "exit 23"], "exit 23 with no test failing"),
    "crashes_in_a_test": (["B"], [RUN.format("B"), "kill -ABRT $$"], "A.B ended the run (exit -6)"),
    "outlives_its_timeout": (["B"], [RUN.format("B"), "exec sleep 60"], "A.B was stopped at its time-out"),
    "runs_fewer": (["B", "C"], [RUN.format("B"), OK.format("B"), "exit 0"], "1 of the tests ctest lists did not run"),
    "runs_none": (["B"], ["exit 0"], "1 of the tests ctest lists did not run"),
}


def main() -> int:
    with tempfile.TemporaryDirectory() as tmp:
        build = Path(tmp)
        tests = []
        for name, (listed, body, _) in CASES.items():
            exe = build / name
            exe.write_text("#!/bin/sh\n" + "\n".join(body) + "\n")
            exe.chmod(exe.stat().st_mode | stat.S_IXUSR)
            for t in listed:
                props = [{"name": "WORKING_DIRECTORY", "value": tmp}]
                if name == "outlives_its_timeout":
                    props.append({"name": "TIMEOUT", "value": 2})
                tests.append({"name": f"{name}.A.{t}", "command": [str(exe), f"--gtest_filter=A.{t}",
                                                                  "--gtest_also_run_disabled_tests"],
                              "properties": props})
        (build / "listing.json").write_text(json.dumps({"tests": tests}))
        bin_dir = build / "bin"
        bin_dir.mkdir()
        ctest = bin_dir / "ctest"
        ctest.write_text('#!/bin/sh\n[ "$1" = "--show-only=json-v1" ] && exec cat listing.json\nexit 0\n')
        ctest.chmod(0o755)
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}")
        env.pop("VEXO_JOBS", None)

        def sweep(*names):
            return subprocess.run([sys.executable, str(SWEEP), str(build), f"-j{len(CASES)}", *names], env=env,
                                  capture_output=True, text=True, timeout=120)

        failures = []
        done = sweep()
        if done.returncode != 1:
            failures.append(f"the sweep's exit status was {done.returncode}, not 1")
        failed_part = done.stdout.partition("sweep: failed:")[2]
        for name, (_, _, said) in CASES.items():
            verdict = f"sweep: {'ok  ' if said is None else 'FAIL'} {name} "
            if verdict not in done.stdout:
                failures.append(f"{name}: no line {verdict!r}")
            if said is not None and f"{name}: " + said not in failed_part:
                failures.append(f"{name}: not listed as {said!r}")
        alone = sweep("passes")
        if alone.returncode != 0:
            failures.append(f"a run whose tests all passed ended with {alone.returncode}")
        if failures:
            print("\n".join(failures) + "\n---- the sweep said:\n" + done.stdout + done.stderr, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

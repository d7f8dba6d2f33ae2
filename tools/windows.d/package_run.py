"""tools/windows --package: the player's zip, then its tests under Wine."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import package  # noqa: E402
import package_test  # noqa: E402


def run(W, prefix: Path, opts) -> None:
    try:
        # The release's public key (tools/sign-release keygen); empty: the built-in one.
        target = package.package(W, prefix, opts.j, public_key=os.environ.get("VEXO_UPDATE_PUBLIC_KEY", ""))
        if opts.build_only:
            return
        package_test.run_all(W, prefix, opts, target)
    except (package.PackageError, package_test.TestFailed) as e:
        raise W.Failed(str(e))

"""Prints the folder, relative to the prefix given, where this interpreter looks for packages
installed under that prefix: the entry of sys.path under it (Debian's dist-packages), else the
platlib folder of the prefix's scheme."""

import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for entry in sys.path:
    if entry.startswith(prefix + os.sep) and os.path.basename(entry) in ("site-packages", "dist-packages"):
        print(os.path.relpath(entry, prefix))
        break
else:
    platlib = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(platlib, prefix))

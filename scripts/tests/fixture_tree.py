"""Fixture trees for the tests of the tree checks: a few files in a fresh folder, a check run on it.

The tests import it from their own folder (Python puts a script's folder first on its path),
so they run the same under CTest and by hand.
"""

import os
import subprocess
import sys
import tempfile

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def write_tree(root, files):
    """Writes files (path relative to root -> text), making the folders they need."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run_on_tree(script, files, *args):
    """Runs scripts/<script> --root on a fresh tree of files; returns its exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        result = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), "--root", root, *args],
                                capture_output=True, text=True)
        return result.returncode, result.stdout

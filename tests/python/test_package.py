# SPDX-License-Identifier: MIT
"""The package as a user installs it: pip into a fresh virtual environment,
offline, from a copy of the source tree whose build folder holds the built
libraries; then python in that environment, outside the source tree, reads
the meter simulator.

Run by CTest as: python3 test_package.py, with the environment of
meter_fixture.py and PYTHONPATH (python/, the folder that is copied).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import acidcom
from meter_fixture import LIBDIR, Simulator, run_tests

PYTHON_SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(acidcom.__file__)))
# Debian's wheels of setuptools and wheel (python3-setuptools-whl, python3-wheel-whl).
SYSTEM_WHEELS = "/usr/share/python-wheels"


def clean_environment(**settings):
    """This process's environment without what would find the module or the
    libraries behind the installed package's back."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "PYTHONHOME", acidcom.LIBRARY_DIR_VARIABLE)}
    environment.update(settings)
    return environment


class PipInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        top = cls.folder.name
        cls.source = os.path.join(top, "source")
        shutil.copytree(PYTHON_SOURCE, os.path.join(cls.source, "python"),
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        cls.build = os.path.join(cls.source, "build")
        os.symlink(LIBDIR, cls.build)
        cls.venv = os.path.join(top, "venv")
        # pip and its builds are no part of what is tested: no sanitizer runtime for them.
        tools = {name: value for name, value in clean_environment().items()
                 if name not in ("LD_PRELOAD", "ASAN_OPTIONS")}
        cls.step([sys.executable, "-m", "venv", cls.venv], tools)
        python = os.path.join(cls.venv, "bin", "python")
        build_tools = ["wheel"]
        if subprocess.run([python, "-c", "import setuptools"], env=tools, capture_output=True).returncode != 0:
            build_tools.append("setuptools")  # Python 3.12 and later make venvs without it
        pip = os.path.join(cls.venv, "bin", "pip")
        cls.step([pip, "install", "--no-index", "--find-links", SYSTEM_WHEELS, *build_tools], tools)
        cls.step([pip, "install", "--no-index", "--no-build-isolation", os.path.join(cls.source, "python")], tools)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def step(cls, command, environment):
        run = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            cls.folder.cleanup()
            raise AssertionError(f"{' '.join(command)} failed:\n{run.stdout}{run.stderr}")

    def run_python(self, code, **settings):
        """python -c code in the virtual environment, from a folder that holds no module."""
        return subprocess.run([os.path.join(self.venv, "bin", "python"), "-c", code], capture_output=True, text=True,
                              cwd=self.folder.name, env=clean_environment(**settings), timeout=60)

    def test_reads_the_simulated_meter_through_the_library_of_the_build_folder(self):
        sim = Simulator()
        self.addCleanup(sim.stop)
        run = self.run_python("import acidcom; print(acidcom.load().read())", ACIDCOM_COM2=sim.device)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, "{'ph': 4.01, 'mv': 171, 'celsius': 21}\n")
        run = self.run_python("import acidcom; print(acidcom.__file__); print(acidcom.load().path)")
        self.assertEqual(run.returncode, 0, run.stderr)
        module, library = run.stdout.splitlines()
        self.assertTrue(module.startswith(os.path.join(self.venv, "lib", "")), module)
        self.assertEqual(library, os.path.join(self.build, "ACIDCOM2.so"))

    def test_the_installed_package_has_its_version_and_its_type_marker(self):
        run = self.run_python("import acidcom, importlib.metadata, os; print(acidcom.__version__); "
                              "print(importlib.metadata.version('acidcom')); "
                              "print(os.path.isfile(os.path.join(os.path.dirname(acidcom.__file__), 'py.typed')))")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, f"{acidcom.__version__}\n{acidcom.__version__}\nTrue\n")

    def test_read_log_without_pandas_says_to_pip_install_it_in_the_environment(self):
        run = self.run_python("import acidcom; acidcom.read_log('run.csv')")
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stderr.strip().splitlines()[-1], "ImportError: acidcom.read_log needs pandas, which is "
                         "not installed in this virtual environment: pip install pandas")

    def test_where_load_looks(self):
        # A folder whose ACIDCOM2.so is the COM1 library, so that the title shows which one was loaded,
        # beside the companion library, as in every folder of the libraries.
        other = os.path.join(self.folder.name, "other")
        os.makedirs(other, exist_ok=True)
        for name, target in [("ACIDCOM2.so", "ACIDCOM1.so"), ("libacidcom.so.1", "libacidcom.so.1")]:
            if not os.path.lexists(os.path.join(other, name)):
                os.symlink(os.path.join(LIBDIR, target), os.path.join(other, name))
        title = "import acidcom; print(acidcom.load({}).TITRE())"
        for what, code, settings, expected in [
            ("the variable before the build folder", title.format(""), {"ACIDCOM_LIBRARY_DIR": other}, "Com1:"),
            ("the argument before the variable", title.format(f"library_dir={LIBDIR!r}"),
             {"ACIDCOM_LIBRARY_DIR": other}, "Com2:"),
            ("the port's library in the variable's folder", title.format("port=1"), {"ACIDCOM_LIBRARY_DIR": LIBDIR},
             "Com1:"),
        ]:
            with self.subTest(what):
                run = self.run_python(code, **settings)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.strip().endswith(expected), run.stdout)

    def test_without_the_build_folder_it_says_where_it_looked(self):
        os.remove(self.build)
        self.addCleanup(os.symlink, LIBDIR, self.build)
        run = self.run_python("import acidcom; acidcom.load()")
        self.assertNotEqual(run.returncode, 0)
        last = run.stderr.strip().splitlines()[-1]
        self.assertTrue(last.startswith("OSError: cannot load driver ACIDCOM2.so: "), last)
        self.assertIn(f"looked for it in {self.build}/ACIDCOM2.so (build folder of {self.source}), then on the "
                      "dynamic linker's path; give load(library_dir=FOLDER) or set ACIDCOM_LIBRARY_DIR=FOLDER", last)


if __name__ == "__main__":
    run_tests("test_package.py")

"""Builds and installs the orvo package: pip install --no-build-isolation ./python

The extension is built by the project's CMake build (target orvo_python),
never by setuptools' own compiler calls, so it is the same module that the
tests load. With ORVO_BUILD_DIR naming a configured build directory of this
project, that build is used (and brought up to date); without it, a build of
the library and the module alone is configured in a temporary directory and
removed afterwards. Nothing is written into the source tree: setuptools'
own build and metadata directories are temporary too. The module and the
shared library it links are copied into the package; the module's library
search path is $ORIGIN only, so it finds the library beside itself and
nowhere else.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
# setuptools' build and egg-info directories, outside the source tree.
SCRATCH = tempfile.mkdtemp(prefix="orvo-build-")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("ORVO_BUILD_DIR")
        if not build_dir:
            if not os.path.exists(os.path.join(PROJECT, "CMakeLists.txt")):
                sys.exit("orvo: set ORVO_BUILD_DIR to a build of the project (its sources are not beside this folder)")
            build_dir = os.path.join(SCRATCH, "cmake")
            subprocess.check_call(["cmake", "-S", PROJECT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DORVO_BUILD_TESTS=OFF", "-DORVO_BUILD_BENCH=OFF", "-DORVO_BUILD_TOOLS=OFF",
                                   "-DPython3_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "orvo_python", "-j2"])
        built = os.path.join(build_dir, "python", "orvo")
        target = os.path.dirname(self.get_ext_fullpath(ext.name))
        os.makedirs(target, exist_ok=True)
        modules = glob.glob(os.path.join(built, "_orvo*.so"))
        # The build puts the library beside the module under its soname.
        libraries = glob.glob(os.path.join(built, "libOrvoSecuritiesAPI.so.*"))
        if not modules or not libraries:
            sys.exit("orvo: %s holds no built module or library" % built)
        shutil.copy2(modules[0], self.get_ext_fullpath(ext.name))
        for library in libraries:
            shutil.copy2(library, target)


try:
    setup(
        name="orvo",
        version="3.2.916",
        description="libOrvoSecuritiesAPI for Python",
        packages=["orvo"],
        package_data={"orvo": ["__init__.pyi", "py.typed"]},
        ext_modules=[Extension("orvo._orvo", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        options={"build": {"build_base": os.path.join(SCRATCH, "build")}, "egg_info": {"egg_base": SCRATCH}},
        zip_safe=False,
    )
finally:
    shutil.rmtree(SCRATCH, ignore_errors=True)

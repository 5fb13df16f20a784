"""Builds and installs the orvo package: pip install --no-build-isolation ./python

The extension is built by the project's CMake build (target orvo_python),
never by setuptools' own compiler calls, so it is the same module that the
tests load. With ORVO_BUILD_DIR naming a configured build directory of this
project, that build is used (and brought up to date); without it, a build of
the library and the module alone is configured in build/cmake under this
folder. The module and the shared library it links are copied into the
package, which finds the library beside itself.
"""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("ORVO_BUILD_DIR")
        if not build_dir:
            if not os.path.exists(os.path.join(PROJECT, "CMakeLists.txt")):
                sys.exit("orvo: set ORVO_BUILD_DIR to a build of the project (its sources are not beside this folder)")
            build_dir = os.path.join(HERE, "build", "cmake")
            subprocess.check_call(["cmake", "-S", PROJECT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DORVO_BUILD_TESTS=OFF", "-DORVO_BUILD_BENCH=OFF", "-DORVO_BUILD_TOOLS=OFF",
                                   "-DPython3_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "orvo_python", "-j2"])
        built = os.path.join(build_dir, "python", "orvo")
        target = os.path.dirname(self.get_ext_fullpath(ext.name))
        os.makedirs(target, exist_ok=True)
        modules = glob.glob(os.path.join(built, "_orvo*.so"))
        # The file named by the module's dependency: libOrvoSecuritiesAPI.so.<major>
        libraries = [path for path in glob.glob(os.path.join(build_dir, "libOrvoSecuritiesAPI.so.*"))
                     if path.rsplit(".so.", 1)[1].isdigit()]
        if not modules or not libraries:
            sys.exit("orvo: %s holds no built module or library" % build_dir)
        shutil.copy2(modules[0], self.get_ext_fullpath(ext.name))
        for library in libraries:
            shutil.copy2(library, target)


setup(
    name="orvo",
    version="3.2.916",
    description="libOrvoSecuritiesAPI for Python",
    packages=["orvo"],
    package_data={"orvo": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("orvo._orvo", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)

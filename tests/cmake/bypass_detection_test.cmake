# The choice between the vendor's kernel-bypass libraries and our stand-ins,
# configured (not built) against fake vendor installs in a scratch directory:
#   cmake -DORVO_ROOT=<source root> -DSCRATCH=<dir> -P bypass_detection_test.cmake
# Empty files stand for the vendor's headers and libraries: the detection only
# looks for them.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})

# Configures the detection project against `install` (with headers and
# libraries as `files` lists them) and checks its choice lines.
function(expect_choice case files)
  cmake_parse_arguments(ARG "" "" "EXPECT" ${ARGN})
  set(install ${SCRATCH}/${case}/vendor)
  file(MAKE_DIRECTORY ${install}/include ${install}/lib)
  foreach(f ${files})
    file(WRITE ${install}/${f} "")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${ORVO_ROOT}/tests/cmake/bypass_detection -B ${SCRATCH}/${case}/build
            -DORVO_ROOT=${ORVO_ROOT} -DORVO_BYPASS_INCLUDE_DIR=${install}/include
            -DORVO_BYPASS_LIBRARY_DIR=${install}/lib
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${case}: configure failed (${rc})\n${out}\n${err}")
  endif()
  foreach(line ${ARG_EXPECT})
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${case}: no line \"${line}\" in\n${out}")
    endif()
  endforeach()
  message(STATUS "${case}: ok")
endfunction()

# Headers without libraries: both stacks fall back, and the build says why.
expect_choice(headers_only "include/zf/zf.h;include/etherfabric/vi.h" EXPECT
  "TCPDIRECT: zf/zf.h found but no library onload_zf: using the stand-in layer"
  "EFVI: etherfabric/vi.h found but no library ciul1 or ciul: using the stand-in layer"
  "choice TCPDIRECT=OFF EFVI=OFF"
  "choice stand-ins: zf_standin.cpp;efvi_standin.cpp")
# A complete TCPDirect install beside a partial ef_vi one.
expect_choice(one_complete "include/zf/zf.h;lib/libonload_zf.a;include/etherfabric/vi.h" EXPECT
  "TCPDIRECT: using the vendor's library"
  "choice TCPDIRECT=ON EFVI=OFF"
  "choice stand-ins: efvi_standin.cpp"
  "choice definitions: ORVO_HAVE_TCPDIRECT=1")
file(REMOVE_RECURSE ${SCRATCH})

# The include rule, checked against the build's own targets: a subsystem's
# target finds the headers of the subsystems below it and of no other, so an
# upward include does not compile. Each case preprocesses a file holding one
# include with the include directories of one subsystem's target:
#   cmake -DCXX=<compiler> -DSCRATCH=<dir> -D<folder>_INCLUDES=<dir|dir...> ... -P layer_includes_test.cmake
# (one <folder>_INCLUDES per subsystem, the directories joined by '|').
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# One header of each subsystem.
set(header_api api/api_config.h)
set(header_pipeline pipeline/api_disruptor.h)
set(header_terminal terminal/terminal_info.h)
set(header_transport transport/SocketControl.h)
set(header_sent sent/sent_log.h)
set(header_protocol protocol/message_catalogue.h)
set(header_errors errors/errorCode.h)
set(header_common_utils common_utils/api_common_utils.h)
set(header_log log/api_log.h)
set(folders api pipeline terminal transport sent protocol errors common_utils log)

# The subsystems each one may include: itself and the layers below it.
set(sees_log log)
set(sees_common_utils common_utils log)
set(sees_errors errors log)
set(sees_protocol protocol errors log)
set(sees_sent sent protocol errors log)
set(sees_terminal terminal protocol errors log)
set(sees_transport transport sent protocol errors log)
set(sees_pipeline pipeline transport sent protocol errors common_utils log)
set(sees_api ${folders})

set(failures "")
foreach(from ${folders})
  string(REPLACE "|" ";" dirs "${${from}_INCLUDES}")
  set(flags "")
  foreach(dir ${dirs})
    list(APPEND flags -I${dir})
  endforeach()
  foreach(to ${folders})
    set(probe ${SCRATCH}/${from}_includes_${to}.cpp)
    file(WRITE ${probe} "#include \"${header_${to}}\"\n")
    execute_process(COMMAND ${CXX} -std=c++17 -E -o /dev/null ${flags} ${probe}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    list(FIND sees_${from} ${to} allowed)
    if(allowed EQUAL -1 AND rc EQUAL 0)
      list(APPEND failures "${from} includes ${header_${to}}: found, but ${to} is above ${from}")
    elseif(NOT allowed EQUAL -1 AND NOT rc EQUAL 0)
      list(APPEND failures "${from} includes ${header_${to}}: not found\n${err}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every subsystem finds exactly the layers below it")

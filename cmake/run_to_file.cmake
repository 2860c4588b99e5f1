# cmake -P run_to_file.cmake <output file> <program> [arguments...]
# Runs the program and writes its standard output to the file; a failing
# program fails the build and leaves no file behind.
cmake_minimum_required(VERSION 3.25)

set(output "${CMAKE_ARGV3}")
set(command)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  list(APPEND command "${CMAKE_ARGV${i}}")
endforeach()
execute_process(COMMAND ${command} OUTPUT_FILE "${output}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${output}.tmp")
  message(FATAL_ERROR "${command}: ${result}")
endif()
file(RENAME "${output}.tmp" "${output}")

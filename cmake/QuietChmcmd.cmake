# cmake -DCHMCMD=<chmcmd> -DFOLDER=<folder> -DPROJECT_FILE=<x.hhp> -P QuietChmcmd.cmake
#
# Compiles the help project in FOLDER with chmcmd, keeping its banner and
# progress out of the build's output: they are shown only when it fails.
execute_process(
  COMMAND ${CHMCMD} --no-html-scan --verbosity 0 ${PROJECT_FILE}
  WORKING_DIRECTORY ${FOLDER}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "chmcmd failed (${result}):\n${output}")
endif()

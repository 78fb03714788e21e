# cmake -DPROGRAM=... -DOUTPUT=....1.gz -DSOURCE_DIR=... -P ManPage.cmake
# The manual page, written by help2man from the program's --help and --version, dated by the
# last commit and compressed without a timestamp, so the same commit makes the same page.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
tarvel_source_date_epoch("${SOURCE_DIR}" epoch)
find_program(HELP2MAN help2man REQUIRED)
set(page "${OUTPUT}.tmp")
set(env "")
if(NOT epoch STREQUAL "")
  set(env "SOURCE_DATE_EPOCH=${epoch}")
endif()
# No display is needed: --help and --version are answered before the GUI starts. The version
# is handed over as a bare number, so that the page is named after the command, not "Tarvel".
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT version MATCHES "^Tarvel ([^ ]+)$")
  message(FATAL_ERROR "${PROGRAM} --version said \"${version}\"")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} QT_QPA_PLATFORM=offscreen
    ${HELP2MAN} --no-info --section=1 "--name=companion for the Qobuz desktop app"
      "--version-string=${CMAKE_MATCH_1}" --output=${page} ${PROGRAM}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
file(RENAME "${page}.gz" "${OUTPUT}")

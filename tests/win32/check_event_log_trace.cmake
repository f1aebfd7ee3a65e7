# Runs the event log contract tests under Wine with Wine's event log trace on, and
# fails unless they pass and the trace holds each report they make, of its type, with
# its text in full. Wine keeps no entry that a program can read back, but traces every
# report's message on its "eventlog" debug channel, the type deciding the trace's class
# (err for an error, warn for a warning, trace for the rest): this is what can be read
# back of the Windows writer.
# Usage: cmake -DEMULATOR=<wine-run.sh> -DTESTS=<pennrove_tests.exe> -P check_event_log_trace.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PENNROVE_WINEDEBUG=-all,+eventlog
          ${EMULATOR} ${TESTS} --gtest_color=no --gtest_filter=EventLogContract.*
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the event log contract tests failed")
endif()
# Each report as Wine traces it; characters beyond ASCII appear as UTF-16 escapes.
set(reports
  "err:eventlog:ReportEventW L\"event log contract: an error\""
  "warn:eventlog:ReportEventW L\"event log contract: a warning\""
  "trace:eventlog:ReportEventW L\"event log contract: information\""
  "trace:eventlog:ReportEventW L\"event log contract: an audit success\""
  "trace:eventlog:ReportEventW L\"event log contract: an audit failure\""
  "err:eventlog:ReportEventW L\"Could not find Podpis \\0141\\00f3d\\017a \\041f\\0438\\0441\\044c\\043c\\043e\""
  "warn:eventlog:ReportEventW L\"event log contract: no source name\""
  "err:eventlog:ReportEventW L\"event log contract: after\"")
foreach(report IN LISTS reports)
  string(FIND "${output}" "${report}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "Wine's event log trace lacks the report ${report}")
  endif()
endforeach()

# SPDX-License-Identifier: BSD-3-Clause
# Gives the digest program its own output with one hexadecimal digit of the
# first stream's output hash changed: it must fail and name that line alone.
#   cmake -DPROGRAM=<agc_stream_digest> -DREFERENCE=<file to write> -P this
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE lines RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the digest program failed: ${status}")
endif()

string(FIND "${lines}" " output " at)
math(EXPR at "${at} + 8")
string(SUBSTRING "${lines}" ${at} 1 digit)
if(digit STREQUAL "0")
  set(digit 1)
else()
  set(digit 0)
endif()
string(SUBSTRING "${lines}" 0 ${at} before)
math(EXPR at "${at} + 1")
string(SUBSTRING "${lines}" ${at} -1 after)
file(WRITE ${REFERENCE} "${before}${digit}${after}")

execute_process(COMMAND ${PROGRAM} --expect ${REFERENCE}
  OUTPUT_VARIABLE report RESULT_VARIABLE status)
string(REGEX MATCHALL "line [0-9]+ differs" differing "${report}")
if(NOT status EQUAL 1 OR NOT differing STREQUAL "line 3 differs")
  message(FATAL_ERROR
    "expected a failure naming line 3 alone, got status ${status}: ${differing}")
endif()

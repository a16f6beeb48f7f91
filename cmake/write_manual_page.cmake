# SPDX-License-Identifier: MIT
# Writes the manual page of acidcom as acidcom itself gives it, from the same
# definitions as its help: cmake -DPROGRAM=acidcom -DOUTPUT=acidcom.1 -P write_manual_page.cmake
execute_process(COMMAND ${PROGRAM} help --roff OUTPUT_VARIABLE page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} help --roff failed: ${status}")
endif()
file(WRITE ${OUTPUT} "${page}")

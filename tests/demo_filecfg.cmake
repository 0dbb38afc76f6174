# Fails when examples/demo/FILECFG.PRO is not what mkfilecfg makes of areas.txt.
execute_process(COMMAND ${TOOL} ${SOURCE_DIR}/examples/demo/areas.txt ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkfilecfg failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SOURCE_DIR}/examples/demo/FILECFG.PRO
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "examples/demo/FILECFG.PRO is out of date: run mkfilecfg areas.txt FILECFG.PRO")
endif()

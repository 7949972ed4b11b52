# Runs `panelhost snapshot` on the given modules and fails unless it exits 0
# and leaves one PNG file per module.
#   cmake -DPANELHOST=... -DOUT=dir -DMODULES=a.so|b.so -DEXPECT=a.png|b.png -P check_snapshot.cmake
string(REPLACE "|" ";" modules "${MODULES}")
string(REPLACE "|" ";" expect "${EXPECT}")
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${PANELHOST} snapshot --out ${OUT} --press TOGGLE ${modules}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "panelhost snapshot exited ${rc}: ${out} ${err}")
endif()
foreach(f ${expect})
  if(NOT EXISTS ${OUT}/${f})
    message(FATAL_ERROR "no ${f} written: ${out}")
  endif()
  file(READ ${OUT}/${f} head LIMIT 8 HEX)
  if(NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${f} is not a PNG file")
  endif()
endforeach()

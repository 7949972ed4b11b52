# Fails unless a module's dynamic symbol table defines exactly the two records
# the host looks up: the embedded bitmaps must stay internal.
#   cmake -DNM=nm -DMODULE=path/to/module.so -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(extra "")
set(found "")
foreach(l ${lines})
  # "<address> <type> <name>"
  if(l MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    set(name ${CMAKE_MATCH_1})
    if(name STREQUAL "Linkage" OR name STREQUAL "ImportTable")
      list(APPEND found ${name})
    elseif(name MATCHES "^__odr_asan[.]")
      # AddressSanitizer's one-definition-rule markers of the two records in
      # the sanitizer build; not symbols of the module.
    else()
      list(APPEND extra ${name})
    endif()
  endif()
endforeach()
if(extra)
  message(FATAL_ERROR "${MODULE} exports more than Linkage and ImportTable: ${extra}")
endif()
list(SORT found)
if(NOT found STREQUAL "ImportTable;Linkage")
  message(FATAL_ERROR "${MODULE} does not export both Linkage and ImportTable (found: ${found})")
endif()

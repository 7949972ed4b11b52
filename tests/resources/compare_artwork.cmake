# Draws the artwork a second time into a scratch folder and fails unless every
# bitmap is byte-identical to the one the build embedded: the modules must not
# change from one build to the next.
#   cmake -DGENERATOR=gauge_artwork -DREFERENCE=dir -DSCRATCH=dir -P compare_artwork.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
file(GLOB_RECURSE drawn RELATIVE ${SCRATCH} ${SCRATCH}/*.bmp)
file(GLOB_RECURSE reference RELATIVE ${REFERENCE} ${REFERENCE}/*.bmp)
if(NOT drawn STREQUAL reference)
  message(FATAL_ERROR "second run drew other files: ${drawn} / ${reference}")
endif()
foreach(f ${drawn})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${f} ${REFERENCE}/${f}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${f} differs between two runs of the generator")
  endif()
endforeach()

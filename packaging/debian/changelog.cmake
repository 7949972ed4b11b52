# Writes the Debian changelog of a build: one entry, for the build's version,
# dated by the commit it was built from (so the same commit gives the same
# file), or by SOURCE_DATE_EPOCH / now outside a checkout. The project's
# history of changes is its git log.
#
#   cmake -DVERSION_FILE=version.txt -DSOURCE_DIR=DIR -DMAINTAINER="Name <mail>" -DOUTPUT=FILE -P changelog.cmake
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%cD
                OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT date)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
file(WRITE ${OUTPUT} "corvane (${version}) unstable; urgency=medium

  * The gauges, the panel host and the importer as built from the sources of
    this version.

 -- ${MAINTAINER}  ${date}
")

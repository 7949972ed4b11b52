# The version of a build, from one place: the project's VERSION in the top
# CMakeLists.txt, with what git says of the checkout between releases.
#
#   X.Y.Z              the commit tagged vX.Y.Z (a release), unchanged
#   X.Y.Z+N.gHASH      N commits after the release vX.Y.Z
#   X.Y.Z~N.gHASH      no tag vX.Y.Z yet: on the way to X.Y.Z, N commits after
#                      the last release tag (or since the first commit)
#   ... .dirty         the checkout has changes not committed
#   X.Y.Z              no git checkout (an unpacked source archive)
#
# Debian orders these as they were made (X.Y.Z~N < X.Y.Z < X.Y.Z+N), so each
# package installs over the one before it. A release raises VERSION and tags
# that commit vX.Y.Z.
#
# Included, it defines corvane_version_file(TARGET CPP TXT): a target run at
# every build that writes CPP (command_line::version() returning the version)
# and TXT (the bare version, which the packager reads) whenever the version
# changed, and leaves them untouched otherwise, so that only the programs are
# linked again. Run as a script (cmake -P) it is that step:
#
#   cmake -DBASE=X.Y.Z -DSOURCE_DIR=DIR -DCPP=FILE -DTXT=FILE -P Version.cmake

function(corvane_describe_version base source_dir out)
  find_package(Git QUIET)
  set(version ${base})
  set(failed 1)
  if(GIT_EXECUTABLE)
    set(git ${GIT_EXECUTABLE} -C ${source_dir})
    # Only the source folder's own checkout counts, not one it was unpacked into.
    execute_process(COMMAND ${git} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${source_dir}" source_real)
    if(top)
      file(REAL_PATH "${top}" top)
    endif()
    if(top STREQUAL source_real)
      execute_process(COMMAND ${git} rev-parse --short=7 HEAD
                      OUTPUT_VARIABLE hash RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT failed)
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(dirty "")
    if(changes)
      set(dirty ".dirty")
    endif()
    execute_process(COMMAND ${git} rev-parse -q --verify refs/tags/v${base}
                    RESULT_VARIABLE no_release OUTPUT_QUIET ERROR_QUIET)
    if(NOT no_release)
      set(since v${base})
      set(mark "+")
    else()
      execute_process(COMMAND ${git} describe --tags --abbrev=0 --match "v[0-9]*" HEAD
                      OUTPUT_VARIABLE since RESULT_VARIABLE no_tag OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(no_tag)
        set(since "")
      endif()
      set(mark "~")
    endif()
    if(since)
      execute_process(COMMAND ${git} rev-list --count ${since}..HEAD
                      OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    else()
      execute_process(COMMAND ${git} rev-list --count HEAD
                      OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(mark STREQUAL "+" AND count STREQUAL "0" AND NOT dirty)
      set(version ${base})
    else()
      set(version "${base}${mark}${count}.g${hash}${dirty}")
    endif()
  endif()
  set(${out} ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_describe_version(${BASE} ${SOURCE_DIR} version)
  file(WRITE ${TXT}.new "${version}\n")
  file(WRITE ${CPP}.new
"// Written by cmake/Version.cmake at every build: the version of this build.
#include \"command_line/version.h\"

namespace command_line {

const char* version() { return \"${version}\"; }

}  // namespace command_line
")
  # Copied only when different: an unchanged file keeps its time, and Ninja
  # then builds nothing that depends on it.
  file(COPY_FILE ${TXT}.new ${TXT} ONLY_IF_DIFFERENT)
  file(COPY_FILE ${CPP}.new ${CPP} ONLY_IF_DIFFERENT)
  file(REMOVE ${TXT}.new ${CPP}.new)
  return()
endif()

function(corvane_version_file target cpp txt)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DBASE=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DCPP=${cpp} -DTXT=${txt} -P ${PROJECT_SOURCE_DIR}/cmake/Version.cmake
    BYPRODUCTS ${cpp} ${txt}
    COMMENT "Version of this build"
    VERBATIM)
endfunction()

# Plays the life of a project in a scratch repository and checks the version
# cmake/Version.cmake gives at each step; the expected versions are made here
# from what git says of the commit (its short hash).
#
#   cmake -DGIT=git -DVERSION_SCRIPT=.../Version.cmake -DWORK=DIR -P version_rules.cmake
include(${VERSION_SCRIPT})

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/repo)
set(failures 0)

function(git)
  execute_process(COMMAND ${GIT} -C ${WORK}/repo -c user.name=t -c user.email=t@example.org
                          -c commit.gpgsign=false -c tag.gpgsign=false ${ARGN}
                  OUTPUT_VARIABLE out RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "git ${ARGN} failed")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

function(commit)
  file(APPEND ${WORK}/repo/file.txt "line\n")
  git(add file.txt)
  git(commit -q -m change)
  git(rev-parse --short=7 HEAD)
  set(hash ${git_out} PARENT_SCOPE)
endfunction()

# Each version checked on the repository is also checked to come after the
# one before in Debian's order (dpkg --compare-versions), so that every
# package installs over the one before.
set(previous "")
function(check what base expected)
  corvane_describe_version(${base} ${WORK}/repo got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${what}: expected ${expected}, got ${got}")
    return()
  endif()
  message(STATUS "${what}: ${got}")
  if(previous AND DPKG)
    execute_process(COMMAND ${DPKG} --compare-versions ${got} gt ${previous} RESULT_VARIABLE not_later)
    if(not_later)
      message(SEND_ERROR "${what}: ${got} does not come after ${previous}")
    endif()
  endif()
  set(previous ${got} PARENT_SCOPE)
endfunction()
find_program(DPKG dpkg)

git(init -q)
commit()
check("no tag at all: on the way to 0.9.0, counted from the first commit" 0.9.0 "0.9.0~1.g${hash}")
commit()
check("two commits" 0.9.0 "0.9.0~2.g${hash}")
git(tag -a -m release v0.9.0)
check("the release commit" 0.9.0 "0.9.0")
file(APPEND ${WORK}/repo/file.txt "not committed\n")
check("the release with changes" 0.9.0 "0.9.0+0.g${hash}.dirty")
git(checkout -q -- file.txt)
file(WRITE ${WORK}/repo/untracked.txt "x\n")
set(previous "")
check("a file git does not track changes nothing" 0.9.0 "0.9.0")
commit()
commit()
check("after the release" 0.9.0 "0.9.0+2.g${hash}")
check("the version raised for the next release" 1.0.0 "1.0.0~2.g${hash}")
commit()
check("and a commit later" 1.0.0 "1.0.0~3.g${hash}")
git(tag v1.0.0)
check("the next release (a light tag)" 1.0.0 "1.0.0")
commit()
check("after it" 1.0.0 "1.0.0+1.g${hash}")

file(MAKE_DIRECTORY ${WORK}/unpacked)
corvane_describe_version(1.0.0 ${WORK}/unpacked got)
if(NOT got STREQUAL "1.0.0")
  message(SEND_ERROR "a source folder that is no checkout of its own: expected 1.0.0, got ${got}")
endif()
file(REMOVE_RECURSE ${WORK})

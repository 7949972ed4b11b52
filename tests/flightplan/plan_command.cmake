# `panelhost plan import|export|list` as a pilot runs them, in a fresh folder
# holding the fixture databases: files stored, listed, exported and imported
# back; a route string with an airway stored; bad files, a bad route, a
# missing file and an unknown plan refused with one line and exit status 1,
# the library byte for byte as it was; a bad format, or neither files nor a
# route, a usage error (exit 2).
#   cmake -DPANELHOST=... -DFIXTURES=dir -DWORK=dir -P plan_command.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${FIXTURES}/airdata.fmc ${FIXTURES}/navdata.fmc ${FIXTURES}/airways.txt DESTINATION ${WORK})
set(lib ${WORK}/FMSplans.fmc)

# run(EXPECTED_STATUS args...): runs panelhost; its output in `out`, `err`.
macro(run status)
  execute_process(COMMAND ${PANELHOST} plan ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${status})
    message(FATAL_ERROR "panelhost plan ${ARGN}: exit ${rc}, expected ${status}\n${out}${err}")
  endif()
endmacro()
macro(expect text where)
  string(FIND "${${where}}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${${where}}")
  endif()
endmacro()

# The library and databases of the current folder are the defaults.
run(0 import ${FIXTURES}/ksea_kpdx.fms)
expect("ksea_kpdx.fms: stored as KSEA*KPDX in FMSplans.fmc" out)

# Export that plan in every format and bring each back: a new plan goes
# before the older ones of its name, so the first stays last (index i).
set(i 0)
foreach(format fms lnmpln gpx fgfp pln fpl)
  run(0 export ${i} --format ${format} --out ${WORK}/out.${format} --library ${lib} --data ${WORK})
  run(0 import ${WORK}/out.${format} --library ${lib} --data ${WORK})
  math(EXPR i "${i} + 1")
endforeach()
run(0 export 6 --format fms --out ${WORK}/oldest.fms)
file(READ ${WORK}/oldest.fms oldest)
expect("DEPRWY RW16L\nSID SEAW1\nADES KPDX\nDESRWY RW28L\nNUMENR 6\n" oldest)
expect("\n28 +46.500_-122.800 DRCT 9000.000000 46.500000 -122.800000\n" oldest)

# A name picks the newest plan of that name: the one from the FlightGear file.
run(0 import ${FIXTURES}/ksea_kpdx.fgfp)
run(0 export KSEA*KPDX --format fms --out ${WORK}/newest.fms)
file(READ ${WORK}/newest.fms newest)
expect("\n11 DUPE DRCT 6000.000000 46.000000 -122.500000\n" newest)
run(0 list --library ${lib})
expect("0\tKSEA*KPDX\t6 entries\n" out)
expect("7\tKSEA*KPDX\t6 entries\n" out)

# A route string: J1 from BF through OLM to KRIEG, the way it is flown.
run(0 import --route "KSEA BF J1 KRIEG KPDX")
expect("route: stored as KSEA*KPDX in FMSplans.fmc" out)
run(0 export KSEA*KPDX --format fms --out ${WORK}/route.fms)
file(READ ${WORK}/route.fms route)
expect("NUMENR 5\n" route)
expect("\n3 OLM DRCT 0.000000 46.970000 -122.900000\n" route)

# Refusals leave the library as it was.
file(READ ${lib} before)
file(WRITE ${WORK}/bad.fms "I\n1100 Version\nNUMENR 2\n1 KSEA ADEP 0 47.45 -122.3\n1 KPDX ADES 0 45.6 -190\n")
run(1 import ${FIXTURES}/ksea_kpdx.gpx ${WORK}/bad.fms)
expect("panelhost: ${WORK}/bad.fms:5: longitude -190.000000 out of range (-180..180)\n" err)
run(1 import ${WORK}/missing.gpx)
expect("missing.gpx: cannot open the file" err)
run(1 export XXXX*YYYY --format gpx --out ${WORK}/x.gpx)
expect("FMSplans.fmc: no plan named XXXX*YYYY (the library holds 9)" err)
run(1 export 9 --format gpx --out ${WORK}/x.gpx)
run(1 import --route "KSEA KRIEG J1 BF KPDX")
expect("panelhost: route: word 3 (J1): BF comes before KRIEG on the one-way airway\n" err)
run(1 import --route "BF J1 KRIEG" --from KSEA --to XXXX)
expect("panelhost: route: XXXX: XXXX is not an airport of the databases\n" err)
run(2 export 0 --format kml --out ${WORK}/x.kml)
run(2 import)
run(2 import ${FIXTURES}/ksea_kpdx.fms --route "KSEA KPDX")
run(2 import ${FIXTURES}/ksea_kpdx.fms --from KSEA)
file(READ ${lib} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a refused import changed the library")
endif()
if(EXISTS ${WORK}/FMStmp.fmc)
  message(FATAL_ERROR "FMStmp.fmc left behind")
endif()

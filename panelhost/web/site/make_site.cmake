# cmake -DSITE=dir -DWEB_DIR=dir -DPAGE_FILES="a;b" -DWORKER_FILES="a;b" -DHOST_FILES="js;wasm"
#       -DGAUGES="path.wasm;..." -DDATA_DIR=dir -DDATA_FILES="name:required;..."
#       -DFONTS="name=path;..." -DDEPARTURE=KSEA -DDESTINATION=KPDX -P make_site.cmake
#
# Lays out the static web cockpit in SITE, anew: the page's files (the same
# ones `panelhost serve` carries, from WEB_DIR), the Worker and service
# worker (WEB_DIR/site), the cockpit built to WebAssembly (HOST_FILES), the
# gauge modules (gauges/), the sample databases (data/) and the gauges' fonts
# (fonts/). Then it writes what the page and its workers read of the site:
#   static-site.json   that the cockpit runs in the browser here, and which
#                      gauges, databases and fonts the Worker loads, and every
#                      file of the site for the service worker
#   service-worker.js  the template with the site's version (a digest of all
#                      its files) and its list of files
foreach(v SITE WEB_DIR PAGE_FILES WORKER_FILES HOST_FILES GAUGES DATA_DIR DATA_FILES FONTS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make_site.cmake: ${v} is not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}/gauges" "${SITE}/data" "${SITE}/fonts")
foreach(f ${PAGE_FILES})
  file(COPY "${WEB_DIR}/${f}" DESTINATION "${SITE}")
endforeach()
foreach(f ${WORKER_FILES})
  file(COPY "${WEB_DIR}/site/${f}" DESTINATION "${SITE}")
endforeach()
foreach(f ${HOST_FILES})
  file(COPY "${f}" DESTINATION "${SITE}")
endforeach()

set(gauge_names "")
foreach(g ${GAUGES})
  file(COPY "${g}" DESTINATION "${SITE}/gauges")
  get_filename_component(name "${g}" NAME_WE)
  list(APPEND gauge_names "\"${name}\"")
endforeach()

set(data_entries "")
foreach(entry ${DATA_FILES})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 required)
  if(EXISTS "${DATA_DIR}/${name}")
    file(COPY "${DATA_DIR}/${name}" DESTINATION "${SITE}/data")
  elseif(required)
    message(FATAL_ERROR "make_site.cmake: missing database ${DATA_DIR}/${name}")
  endif()
  if(EXISTS "${SITE}/data/${name}")
    list(APPEND data_entries "{\"name\": \"${name}\", \"required\": ${required}}")
  endif()
endforeach()

set(font_names "")
foreach(entry ${FONTS})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "make_site.cmake: missing font ${path}")
  endif()
  file(COPY_FILE "${path}" "${SITE}/fonts/${name}")
  list(APPEND font_names "\"${name}\"")
endforeach()
file(WRITE "${SITE}/fonts/README.txt"
  "The gauges' faces: ocr-a.ttf is OCR-A by John Sauter (public domain, Debian's fonts-ocr-a);\n"
  "mono-bold.ttf is Liberation Mono Bold (SIL Open Font License 1.1, Debian's fonts-liberation).\n")

# Every file, and a digest of them all: the site's version.
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(SORT files)
set(digests "")
set(file_list "\"./\"")
foreach(f ${files})
  file(SHA256 "${SITE}/${f}" d)
  string(APPEND digests "${f} ${d}\n")
  string(APPEND file_list ", \"${f}\"")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 version)

string(JOIN ", " gauge_json ${gauge_names})
string(JOIN ", " data_json ${data_entries})
string(JOIN ", " font_json ${font_names})
file(WRITE "${SITE}/static-site.json"
  "{\n"
  "  \"carrier\": \"worker\",\n"
  "  \"version\": \"${version}\",\n"
  "  \"worker\": \"cockpit-worker.js\",\n"
  "  \"service_worker\": \"service-worker.js\",\n"
  "  \"departure\": \"${DEPARTURE}\",\n"
  "  \"destination\": \"${DESTINATION}\",\n"
  "  \"gauges\": [${gauge_json}],\n"
  "  \"data\": [${data_json}],\n"
  "  \"fonts\": [${font_json}],\n"
  "  \"files\": [${file_list}, \"static-site.json\"]\n"
  "}\n")

file(READ "${WEB_DIR}/site/service-worker.js" worker)
string(REPLACE "@SITE_VERSION@" "${version}" worker "${worker}")
string(REPLACE "@SITE_FILES@" "[${file_list}, \"static-site.json\"]" worker "${worker}")
file(WRITE "${SITE}/service-worker.js" "${worker}")
message(STATUS "The static cockpit: ${SITE} (version ${version})")

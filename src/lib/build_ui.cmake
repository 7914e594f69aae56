# Builds the front end into ui/dist: installs its packages the first time and whenever the lock
# file changed since (npm keeps its own copy in node_modules), then `npm run build`.
# Run by the build as: cmake -DUI_DIR=... -DNPM=... -DSTAMP=... -P build_ui.cmake
if(NOT EXISTS ${UI_DIR}/node_modules OR
   (EXISTS ${UI_DIR}/package-lock.json AND
    ${UI_DIR}/package-lock.json IS_NEWER_THAN ${UI_DIR}/node_modules/.package-lock.json))
  if(EXISTS ${UI_DIR}/package-lock.json)
    set(install_command ci)
  else()
    set(install_command install)
  endif()
  execute_process(COMMAND ${NPM} ${install_command} --no-audit --no-fund
                  WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ${install_command} failed in ${UI_DIR} (${result})")
  endif()
endif()
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${UI_DIR} (${result})")
endif()
if(NOT EXISTS ${UI_DIR}/dist/index.html)
  message(FATAL_ERROR "the front end build left no ${UI_DIR}/dist/index.html")
endif()
file(TOUCH ${STAMP})

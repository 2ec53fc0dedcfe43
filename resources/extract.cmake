# Extracts every text marked with tr(), qtr() or N_() from the program's sources
# into a message template. Run as a script:
#   cmake -DSOURCE_DIR=<repo> -DXGETTEXT=<xgettext> -DOUTPUT=<file.pot> -P extract.cmake
# With -DCOMMITTED=<file.pot> -DMSGCMP=<msgcmp> it then fails unless both
# templates hold the same identifiers.

cmake_minimum_required(VERSION 3.25)

# Build trees, tests, fuzz targets and benchmarks are not the program.
set(skip_dirs bench cmake docs fuzz resources scripts)
file(GLOB top RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(sources)
foreach(dir IN LISTS top)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${dir} OR dir MATCHES "^(build|\\.)" OR dir IN_LIST skip_dirs)
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "/tests/")
list(SORT sources)
list(JOIN sources "\n" file_list)
file(WRITE ${OUTPUT}.files "${file_list}\n")

execute_process(
  COMMAND ${XGETTEXT} --from-code=UTF-8 --language=C++
          --keyword --keyword=tr --keyword=qtr --keyword=N_
          --add-comments=TRANSLATORS: --add-location=file --sort-output
          --package-name=Lumivarta
          --files-from=${OUTPUT}.files --output=${OUTPUT}.new
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE rc
  ERROR_VARIABLE err)
file(REMOVE ${OUTPUT}.files)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed (${rc}):\n${err}")
endif()

# Without the creation date the template changes only when the texts do.
file(READ ${OUTPUT}.new content)
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" content "${content}")
file(WRITE ${OUTPUT} "${content}")
file(REMOVE ${OUTPUT}.new)

if(DEFINED COMMITTED)
  foreach(pair "${COMMITTED};${OUTPUT}" "${OUTPUT};${COMMITTED}")
    list(GET pair 0 def)
    list(GET pair 1 ref)
    execute_process(COMMAND ${MSGCMP} --use-untranslated ${def} ${ref}
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "resources/lumivarta.pot does not match the texts in the sources:\n${err}"
                          "Regenerate it with `cmake --build <build dir> --target pot` and translate the new texts.")
    endif()
  endforeach()
endif()

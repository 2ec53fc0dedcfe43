# Manual pages, made at build time by help2man from each program's own
# --help and --version text, so that the page and the program never say
# different things. Without help2man (a Windows build) there are none.
find_program(LV_HELP2MAN help2man)
find_program(LV_GZIP gzip)

# program;what the page's NAME line says
set(LV_MANUAL_PAGES
  "lumivarta|editor and sender for LED message screens"
  "lumivarta-cli|command line of Lumivarta: list, compile and send programs, drive controllers"
  "kvsim|virtual KV-W1/KV-W2 LED screen controller for trying Lumivarta without hardware"
  "lumivarta-demo|demo program folder sent to the virtual controller kvsim")

if(LV_HELP2MAN AND LV_GZIP)
  set(mandir ${CMAKE_CURRENT_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${mandir})
  set(pages)
  foreach(entry IN LISTS LV_MANUAL_PAGES)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 name)
    if(NOT TARGET ${program})
      continue()
    endif()
    # The page's date is the release's, not the build's.
    add_custom_command(OUTPUT ${mandir}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen SOURCE_DATE_EPOCH=${LV_RELEASE_EPOCH}
              ${LV_HELP2MAN} --no-info --section=1 --manual=Lumivarta "--name=${name}"
              --include=${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m
              --output=${mandir}/${program}.1 $<TARGET_FILE:${program}>
      # help2man knows a few headings (Options:, Files:, Environment:); the
      # others of the help text (Commands:, Exit status:) become sections too.
      COMMAND sed -i -e "s/^\\.SS \"\\(Commands\\|Exit status\\):\"$/.SH \"\\U\\1\"/" ${mandir}/${program}.1
      COMMAND ${LV_GZIP} -9nf ${mandir}/${program}.1
      DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND pages ${mandir}/${program}.1.gz)
  endforeach()
  add_custom_target(lv_manual_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no manual pages")
endif()

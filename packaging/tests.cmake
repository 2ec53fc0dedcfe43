# The Debian package, built and checked as a distribution would (lintian, its
# contents, the programs of an unpacked copy). It makes the whole package, so it
# is labelled to be left out of quick runs: ctest -LE package.
find_program(LV_DPKG_DEB dpkg-deb)
if(LV_BUILD_TESTS AND LV_DPKG_DEB)
  add_test(NAME debian_package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
            ${LV_APPSTREAM_ID} ${LV_LOCALES})
  set_tests_properties(debian_package PROPERTIES LABELS package TIMEOUT 600 RUN_SERIAL TRUE)
endif()

# cmake -DSOURCE_DIR=... -P CheckPlatformHeaders.cmake
# The operating system's own headers are included in platform/ only, behind
# small functions, so that the rest builds unchanged on Windows. Left out:
# the virtual controller (sim/: it answers on a pty, a Linux tool), the tests,
# benchmarks and fuzz targets (they drive ptys, child processes and limits of
# this system) and build folders.
set(forbidden
  "unistd|termios|fcntl|pwd|grp|poll|dirent|dlfcn|pthread|pty|utmp|syslog|spawn|sched|semaphore|netdb|strings|libgen|glob|fnmatch|langinfo"
  "sys/[a-z_/]+|netinet/[a-z_]+|arpa/[a-z_]+"
  "windows|io|direct|process|winsock2|ws2tcpip|shlobj|tchar")
list(JOIN forbidden "|" names)
set(pattern "#[ \t]*include[ \t]*<(${names})\\.h>")

file(GLOB top RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(offenders)
foreach(dir IN LISTS top)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${dir} OR dir MATCHES "^(platform|sim|bench|fuzz|build.*|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.hpp)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    if(relative MATCHES "(^|/)tests/")
      continue()
    endif()
    # Still to move behind platform/: the shared gateway's local socket, its
    # election lock and the service's signal thread.
    if(relative MATCHES "^(gateway/src/localclient\\.cpp|gateway/src/localserver\\.cpp|gateway/src/kvgprs\\.cpp|cli/src/gatewaycommand\\.cpp)$")
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND offenders "${relative}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "System headers outside platform/ (move the code into platform/ behind a function):\n  ${text}")
endif()
message(STATUS "No system headers outside platform/")

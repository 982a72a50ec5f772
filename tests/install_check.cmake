# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into PREFIX and checks that every file a distribution
# ships is where it belongs.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(expected
    bin/karvel
    share/applications/karvel.desktop
    share/metainfo/org.karvel.Karvel.metainfo.xml
    share/icons/hicolor/scalable/apps/karvel.svg
    bin/karvel-register-tool
    share/man/man1/karvel.1
    share/man/man1/karvel-register-tool.1
    share/doc/karvel/LICENSE
    share/doc/karvel/registry.reg.example)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")

# What `cmake --install` puts under the prefix: the programs, libraries and
# data a user runs; never the stand-ins, the test kit, the benchmarks or test
# programs.
#
# Programs and libraries stay side by side in one folder, as in the build
# tree: a library loads its siblings from its own folder (dladdr), and a
# program starts its siblings (the uploader beside the server, the worker
# beside the desktop programs) and loads the decoder libraries from its own
# folder. That folder is <libdir>/tovan; <bindir> holds a relative link to each
# program, which the programs see through (/proc/self/exe), so a program
# started through the search path still finds its siblings.
include(GNUInstallDirs)

set(TOVAN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tovan)

# Target names; each installs under its file name.
set(_tovan_programs
    server_program TovanServerLauncher TovanStudio Velk-Report_Auto Velk-Report-Console
    cfgunpack_tool nasdecode rrcdecode asn1dec rstool dmclient_tool)
# libhoststub.so ships too: the console, the desktop programs and the
# main-tree library link it.
set(_tovan_libraries
    baselib baselib_ui rowset maintree cfgunpack hoststub Lumivor_TS_Others SigvaneRA
    Sigvane36331_RA90 Sigvane36331_RB50 Sigvane36413_R860 Sigvane38331_F90)
# The second names under which libraries bind a sibling, as the build makes
# them: <link> -> <target>'s file.
set(_tovan_library_links
    "libLumivor_TS_Others_970.so:Lumivor_TS_Others" "libsigvaneR6.so:SigvaneRA"
    "libSigvaneR8.so:SigvaneRA" "libSigvaneR9.so:SigvaneRA")

# The links stay right under any prefix given at install time.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_BINDIR})
  message(FATAL_ERROR "install: give CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR relative "
                      "to the prefix")
endif()
file(RELATIVE_PATH _tovan_bin_to_dir /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TOVAN_INSTALL_DIR})

foreach(_t IN LISTS _tovan_programs _tovan_libraries)
  if(TARGET ${_t})
    # Siblings are found in the program's or library's own folder.
    set_target_properties(${_t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_t} RUNTIME DESTINATION ${TOVAN_INSTALL_DIR}
                          LIBRARY DESTINATION ${TOVAN_INSTALL_DIR})
  endif()
endforeach()

foreach(_t IN LISTS _tovan_programs)
  if(TARGET ${_t})
    install(CODE "
      set(_name \"$<TARGET_FILE_NAME:${_t}>\")
      set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${_bin}\")
      message(STATUS \"Installing: \${_bin}/\${_name}\")
      file(CREATE_LINK \"${_tovan_bin_to_dir}/\${_name}\" \"\${_bin}/\${_name}\" SYMBOLIC)")
  endif()
endforeach()

foreach(_pair IN LISTS _tovan_library_links)
  string(REPLACE ":" ";" _p ${_pair})
  list(GET _p 0 _link)
  list(GET _p 1 _t)
  if(TARGET ${_t})
    install(CODE "
      set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOVAN_INSTALL_DIR}\")
      message(STATUS \"Installing: \${_dir}/${_link}\")
      file(CREATE_LINK \"$<TARGET_FILE_NAME:${_t}>\" \"\${_dir}/${_link}\" SYMBOLIC)")
  endif()
endforeach()

# Sample inputs for trying the programs by hand.
install(FILES ${CMAKE_SOURCE_DIR}/samples/ReportConfig.cfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tovan/samples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovan)

# The installed tree, checked in a scratch folder: exactly what ships, every
# library found inside it, every program answering from it. Only when every
# shipped target is built (a build of some components installs less).
set(_tovan_all_built TRUE)
foreach(_t IN LISTS _tovan_programs _tovan_libraries)
  if(NOT TARGET ${_t})
    set(_tovan_all_built FALSE)
  endif()
endforeach()
if(TOVAN_TESTS AND _tovan_all_built)
  # With the stand-in worker and uploader, an ordinary user also runs one
  # report through the installed launcher and server.
  set(_tovan_standins)
  if(TARGET tovanwork AND TARGET logferry)
    set(_tovan_standins $<TARGET_FILE:tovanwork> $<TARGET_FILE:logferry>)
  endif()
  add_test(NAME install_tree
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/tests/install_check.py
                   ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_BINDIR}
                   ${TOVAN_INSTALL_DIR} ${CMAKE_INSTALL_DATAROOTDIR} ${_tovan_standins})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;QT_QPA_PLATFORM=offscreen")
endif()

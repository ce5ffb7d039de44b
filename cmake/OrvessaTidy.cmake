# `cmake --build <build> --target tidy` runs clang-tidy with the committed .clang-tidy over every
# source of ours in this build's compile database, and fails on any finding. The Linux build
# checks all but host/; the Windows host's build checks host/ and the stand-ins.
find_program(ORVESSA_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
find_program(ORVESSA_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
set(ORVESSA_TIDY_JOBS 3 CACHE STRING "How many clang-tidy processes the tidy target runs at once")
if(ORVESSA_CLANG_TIDY AND ORVESSA_RUN_CLANG_TIDY)
  set(_tidy_dir ${CMAKE_BINARY_DIR}/tidy)
  set(_tidy_ours "^${PROJECT_SOURCE_DIR}/(app|bench|extensions|host|linux|localcloud|tavrel|tests|tools)/")
  set(_tidy_extra -extra-arg=-w)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # clang reads the mingw build as the mingw compiler does: its target and its C++ library.
    list(APPEND _tidy_extra -extra-arg-before=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++)
    foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
      if(_dir MATCHES "/c\\+\\+")
        list(APPEND _tidy_extra -extra-arg=-isystem${_dir})
      endif()
    endforeach()
  endif()
  add_custom_target(tidy
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_BINARY_DIR}/compile_commands.json -DOUT=${_tidy_dir}
            -P ${PROJECT_SOURCE_DIR}/cmake/OrvessaTidyCommands.cmake
    COMMAND ${ORVESSA_RUN_CLANG_TIDY} -quiet -j ${ORVESSA_TIDY_JOBS} -p ${_tidy_dir}
            -clang-tidy-binary ${ORVESSA_CLANG_TIDY} ${_tidy_extra}
            -header-filter=${_tidy_ours} "${_tidy_ours}.*\\.(c|cpp)$"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking our sources with clang-tidy"
    VERBATIM)
endif()

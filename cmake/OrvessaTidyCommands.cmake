# cmake -DIN=<compile_commands.json> -DOUT=<folder> -P OrvessaTidyCommands.cmake
# Copies the compile database for clang-tidy without the GCC-only flags that clang refuses.
file(READ "${IN}" commands)
foreach(flag -fcoroutines -Wshadow=local)
  string(REPLACE " ${flag} " " " commands "${commands}")
endforeach()
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/compile_commands.json" "${commands}")

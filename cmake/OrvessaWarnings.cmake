# Warnings as errors in our own code; call orvessa_warnings(target) on every target we write.
option(ORVESSA_WERROR "Treat warnings in our code as errors" ON)

function(orvessa_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORVESSA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
      -Wno-missing-field-initializers $<$<BOOL:${ORVESSA_WERROR}>:-Werror>)
  endif()
  get_target_property(_type ${target} TYPE)
  if(NOT CMAKE_CROSSCOMPILING)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
      QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  endif()
endfunction()

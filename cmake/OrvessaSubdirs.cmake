# Adds every direct subfolder of the current source folder that has a CMakeLists.txt, in name
# order, so that each area of a layer keeps its own build file.
macro(orvessa_add_subfolders)
  file(GLOB _orvessa_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _orvessa_children)
  foreach(_child IN LISTS _orvessa_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

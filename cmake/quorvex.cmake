# Helpers shared by the folders' CMakeLists.

# quorvex_sources(<var> <dir>...): every .cpp below the given folders, re-globbed when files come or go.
function(quorvex_sources var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# quorvex_qt_pch(<target>): precompiled Qt headers for a Qt-heavy target.
function(quorvex_qt_pch target)
  target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets> <QtGui/QtGui> <QtCore/QtCore>)
endfunction()

# quorvex_library(<name> DIRS <dirs>... [LIBS <targets>...] [QT]): a static library from every .cpp below the
# folders; while a folder has no sources yet it is an interface target, so dependents always link.
function(quorvex_library name)
  cmake_parse_arguments(ARG "QT" "" "DIRS;LIBS" ${ARGN})
  quorvex_sources(src ${ARG_DIRS})
  if(src)
    add_library(${name} STATIC ${src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_QT)
      quorvex_qt_pch(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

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

# vitrine_check_no_window_system(targets...): stops the configuration when
# one of `targets` links Qt, XCB or Xlib, directly or through any target it
# links (their LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES, followed to the
# end). Called once every target is made, so a link added anywhere counts.
set(VITRINE_WINDOW_SYSTEM_LINK "(^|[^A-Za-z0-9_])(Qt[0-9]*::|PkgConfig::(XCB|X11)|-l(xcb|X11|Qt[0-9]))|(^|/)lib(xcb|X11|Qt[0-9])[^/]*$")
# Qt's widgets, as a target, a linker flag or a library file.
set(VITRINE_WIDGETS_LINK "(^|[^A-Za-z0-9_])(Qt[0-9]*::Widgets$|-lQt[0-9]Widgets)|(^|/)libQt[0-9]Widgets[^/]*$")

function(vitrine_check_no_window_system)
  foreach(logic IN LISTS ARGN)
    vitrine_link_path(path ${logic} "${VITRINE_WINDOW_SYSTEM_LINK}")
    if(path)
      message(FATAL_ERROR "${logic} links ${path}: logic targets (inventory/, grab/, export/ and "
                          "the plain platform target) reach the window system only through platform/'s plain "
                          "interfaces; Qt is for platform/qt, XCB for platform/x11.")
    endif()
  endforeach()
endfunction()

# vitrine_check_test_links(PURE targets... LOGIC targets...): stops the
# configuration when a PURE test (one that runs without a display) links
# Qt's widgets, or a LOGIC test (of inventory/, grab/, export/ or the plain
# platform) links Qt, XCB or Xlib at all, in any of the ways above. Such a
# test would build the form library or the backend to test code that needs
# neither.
function(vitrine_check_test_links)
  cmake_parse_arguments(ARG "" "" "PURE;LOGIC" ${ARGN})
  foreach(test IN LISTS ARG_PURE)
    vitrine_link_path(path ${test} "${VITRINE_WIDGETS_LINK}")
    if(path)
      message(FATAL_ERROR "pure test ${test} links ${path}: a test that runs without a display links no Qt "
                          "widgets (tests/support: vitrine_test_plain or vitrine_test_x11, not vitrine_test_gui).")
    endif()
  endforeach()
  foreach(test IN LISTS ARG_LOGIC)
    vitrine_link_path(path ${test} "${VITRINE_WINDOW_SYSTEM_LINK}")
    if(path)
      message(FATAL_ERROR "test of logic ${test} links ${path}: a test of inventory/, grab/, export/ or the plain "
                          "platform links neither Qt nor X11 (tests/support: vitrine_test_plain).")
    endif()
  endforeach()
endfunction()

# vitrine_link_path(out target regex): in `out`, the first link of
# `target`, followed through the targets it links, that matches `regex`,
# written as the chain that leads to it ("a (a -> b -> c)"); empty when
# none does.
function(vitrine_link_path out target regex)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "vitrine_link_path: no target ${target}")
  endif()
  set(pending ${target})
  set(seen)
  string(MAKE_C_IDENTIFIER "${target}" id)
  set(path_${id} ${target})
  while(pending)
    list(POP_FRONT pending item)
    string(MAKE_C_IDENTIFIER "${item}" id)
    set(path "${path_${id}}")
    if(item MATCHES "${regex}")
      set(${out} "${item} (${path})" PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    set(links)
    if(aliased)
      list(APPEND links ${aliased})
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${item} LINK_LIBRARIES)
      if(own)
        list(APPEND links ${own})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> (a static library's private links) and the marker of
      # a link made from another directory.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      string(REGEX REPLACE "::@[(<].*$" "" link "${link}")
      string(MAKE_C_IDENTIFIER "${link}" linkId)
      if(NOT DEFINED path_${linkId})
        set(path_${linkId} "${path} -> ${link}")
      endif()
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# vitrine_refuse_qt_headers(): Qt's headers are not on a logic target's
# include path, so a Qt include there would only say "No such file". In
# their place the logic targets find a header of the same name for each of
# Qt's (<QWidget>, <QtWidgets>, <QtGui/QImage>, <QtCore/qstring.h>) that stops
# the compilation with the rule it broke. Made at configure time beside the
# build, in VITRINE_REFUSED_QT_INCLUDES (two folders); remade when Qt's
# headers change place or version.
function(vitrine_refuse_qt_headers)
  get_target_property(dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(qt_root)
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "/QtCore$")
      get_filename_component(qt_root "${dir}" DIRECTORY)
    endif()
  endforeach()
  if(NOT qt_root)
    message(FATAL_ERROR "vitrine_refuse_qt_headers: Qt's include folder not found in ${dirs}")
  endif()
  set(out ${PROJECT_BINARY_DIR}/refused-qt)
  set(VITRINE_REFUSED_QT_INCLUDES ${out}/names ${out}/modules PARENT_SCOPE)
  set(stamp "${qt_root} ${Qt6_VERSION}")
  if(EXISTS ${out}/stamp)
    file(READ ${out}/stamp made)
    if(made STREQUAL stamp)
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${out})
  set(refusal "#error \"Qt in a logic folder: inventory/, grab/, export/ and platform's plain code reach the window system only through platform/'s plain interfaces; Qt is for platform/qt and the windows\"\n")
  file(GLOB modules LIST_DIRECTORIES true ${qt_root}/Qt*)
  foreach(module IN LISTS modules)
    if(NOT IS_DIRECTORY ${module})
      continue()
    endif()
    get_filename_component(module_name ${module} NAME)
    file(GLOB headers RELATIVE ${module} ${module}/*)
    foreach(header IN LISTS headers)
      if(NOT IS_DIRECTORY ${module}/${header})
        file(WRITE ${out}/names/${header} "${refusal}")
        file(WRITE ${out}/modules/${module_name}/${header} "${refusal}")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${out}/stamp "${stamp}")
endfunction()

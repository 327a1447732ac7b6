# Installs the desktop entry with Exec naming the installed program by its
# absolute path: KWin grants its window pictures (the entry's
# X-KDE-DBUS-Restricted-Interfaces) to the executable that Exec names, by
# its whole path, so a bare "vitrine" would match no program. Run at
# install time, where CMAKE_INSTALL_PREFIX is the prefix the program runs
# from (a package's files staged under DESTDIR), with VITRINE_DESKTOP_ENTRY
# the source entry and VITRINE_DESKTOP_STAGING a folder of the build's.
file(READ "${VITRINE_DESKTOP_ENTRY}" entry)
# A prefix given relative (cmake --install --prefix) is taken from where
# the install runs, as the files' destinations are.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(program "${prefix}/bin/vitrine")
# Quoted as the desktop entry's Exec wants a path with reserved characters:
# in double quotes, with ", `, $ and \ escaped by a backslash, each
# backslash doubled again by the entry's string escapes, and % doubled.
if(program MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(program "\"${program}\"")
endif()
string(FIND "${entry}" "\nExec=vitrine\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${VITRINE_DESKTOP_ENTRY} has no line Exec=vitrine")
endif()
string(REPLACE "\nExec=vitrine\n" "\nExec=${program}\n" entry "${entry}")
get_filename_component(name "${VITRINE_DESKTOP_ENTRY}" NAME)
file(WRITE "${VITRINE_DESKTOP_STAGING}/${name}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES
     "${VITRINE_DESKTOP_STAGING}/${name}")

# The plug-in core, free of system calls; shared by the Linux and the Windows build.
set(TESSARO_CORE_SOURCES
  actionparams.cpp
  exportcommands.cpp
  plugin.cpp
  plugindialogs.cpp
  pluginerror.cpp
  pluginmain.cpp
  sourcedocument.cpp
  suites.cpp
)

# Pieces of the main window kept apart from its own files: the settings (Qt Core only) and
# the Options and About dialogs.
add_library(orvanta_appcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/programsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/teststationsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkdescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusbarlayout.cpp
)
target_include_directories(orvanta_appcore PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvanta_appcore PUBLIC Qt6::Core orvanta_platform)

add_library(orvanta_appui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/optionsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aboutform.cpp
)
target_link_libraries(orvanta_appui PUBLIC orvanta_appcore orvanta_verinfo Qt6::Widgets)

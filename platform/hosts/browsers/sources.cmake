if(NOT KQ_FUZZ)
  # The browsers of the stand-in machine: kqbrowsers registers their plug-in folders as the browsers' own setups do.
  add_executable(kqbrowsers ${CMAKE_CURRENT_LIST_DIR}/browsers_main.cpp)
  # It reads its command line as the kq programs do (tools/conventions, bound when the whole tree is configured).
  target_link_libraries(kqbrowsers PRIVATE platform kq_tool_conventions kq_options)
endif()

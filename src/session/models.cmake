# Session models: the options objects of a session and their keys in session files.
target_sources(quandrel_session PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SessionIni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataConvertModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConvertTypeOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConvertMiscOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SourceOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfSourceOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SourceSetOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DestOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionObjectFactory.cpp
)
target_sources(quandrel_session PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Workspace.cpp
)

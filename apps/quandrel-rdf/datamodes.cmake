# The reader's rows in either data mode: datamode=, class=, limit=, count and classes.
target_sources(quandrel-rdf PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReaderRows.cpp)
# The tables a graph gives (datamode=Tables): the plan, or one table's rows.
target_sources(quandrel-rdf PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TablesCommand.cpp)

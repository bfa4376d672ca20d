# The .deb built from this tree, unpacked into a scratch root, runs (needs the programs built).
add_test(NAME package_deb COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package-deb.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package_deb PROPERTIES TIMEOUT 900 LABELS package)

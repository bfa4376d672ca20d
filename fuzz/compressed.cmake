# The .gz, .bz2, .xz and .zst decoders and the block reader over them under libFuzzer.
quandrel_add_fuzzer(fuzz_compressed ${CMAKE_CURRENT_LIST_DIR}/CompressedFuzz.cpp LIBS quandrel::textio)

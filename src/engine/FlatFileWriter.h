#pragma once
// A file writer that owns an open stream and writes text in an encoding with its byte-order mark.
#include "engine/FileWriter.h"

#include <cstdio>

namespace quandrel {

class TFlatFileWriter : public TFileWriter {
public:
    ~TFlatFileWriter() override;
    // Keeps the previous file of the same name as name + ".bak", creates the file anew and writes
    // the byte-order mark: "UTF-8 + BOM" EF BB BF, "Unicode" FF FE, "Unicode Big Endian" FE FF.
    void OpenFile();
    // Reopens the file to append (no .bak, no byte-order mark); creates it when missing.
    void OpenFileForAppend();
    // Text is UTF-8 inside the program; it is written as UTF-16 for the "Unicode" encodings and
    // as it is for the UTF-8 and ANSI ones.
    void WriteText(const std::string& text);
    void CloseFile();
    // Hands what is buffered to the system; a full disk or a size limit raises here.
    void FlushFile();
    bool IsOpen() const { return Stream != nullptr; }
    void AfterWork() override { CloseFile(); }

private:
    std::FILE* Stream = nullptr;
};

// UTF-8 to UTF-16 code units, big- or little-endian bytes. Invalid bytes become U+FFFD.
std::string Utf8ToUtf16Bytes(const std::string& text, bool bigEndian);

} // namespace quandrel

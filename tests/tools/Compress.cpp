/*
 * Streams bytes into a file, compressed with gzip, bzip2, xz or zstd according to the output
 * name's last extension, or written plain. Each writer builds on TFileOut, which owns the FILE
 * handle and a 256 KiB scratch buffer. Write feeds input to the library in its run mode and writes
 * out every filled buffer. Finish drains the library's end-of-stream data and then closes the
 * file. Finish runs at most once per writer, so an explicit call followed by the destructor's call
 * does no harm. CompressFile copies an existing file through Create in 1 MiB chunks.
 */
#include "Compress.h"

#include <bzlib.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <lzma.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace quandrel::testdata {

namespace {

// A dot before the last slash belongs to a directory and gives no extension: "dir.v2/file" yields
// "", while "a.tar.GZ" yields "gz" because only the part after the last dot counts and it is
// lowercased.
std::string LastExtension(const std::string& name) {
    auto slash = name.find_last_of('/');
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

class TFileOut : public TCompressedWriter {
protected:
    // Opens with "wb", so an existing file is truncated; on failure the message carries the errno
    // text.
    explicit TFileOut(const std::string& name) : Name(name), F(std::fopen(name.c_str(), "wb")) {
        if (!F) throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
    }
    ~TFileOut() override {
        if (F) std::fclose(F);
    }
    // Zero-length writes are skipped. A short fwrite throws, so later compressed output is never
    // written after a gap.
    void Put(const char* p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, F) != n) throw std::runtime_error("cannot write " + Name);
    }
    // F is cleared before any throw, so neither a second Close nor ~TFileOut closes the handle
    // twice.
    void Close() {
        if (!F) return;
        const bool bad = std::fclose(F) != 0;
        F = nullptr;
        if (bad) throw std::runtime_error("cannot write " + Name);
    }
    std::string Name;
    std::FILE* F;
    // 1 << 18 = 262,144 bytes. Every compressor fills this buffer on each library call and hands
    // the filled part to Put.
    std::vector<char> Out = std::vector<char>(1 << 18);
};

class TPlainOut final : public TFileOut {
public:
    explicit TPlainOut(const std::string& name) : TFileOut(name) {}
    // Errors are swallowed because a destructor must not throw; callers that want write errors
    // call Finish themselves.
    ~TPlainOut() override {
        try {
            Finish();
        } catch (...) {
        }
    }
    void Write(std::string_view b) override { Put(b.data(), b.size()); }
    void Finish() override { Close(); }
};

class TGzipOut final : public TFileOut {
public:
    explicit TGzipOut(const std::string& name) : TFileOut(name) {
        // 15 + 16: a gzip header, as gzip(1) writes
        if (deflateInit2(&Z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
    }
    ~TGzipOut() override {
        try {
            Finish();
        } catch (...) {
        }
        // Finish runs before deflateEnd so that pending output is written while the stream state
        // still exists.
        deflateEnd(&Z);
    }
    void Write(std::string_view b) override { Run(b, Z_NO_FLUSH); }
    void Finish() override {
        if (Done) return;
        // Done is set before Run, so if Run throws, the destructor's Finish returns at once
        // instead of trying again.
        Done = true;
        Run({}, Z_FINISH);
        Close();
    }

private:
    // A completely filled output buffer means deflate may hold more output, so the loop calls it
    // again. With Z_FINISH it also keeps going until Z_STREAM_END. With Z_NO_FLUSH, a buffer left
    // partly empty means all input was taken.
    void Run(std::string_view b, int flush) {
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data()));
        Z.avail_in = static_cast<uInt>(b.size());
        int rc;
        do {
            Z.next_out = reinterpret_cast<Bytef*>(Out.data());
            Z.avail_out = static_cast<uInt>(Out.size());
            rc = deflate(&Z, flush);
            Put(Out.data(), Out.size() - Z.avail_out);
        } while (Z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    z_stream Z{};
    bool Done = false;
};

class TBzip2Out final : public TFileOut {
public:
    explicit TBzip2Out(const std::string& name) : TFileOut(name) {
        // Block size 9 is the largest bzip2 block (900 kB); verbosity 0 and workFactor 0 select
        // the library defaults.
        if (BZ2_bzCompressInit(&B, 9, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzCompressInit");
    }
    ~TBzip2Out() override {
        try {
            Finish();
        } catch (...) {
        }
        BZ2_bzCompressEnd(&B);
    }
    void Write(std::string_view b) override { Run(b, BZ_RUN); }
    void Finish() override {
        if (Done) return;
        Done = true;
        Run({}, BZ_FINISH);
        Close();
    }

private:
    void Run(std::string_view b, int action) {
        B.next_in = const_cast<char*>(b.data());
        B.avail_in = static_cast<unsigned>(b.size());
        while (true) {
            B.next_out = Out.data();
            B.avail_out = static_cast<unsigned>(Out.size());
            const int rc = BZ2_bzCompress(&B, action);
            Put(Out.data(), Out.size() - B.avail_out);
            // The exit test comes before the error check: finishing ends at BZ_STREAM_END, and
            // running ends once avail_in reaches 0.
            if (action == BZ_FINISH ? rc == BZ_STREAM_END : B.avail_in == 0) break;
            if (rc < 0) throw std::runtime_error("BZ2_bzCompress");
        }
    }
    bz_stream B{};
    bool Done = false;
};

class TXzOut final : public TFileOut {
public:
    explicit TXzOut(const std::string& name) : TFileOut(name) {
        // Preset level 6 with a CRC64 integrity check in the xz container.
        if (lzma_easy_encoder(&L, 6, LZMA_CHECK_CRC64) != LZMA_OK)
            throw std::runtime_error("lzma_easy_encoder");
    }
    ~TXzOut() override {
        try {
            Finish();
        } catch (...) {
        }
        lzma_end(&L);
    }
    void Write(std::string_view b) override { Run(b, LZMA_RUN); }
    void Finish() override {
        if (Done) return;
        Done = true;
        Run({}, LZMA_FINISH);
        Close();
    }

private:
    void Run(std::string_view b, lzma_action action) {
        L.next_in = reinterpret_cast<const uint8_t*>(b.data());
        L.avail_in = b.size();
        while (true) {
            L.next_out = reinterpret_cast<uint8_t*>(Out.data());
            L.avail_out = Out.size();
            const lzma_ret rc = lzma_code(&L, action);
            Put(Out.data(), Out.size() - L.avail_out);
            if (rc == LZMA_STREAM_END) break;
            if (rc != LZMA_OK) throw std::runtime_error("lzma_code");
            // In LZMA_RUN mode, all input taken ends the call. In LZMA_FINISH mode the loop
            // repeats until LZMA_STREAM_END.
            if (action == LZMA_RUN && L.avail_in == 0) break;
        }
    }
    lzma_stream L = LZMA_STREAM_INIT;
    bool Done = false;
};

class TZstdOut final : public TFileOut {
public:
    explicit TZstdOut(const std::string& name) : TFileOut(name), C(ZSTD_createCCtx()) {}
    ~TZstdOut() override {
        try {
            Finish();
        } catch (...) {
        }
        ZSTD_freeCCtx(C);
    }
    void Write(std::string_view b) override { Run(b, ZSTD_e_continue); }
    void Finish() override {
        if (Done) return;
        Done = true;
        Run({}, ZSTD_e_end);
        Close();
    }

private:
    void Run(std::string_view b, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{b.data(), b.size(), 0};
        while (true) {
            ZSTD_outBuffer out{Out.data(), Out.size(), 0};
            // In ZSTD_e_end mode, rest counts the bytes still buffered inside the context; 0 means
            // the frame is complete.
            const std::size_t rest = ZSTD_compressStream2(C, &out, &in, mode);
            if (ZSTD_isError(rest)) throw std::runtime_error(ZSTD_getErrorName(rest));
            Put(Out.data(), out.pos);
            if (mode == ZSTD_e_end ? rest == 0 : in.pos == in.size) break;
        }
    }
    ZSTD_CCtx* C;
    bool Done = false;
};

} // namespace

// For example, "data.NT.GZ" gets gzip because matching is case-insensitive, while "data.nt" or a
// name with no extension is written plain.
std::unique_ptr<TCompressedWriter> TCompressedWriter::Create(const std::string& fileName) {
    const std::string ext = LastExtension(fileName);
    if (ext == "gz") return std::make_unique<TGzipOut>(fileName);
    if (ext == "bz2") return std::make_unique<TBzip2Out>(fileName);
    if (ext == "xz") return std::make_unique<TXzOut>(fileName);
    if (ext == "zst") return std::make_unique<TZstdOut>(fileName);
    return std::make_unique<TPlainOut>(fileName);
}

void CompressFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot open " + from);
    auto out = TCompressedWriter::Create(to);
    // Reads 1 MiB chunks; fread returning 0 ends the copy.
    std::vector<char> buf(1 << 20);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        out->Write(std::string_view(buf.data(), n));
    std::fclose(in);
    // Finish runs explicitly so that write errors on the output reach the caller instead of being
    // swallowed by the destructor.
    out->Finish();
}

} // namespace quandrel::testdata

/*
 * Turns a file name into a forward-only byte stream. TInputStream::Open chooses a plain reader or
 * a gzip, bzip2, xz or zstd decoder by the lower-cased extension, and wraps each decoder in a
 * stream that decodes ahead on a second thread. Read loops over the subclass's Decode, Rewind
 * seeks the descriptor and resets the decoder, and SkipTo reads and discards, rewinding first to
 * go back. The same streams serve C stdio through fopencookie, C callbacks through a raw pointer,
 * and C++ through an istream whose buffer maps seeks onto Rewind and SkipTo.
 */
#include "textio/InputStream.h"

#include "base/Exception.h"

#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <lzma.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace quandrel {

namespace {

// Takes the text after the last dot in the part after the last "/", in lower case:
// "dir.v2/Data.CSV.GZ" gives "gz", and "dir.v2/data" gives an empty string.
std::string LowerExtension(std::string_view fileName) {
    std::size_t slash = fileName.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(base.substr(dot + 1));
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

constexpr std::size_t RawBufferSize = 256 * 1024;

class TPlainStream final : public TInputStream {
public:
    TPlainStream(std::string name, int fd) : TInputStream(std::move(name), fd) {}

protected:
    // A plain file needs no decoding, so reads go straight to the descriptor.
    std::size_t Decode(char* buf, std::size_t n) override { return ReadRaw(buf, n); }
    void ResetDecoder() override {}
};

// The decoders below share the raw-input buffer and keep going over concatenated streams
// (several gzip members, bzip2 streams or zstd frames one after another), as the tools write them.
class TRawBuffered : public TInputStream {
public:
    // What the decoder took: the raw bytes read less those still waiting in the buffer.
    std::int64_t RawPosition() const override {
        // Example: after a raw read of 262144 bytes with InPos at 1000, 261144 bytes are still
        // unread, so this reports RawPos - 261144.
        return RawPos - static_cast<std::int64_t>(InLen - InPos);
    }

protected:
    TRawBuffered(std::string name, int fd) : TInputStream(std::move(name), fd), In(RawBufferSize) {}
    // Refills when empty; false at the end of the file.
    bool Fill() {
        // Bytes left from an earlier read are used first; only an empty buffer is refilled, from
        // offset 0.
        if (InPos < InLen) return true;
        InPos = 0;
        InLen = ReadRaw(In.data(), In.size());
        return InLen > 0;
    }
    void ClearRaw() { InPos = InLen = 0; }
    std::vector<char> In;
    std::size_t InPos = 0, InLen = 0;
};

class TGzipStream final : public TRawBuffered {
public:
    TGzipStream(std::string name, int fd) : TRawBuffered(std::move(name), fd) {
        // 15 + 32: gzip or zlib header, detected
        if (inflateInit2(&Z, 15 + 32) != Z_OK) Damaged("cannot start the gzip decoder");
    }
    ~TGzipStream() override { inflateEnd(&Z); }

protected:
    std::size_t Decode(char* buf, std::size_t n) override {
        while (true) {
            // A member has ended: no more raw input is the clean end of the data, and leftover
            // bytes start a new member on a reset inflater.
            if (Ended) {
                // another member may follow
                if (!Fill()) return 0;
                inflateReset(&Z);
                Ended = false;
            }
            if (Z.avail_in == 0) {
                // Input running out before a member ends means the file is cut short.
                if (!Fill()) Damaged("the gzip data ends early");
                Z.next_in = reinterpret_cast<Bytef*>(In.data() + InPos);
                Z.avail_in = static_cast<uInt>(InLen - InPos);
            }
            Z.next_out = reinterpret_cast<Bytef*>(buf);
            // The output room is capped at 2^30 bytes so it fits zlib's unsigned int counter.
            Z.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
            // Z_BUF_ERROR only means no progress was possible without more input; the loop then
            // refills and tries again.
            const int rc = inflate(&Z, Z_NO_FLUSH);
            InPos = InLen - Z.avail_in;
            const std::size_t got = static_cast<std::size_t>(reinterpret_cast<char*>(Z.next_out) - buf);
            if (rc == Z_STREAM_END) {
                Ended = true;
                Z.avail_in = 0; // the next member starts at InPos
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                Damaged(std::string("gzip: ") + (Z.msg ? Z.msg : "invalid data"));
            }
            // A call that produced no output loops again, because returning 0 would tell Read that
            // the data has ended.
            if (got > 0) return got;
        }
    }
    // Called by Rewind after the descriptor went back to offset 0, so any buffered raw bytes are
    // stale and are dropped.
    void ResetDecoder() override {
        inflateReset(&Z);
        Z.avail_in = 0;
        Ended = false;
        ClearRaw();
    }

private:
    z_stream Z{};
    bool Ended = false;
};

class TBzip2Stream final : public TRawBuffered {
public:
    TBzip2Stream(std::string name, int fd) : TRawBuffered(std::move(name), fd) { Start(); }
    ~TBzip2Stream() override { BZ2_bzDecompressEnd(&B); }

protected:
    std::size_t Decode(char* buf, std::size_t n) override {
        while (true) {
            if (Ended) {
                if (!Fill()) return 0;
                // A following bzip2 stream gets a fresh decoder through End and Start.
                BZ2_bzDecompressEnd(&B);
                Start();
            }
            if (B.avail_in == 0) {
                if (!Fill()) Damaged("the bzip2 data ends early");
                B.next_in = In.data() + InPos;
                B.avail_in = static_cast<unsigned>(InLen - InPos);
            }
            B.next_out = buf;
            B.avail_out = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30));
            const int rc = BZ2_bzDecompress(&B);
            InPos = InLen - B.avail_in;
            const std::size_t got = static_cast<std::size_t>(B.next_out - buf);
            // Any code other than BZ_OK or BZ_STREAM_END is reported with its number.
            if (rc == BZ_STREAM_END)
                Ended = true;
            else if (rc != BZ_OK)
                Damaged("bzip2: invalid data (" + std::to_string(rc) + ")");
            if (got > 0) return got;
        }
    }
    void ResetDecoder() override {
        BZ2_bzDecompressEnd(&B);
        ClearRaw();
        Start();
    }

private:
    // The struct is zeroed so the allocator fields are null and libbzip2 uses its defaults; 0, 0
    // asks for no verbosity and the normal, not the small-memory, algorithm.
    void Start() {
        B = bz_stream{};
        if (BZ2_bzDecompressInit(&B, 0, 0) != BZ_OK) Damaged("cannot start the bzip2 decoder");
        Ended = false;
    }
    bz_stream B{};
    bool Ended = false;
};

class TXzStream final : public TRawBuffered {
public:
    TXzStream(std::string name, int fd) : TRawBuffered(std::move(name), fd) { Start(); }
    ~TXzStream() override { lzma_end(&L); }

protected:
    std::size_t Decode(char* buf, std::size_t n) override {
        // Once liblzma has reported the end, later reads return 0 without calling it again.
        if (Ended) return 0;
        while (true) {
            lzma_action action = LZMA_RUN;
            if (L.avail_in == 0) {
                if (Fill()) {
                    L.next_in = reinterpret_cast<const uint8_t*>(In.data() + InPos);
                    L.avail_in = InLen - InPos;
                } else {
                    // At end of file liblzma is told to finish, so it can confirm that the stream
                    // ended.
                    action = LZMA_FINISH;
                }
            }
            L.next_out = reinterpret_cast<uint8_t*>(buf);
            L.avail_out = n;
            const lzma_ret rc = lzma_code(&L, action);
            InPos = InLen - L.avail_in;
            const std::size_t got = static_cast<std::size_t>(reinterpret_cast<char*>(L.next_out) - buf);
            if (rc == LZMA_STREAM_END) {
                Ended = true;
                return got;
            }
            if (rc != LZMA_OK) Damaged("xz: invalid data (" + std::to_string(static_cast<int>(rc)) + ")");
            if (got > 0) return got;
            // Finishing with no output and no stream end means the input stopped inside a stream.
            if (action == LZMA_FINISH) Damaged("the xz data ends early");
        }
    }
    void ResetDecoder() override {
        lzma_end(&L);
        ClearRaw();
        Start();
    }

private:
    void Start() {
        L = LZMA_STREAM_INIT;
        // UINT64_MAX sets no memory limit; LZMA_CONCATENATED makes liblzma read several xz streams
        // one after another, so this decoder is never restarted between them.
        if (lzma_stream_decoder(&L, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            Damaged("cannot start the xz decoder");
        Ended = false;
    }
    lzma_stream L = LZMA_STREAM_INIT;
    bool Ended = false;
};

class TZstdStream final : public TRawBuffered {
public:
    TZstdStream(std::string name, int fd) : TRawBuffered(std::move(name), fd), D(ZSTD_createDStream()) {
        if (!D) Damaged("cannot start the zstd decoder");
    }
    ~TZstdStream() override { ZSTD_freeDStream(D); }

protected:
    std::size_t Decode(char* buf, std::size_t n) override {
        while (true) {
            if (InPos >= InLen) {
                if (!Fill()) {
                    // The last hint is 0 only after a frame was fully decoded and flushed, so a
                    // non-zero hint at end of file means a cut frame; an empty file ends at once.
                    if (Pending != 0) Damaged("the zstd data ends early");
                    return 0;
                }
            }
            ZSTD_inBuffer in{In.data(), InLen, InPos};
            ZSTD_outBuffer out{buf, n, 0};
            const std::size_t rc = ZSTD_decompressStream(D, &out, &in);
            if (ZSTD_isError(rc)) Damaged(std::string("zstd: ") + ZSTD_getErrorName(rc));
            InPos = in.pos;
            Pending = rc;
            if (out.pos > 0) return out.pos;
        }
    }
    void ResetDecoder() override {
        // Resetting only the session drops the frame in progress but keeps the decoder's
        // parameters.
        ZSTD_DCtx_reset(D, ZSTD_reset_session_only);
        ClearRaw();
        Pending = 0;
    }

private:
    ZSTD_DStream* D;
    std::size_t Pending = 0;
};

// Decompressing costs about as much as parsing what comes out: a second thread decodes ahead
// while the reader parses, a few blocks at most. Small reads at the start (a byte-order mark, the
// first lines) are served directly, so a short look at a file starts no thread.
class TPrefetchStream final : public TInputStream {
public:
    // The base gets descriptor -1, so Rewind's seek and the base destructor leave the file to
    // Inner.
    explicit TPrefetchStream(std::unique_ptr<TInputStream> inner)
        : TInputStream(inner->FileName(), -1), Inner(std::move(inner)) {}
    ~TPrefetchStream() override { StopWorker(); }
    std::int64_t RawPosition() const override { return Inner->RawPosition(); }

protected:
    std::size_t Decode(char* buf, std::size_t n) override {
        if (!Started) {
            // Until the first read of 64 KiB or more, reads go straight to Inner and no thread
            // exists.
            if (n < 65536) return Inner->Read(buf, n);
            StartWorker();
        }
        while (true) {
            if (CurrentPos < Current.size()) {
                const std::size_t k = std::min(n, Current.size() - CurrentPos);
                std::memcpy(buf, Current.data() + CurrentPos, k);
                CurrentPos += k;
                return k;
            }
            std::unique_lock<std::mutex> lock(M);
            // Waits for a decoded block or the worker's end; with nothing left, the worker's
            // exception is rethrown on the reader's thread, otherwise 0 marks the end.
            CanTake.wait(lock, [&] { return !Ready.empty() || Done; });
            if (Ready.empty()) {
                if (Error) std::rethrow_exception(Error);
                return 0;
            }
            Current = std::move(Ready.front());
            Ready.pop_front();
            CurrentPos = 0;
            // Taking a block frees a queue slot, so a worker waiting at MaxBlocks resumes.
            CanPut.notify_one();
        }
    }
    void ResetDecoder() override {
        // The worker is stopped and joined first, because it reads Inner without holding the lock
        // and must not run during the rewind.
        StopWorker();
        Inner->Rewind();
        Current.clear();
        CurrentPos = 0;
    }

private:
    // Blocks of 1 MiB, at most 4 queued: about 4 MiB waits ahead of the reader, besides the block
    // being served.
    static constexpr std::size_t BlockBytes = 1 << 20;
    static constexpr std::size_t MaxBlocks = 4;

    void StartWorker() {
        Started = true;
        Stop = Done = false;
        Error = nullptr;
        Ready.clear();
        Worker = std::thread([this] { Run(); });
    }
    void Run() {
        try {
            while (true) {
                std::string block(BlockBytes, '\0');
                // Inner is read outside the lock, so the reader can take blocks meanwhile; an
                // empty read is the end of the data.
                block.resize(Inner->Read(block.data(), block.size()));
                if (block.empty()) break;
                std::unique_lock<std::mutex> lock(M);
                CanPut.wait(lock, [&] { return Ready.size() < MaxBlocks || Stop; });
                if (Stop) break;
                Ready.push_back(std::move(block));
                CanTake.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(M);
            // The exception is kept for the reader, and Done is set below in every case, so the
            // reader never waits forever.
            Error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(M);
        Done = true;
        CanTake.notify_all();
    }
    void StopWorker() {
        if (!Started) return;
        {
            std::lock_guard<std::mutex> lock(M);
            // Stop wakes a worker waiting for room; a worker inside Inner->Read finishes that read
            // first, then sees Stop, and join returns after that.
            Stop = true;
        }
        CanPut.notify_all();
        Worker.join();
        Started = false;
        Ready.clear();
    }

    std::unique_ptr<TInputStream> Inner;
    std::thread Worker;
    std::mutex M;
    std::condition_variable CanTake, CanPut;
    std::deque<std::string> Ready;
    std::string Current;
    std::size_t CurrentPos = 0;
    bool Started = false, Stop = false, Done = false;
    std::exception_ptr Error;
};

} // namespace

// Compares the lower-cased last extension with each suffix in CompressionSuffixes; no match, or no
// extension, gives None.
TCompression CompressionOf(std::string_view fileName) {
    const std::string ext = LowerExtension(fileName);
    for (const auto& c : CompressionSuffixes)
        if (ext == c.Suffix) return c.Kind;
    return TCompression::None;
}

const std::vector<std::string>& CompressionExtensions() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& c : CompressionSuffixes)
            n.emplace_back(c.Suffix);
        return n;
    }();
    return names;
}

std::string_view WithoutCompressionExtension(std::string_view fileName) {
    if (!IsCompressedName(fileName)) return fileName;
    // Cuts at the last dot and returns a view into the argument, so "a.csv.gz" gives "a.csv" and
    // the caller's string must outlive the result.
    return fileName.substr(0, fileName.find_last_of('.'));
}

std::unique_ptr<TInputStream> TInputStream::Open(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    // the stream owns the descriptor from here on (its destructor closes it, also when a decoder's
    // set-up fails)
    std::unique_ptr<TInputStream> decoder;
    switch (CompressionOf(fileName)) {
    case TCompression::Gzip:
        decoder.reset(new TGzipStream(fileName, fd));
        break;
    case TCompression::Bzip2:
        decoder.reset(new TBzip2Stream(fileName, fd));
        break;
    case TCompression::Xz:
        decoder.reset(new TXzStream(fileName, fd));
        break;
    case TCompression::Zstd:
        decoder.reset(new TZstdStream(fileName, fd));
        break;
    case TCompression::None:
        // Plain files are returned unwrapped and never start a prefetch thread.
        return std::unique_ptr<TInputStream>(new TPlainStream(fileName, fd));
    }
    return std::unique_ptr<TInputStream>(new TPrefetchStream(std::move(decoder)));
}

TInputStream::~TInputStream() {
    if (Fd >= 0) ::close(Fd);
}

std::size_t TInputStream::ReadRaw(char* buf, std::size_t n) {
    while (true) {
        ssize_t r = ::read(Fd, buf, n);
        // A read interrupted by a signal is retried; 0 is end of file, and RawPos counts every
        // byte taken from the descriptor.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw Exception("Cannot read file \"" + Name + "\": " + std::strerror(errno));
        RawPos += r;
        return static_cast<std::size_t>(r);
    }
}

void TInputStream::Damaged(const std::string& what) const {
    throw Exception("Cannot read file \"" + Name + "\": " + what);
}

std::size_t TInputStream::Read(char* buf, std::size_t n) {
    std::size_t got = 0;
    // Decode may return less than asked, so Read calls it until n bytes or a 0 arrive; a short
    // total therefore means the data ended.
    while (got < n) {
        std::size_t r = Decode(buf + got, n - got);
        if (r == 0) break;
        got += r;
    }
    Pos += static_cast<std::int64_t>(got);
    return got;
}

void TInputStream::Rewind() {
    // A stream without a descriptor skips the seek and relies on ResetDecoder alone.
    if (Fd >= 0 && ::lseek(Fd, 0, SEEK_SET) < 0)
        throw Exception("Cannot read file \"" + Name + "\": " + std::strerror(errno));
    ResetDecoder();
    Pos = 0;
    RawPos = 0;
}

void TInputStream::SkipTo(std::int64_t position) {
    // Decoders only go forward: at Pos 5000, SkipTo(100) rewinds and decodes the first 100 bytes
    // again.
    if (position < Pos) Rewind();
    // The scratch buffer holds about 1 MiB at most, so a 3 MiB skip takes several reads; at end of
    // data the loop stops with Pos short of the target.
    std::vector<char> scratch(std::min<std::int64_t>(position - Pos, 1 << 20) + 1);
    while (Pos < position) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(position - Pos, scratch.size()));
        if (Read(scratch.data(), want) == 0) break;
    }
}

// ---- stdio ---------------------------------------------------------------------------------------

namespace {

ssize_t CookieRead(void* cookie, char* buf, size_t n) {
    // An exception must not cross stdio's C code, so a failure becomes -1 with errno EIO.
    try {
        return static_cast<ssize_t>(static_cast<TInputStream*>(cookie)->Read(buf, n));
    } catch (...) {
        errno = EIO;
        return -1;
    }
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<TInputStream*>(cookie);
    std::int64_t target = *offset;
    // SEEK_CUR is made absolute from the stream's position; SEEK_END is refused with EINVAL.
    if (whence == SEEK_CUR)
        target += s->Position();
    else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // The position actually reached is written back, and it falls short of the target when the
    // data ends first.
    try {
        if (target == 0)
            s->Rewind();
        else
            s->SkipTo(target);
    } catch (...) {
        errno = EIO;
        return -1;
    }
    *offset = s->Position();
    return 0;
}

int CookieClose(void* cookie) {
    // fclose calls this, so closing the FILE deletes the stream.
    delete static_cast<TInputStream*>(cookie);
    return 0;
}

} // namespace

std::FILE* OpenInputFile(const std::string& fileName) {
    if (!IsCompressedName(fileName)) return std::fopen(fileName.c_str(), "rb");
    std::unique_ptr<TInputStream> s;
    try {
        s = TInputStream::Open(fileName);
    } catch (...) {
        // The failure came as an exception, so errno is set to EIO when nothing else set it, and a
        // caller seeing null still finds an error code.
        if (errno == 0) errno = EIO;
        return nullptr;
    }
    cookie_io_functions_t io{CookieRead, nullptr, CookieSeek, CookieClose};
    std::FILE* f = fopencookie(s.get(), "rb", io);
    // The FILE takes ownership only when fopencookie succeeds; otherwise the unique_ptr deletes
    // the stream.
    if (f) s.release();
    return f;
}

void* OpenForCallbacks(const std::string& fileName) {
    // Opening errors propagate as exceptions; the caller owns the result and frees it with
    // InputStreamCloseCallback.
    return TInputStream::Open(fileName).release();
}

// A negative len reads nothing, and any exception becomes -1.
int InputStreamReadCallback(void* context, char* buf, int len) {
    try {
        return static_cast<int>(
            static_cast<TInputStream*>(context)->Read(buf, len > 0 ? static_cast<std::size_t>(len) : 0));
    } catch (...) {
        return -1;
    }
}

int InputStreamCloseCallback(void* context) {
    delete static_cast<TInputStream*>(context);
    return 0;
}

// ---- istream -------------------------------------------------------------------------------------

class TInputFileStream::TBuf : public std::streambuf {
public:
    // The get area starts empty, so the first read calls underflow to fill the 256 KiB buffer.
    explicit TBuf(std::unique_ptr<TInputStream> s) : S(std::move(s)), Data(256 * 1024) {
        setg(nullptr, nullptr, nullptr);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // a damaged file raises here; the stream rethrows it (badbit is in its exception mask)
        const std::size_t n = S->Read(Data.data(), Data.size());
        if (n == 0) return traits_type::eof();
        setg(Data.data(), Data.data(), Data.data() + n);
        return traits_type::to_int_type(*gptr());
    }
    // Seeking from the end is not supported and returns -1.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        // The logical position is the stream's position less the buffered bytes not yet read:
        // Position 262144 with 261144 unread gives 1000.
        const std::int64_t here = S->Position() - (egptr() - gptr());
        std::int64_t target;
        if (dir == std::ios::beg)
            target = off;
        else if (dir == std::ios::cur)
            target = here + off;
        else
            return pos_type(off_type(-1));
        return Seek(target);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode) override {
        return Seek(static_cast<std::int64_t>(pos));
    }

private:
    pos_type Seek(std::int64_t target) {
        const std::int64_t here = S->Position() - (egptr() - gptr());
        if (target == here) return pos_type(target);
        // within what is buffered
        const std::int64_t bufStart = S->Position() - (egptr() - eback());
        // A target inside the buffer only moves the get pointer: with bytes 0 to 262144 buffered,
        // target 500 sets it to eback + 500 and nothing is decoded.
        if (target >= bufStart && target <= S->Position()) {
            setg(eback(), eback() + (target - bufStart), egptr());
            return pos_type(target);
        }
        try {
            if (target == 0)
                S->Rewind();
            else
                S->SkipTo(target);
        } catch (...) {
            return pos_type(off_type(-1));
        }
        // After a real seek the get area is emptied, so the next read refills from the new
        // position.
        setg(nullptr, nullptr, nullptr);
        return pos_type(S->Position());
    }
    std::unique_ptr<TInputStream> S;
    std::vector<char> Data;
};

TInputFileStream::TInputFileStream() : std::istream(nullptr) {}

TInputFileStream::TInputFileStream(const std::string& fileName, std::ios::openmode mode)
    : std::istream(nullptr) {
    open(fileName, mode);
}

TInputFileStream::~TInputFileStream() = default;

void TInputFileStream::open(const std::string& fileName, std::ios::openmode) {
    close();
    try {
        Buf = std::make_unique<TBuf>(TInputStream::Open(fileName));
        rdbuf(Buf.get());
        clear();
        // The mask is set only after clear(), because setting it while badbit remains from the
        // bufferless state would throw at once.
        exceptions(std::ios::badbit);
    } catch (...) {
        rdbuf(nullptr);
        setstate(std::ios::failbit);
    }
}

bool TInputFileStream::is_open() const {
    return Buf != nullptr;
}

void TInputFileStream::close() {
    // The mask is cleared first because rdbuf(nullptr) sets badbit, which would throw while badbit
    // is in the mask.
    exceptions(std::ios::goodbit);
    rdbuf(nullptr);
    Buf.reset();
}

} // namespace quandrel

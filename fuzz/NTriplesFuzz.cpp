// Any bytes: the reader must neither crash nor hang, through the whole load path (block reader in
// each encoding, parser, both projections into t_spo, SQL read-back) and the text rules.
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/NtLoader.h"
#include "rdf/syntax/RdfUtil.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace quandrel;

namespace {

std::string WriteMemFile(const uint8_t* data, size_t size, int& fd) {
    fd = ::memfd_create("fuzz", 0);
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

template <class TLoader> void Load(const std::string& path, bool all, const char* encoding) {
    TLoader loader(path);
    if (encoding) loader.Reader.SetEncodingName(encoding);
    loader.LoadAll = all;
    loader.LoadFirst();
    int guard = 0;
    while (loader.HasMore() && ++guard < 100000)
        loader.LoadNextBatch();
    auto st =
        loader.Table->Store().Prepare("select count(1), count(distinct subject) from t_spo where object<>''");
    st.Step();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    int fd = -1;
    const std::string path = WriteMemFile(data, size, fd);
    static const char* const encodings[] = {nullptr, "UTF-8", "Unicode", "Unicode Big Endian", "Ansi"};
    const char* enc = encodings[(mode >> 2) % 5];
    try {
        if (mode & 1)
            Load<TNqLoader>(path, mode & 2, enc);
        else
            Load<TNtLoader>(path, mode & 2, enc);
    } catch (const std::exception&) {
        // Only a file that cannot be opened may raise; nothing in the bytes may.
        std::abort();
    }
    ::close(fd);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)LocalName(text);
    (void)TypeLocalName(text);
    (void)StripComment(text);
    (void)Dequote(text);
    (void)IsEmailAddress(text);
    (void)ResolveIri("http://a/b/c/d;p?q", text.substr(0, 200));
    return 0;
}

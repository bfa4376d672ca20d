/*
 * Fetches the text of JSON-LD remote contexts and parses each URL into a JSON value. Fetch tries
 * sources in a fixed order and throws TJsonLdError at the first one that matches but fails. The
 * order is a local contexts folder, the caller's loader callback, file: URLs, and then http(s)
 * through an optional cache folder. A size monitor aborts a download once it passes
 * kMaxContextBytes. Load keeps each parsed result in Done_, so repeated lookups of one URL share
 * one document for the loader's lifetime.
 */
#include "rdf/syntax/JsonLdDocumentLoader.h"

#include "rdf/syntax/JsonLdContext.h"
#include "textio/FileDownloader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quandrel {

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode through its stream buffer. It returns false only when the file
// cannot be opened, and out is left untouched in that case.
bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string LastSegment(const std::string& url) {
    std::string u = url.substr(0, url.find_first_of("?#"));
    auto slash = u.rfind('/');
    std::string seg = slash == std::string::npos ? u : u.substr(slash + 1);
    // a name safe in any folder
    for (char& c : seg)
        if (c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    // "." and ".." are cleared so that joining the segment onto a folder cannot name the folder
    // itself or its parent.
    if (seg == "." || seg == "..") seg.clear();
    return seg;
}

// Replaces '%' and the two characters after it with the byte they spell in hex, so "a%20b" becomes
// "a b". Any other character is copied unchanged.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

std::string TJsonLdDocumentLoader::LocalContextFile(const std::string& dir, const std::string& url) {
    // With no contexts folder configured, nothing is looked up locally.
    if (dir.empty()) return {};
    std::string seg = LastSegment(url);
    if (seg.empty()) {
        // "https://schema.org/": the host
        auto start = url.find("//");
        if (start != std::string::npos) {
            start += 2;
            auto end = url.find_first_of("/?#", start);
            seg = LastSegment(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (auto at = seg.rfind('@'); at != std::string::npos) seg = seg.substr(at + 1);
        }
        if (seg.empty()) return {};
    }
    std::error_code ec;
    fs::path p = fs::path(dir) / seg;
    if (fs::is_regular_file(p, ec)) return p.string();
    p = fs::path(dir) / (seg + ".jsonld");
    if (fs::is_regular_file(p, ec)) return p.string();
    return {};
}

std::string TJsonLdDocumentLoader::CacheFile(const std::string& dir, const std::string& url) {
    // FNV-1a: a stable name per URL, whatever the platform
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : url)
        h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    std::string seg = LastSegment(url);
    return (fs::path(dir) / (std::string(buf) + (seg.empty() ? "" : "-" + seg))).string();
}

std::string TJsonLdDocumentLoader::Fetch(const std::string& url) {
    std::string text;
    // Sources are tried in order, and the first that applies decides the outcome: a file in the
    // contexts folder, the caller's loader, a file: URL, then http(s). Opt_ is a reference, so the
    // options must outlive the loader.
    if (std::string local = LocalContextFile(Opt_.ContextsDir, url); !local.empty()) {
        if (!ReadWhole(local, text))
            throw TJsonLdError("loading remote context failed", url + ": cannot read " + local);
        return text;
    }
    if (Opt_.Loader) {
        auto doc = Opt_.Loader(url);
        if (!doc) throw TJsonLdError("loading remote context failed", url);
        return *doc;
    }
    if (url.rfind("file:", 0) == 0) {
        std::string path = url.substr(5);
        if (path.rfind("//", 0) == 0) {
            auto slash = path.find('/', 2);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        path = PercentDecode(path.substr(0, path.find_first_of("?#")));
        if (!ReadWhole(path, text))
            throw TJsonLdError("loading remote context failed", url + ": no such file");
        return text;
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        throw TJsonLdError("loading remote context failed", url + ": not an http(s) address");
    std::string cached;
    std::error_code ec;
    if (!Opt_.CacheDir.empty()) {
        cached = CacheFile(Opt_.CacheDir, url);
        // A readable cached copy is returned without any download. A failed read falls through to
        // a new download over the same file.
        if (fs::is_regular_file(cached, ec) && ReadWhole(cached, text)) return text;
        fs::create_directories(Opt_.CacheDir, ec);
    }
    std::string target = cached;
    if (target.empty()) {
        // Without a cache folder, the download goes to a temporary file. The loader's address in
        // its name keeps two live loaders on distinct files.
        target = (fs::temp_directory_path(ec) /
                  ("quandrel-context-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                   LastSegment(url)))
                     .string();
    }
    // ends a transfer as soon as it passes the size limit
    struct TLimit : TMockProgressMonitor {
        TFileDownloader* Dl = nullptr;
        bool Over = false;
        // Called by the downloader during the transfer. Once more than kMaxContextBytes have
        // arrived, it marks Over and stops the download, so the catch below reports the size
        // instead of the downloader's message.
        void Progress(std::int64_t) override {
            if (Dl->BytesReceived > kMaxContextBytes) Over = true, Dl->Stop();
        }
    } limit;
    try {
        TFileDownloader dl;
        limit.Dl = &dl;
        dl.SetMonitor(&limit);
        dl.Download(url, target);
    } catch (const std::exception& e) {
        throw TJsonLdError("loading remote context failed",
                           url + ": " +
                               (limit.Over ? std::string("larger than 16 MiB") : std::string(e.what())));
    }
    // The size on disk is checked again whenever Download returns normally. A read failure also
    // makes ok false.
    const bool ok =
        fs::file_size(target, ec) <= static_cast<std::uintmax_t>(kMaxContextBytes) && ReadWhole(target, text);
    // The temporary file is always removed. A cache file is kept only when it passed both checks,
    // so later Fetch calls read it at the cache check above.
    if (cached.empty() || !ok) fs::remove(target, ec);
    if (!ok) throw TJsonLdError("loading remote context failed", url + ": larger than 16 MiB");
    return text;
}

std::shared_ptr<const TJsonValue> TJsonLdDocumentLoader::Load(const std::string& url) {
    // Only successful parses are stored, so a URL that failed is fetched again on the next call.
    auto it = Done_.find(url);
    if (it != Done_.end()) return it->second;
    std::string text = Fetch(url);
    std::shared_ptr<TJsonValue> doc;
    try {
        doc = std::make_shared<TJsonValue>(ParseJson(text, url));
    } catch (const TJsonLdError&) {
        throw;
    } catch (const std::exception& e) {
        throw TJsonLdError("loading remote context failed", e.what());
    }
    Done_[url] = doc;
    return doc;
}

} // namespace quandrel

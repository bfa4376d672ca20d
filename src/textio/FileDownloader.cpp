/*
 * Downloads an http or https address through libcurl into a ".part" file beside the target,
 * renaming it to the target only after a complete transfer and a successful close. Download
 * configures one easy handle per call. libcurl feeds each chunk through WriteCallback to OnData
 * and polls ProgressCallback, which aborts the transfer once IsStopped. Stopped, Started,
 * BytesReceived, ContentLength, Out and Curl are shared by Download and these callbacks and are
 * reset at the start of each Download. TDownloadClaim reserves a free variant of a file name by
 * holding an flock on a hidden lock file per candidate, and ProposedDownloadFileName builds a
 * sanitized local name from an address.
 */
#include "textio/FileDownloader.h"

#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Places.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace quandrel {

namespace fs = std::filesystem;

namespace {
// curl_global_init must run before any easy handle exists; call_once runs it at most once even
// when downloaders are built on several threads.
std::once_flag CurlInit;

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// size*n is the chunk length; returning any other number makes libcurl abort with a write error.
extern "C" std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* user) {
    return static_cast<TFileDownloader*>(user)->OnData(data, size * n);
}

// Called about once a second even while no data arrives, so Stop also ends a stalled transfer.
extern "C" int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<TFileDownloader*>(user)->IsStopped() ? 1 : 0;
}
} // namespace

TFileDownloader::TFileDownloader() {
    std::call_once(CurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TFileDownloader::~TFileDownloader() = default;

// The environment wins over config.ini; a value that is non-positive or unparseable (atoi gives
// 0), or any exception while reading config.ini, falls through to 60.
int TFileDownloader::DefaultStallSeconds() {
    if (const char* env = std::getenv("QUANDREL_DOWNLOAD_STALL_SECONDS")) {
        int v = std::atoi(env);
        if (v > 0) return v;
    }
    try {
        TIniFile ini(TPlaces::ConfigIniFile());
        int v = static_cast<int>(ini.ReadInteger("Download", "StallSeconds", 60));
        if (v > 0) return v;
    } catch (...) {
    }
    return 60;
}

const char* TFileDownloader::UserAgent() {
    return "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";
}

// Runs at the first chunk, or after an empty body, because the content length is known only once
// the headers have arrived.
void TFileDownloader::StartReport() {
    Started = true;
    curl_off_t len = -1;
    curl_easy_getinfo(static_cast<CURL*>(Curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    ContentLength = len > 0 ? static_cast<std::int64_t>(len) : -1; // chunked answers announce none
    // With no known length, 100 is the total of a pseudo scale that PseudoPosition drives.
    Monitor->SetTotal(ContentLength > 0 ? ContentLength : 100);
    Monitor->Start();
}

std::size_t TFileDownloader::OnData(const char* data, std::size_t size) {
    // Returning 0 instead of size makes libcurl abort the transfer.
    if (Stopped) return 0; // ends the transfer
    if (!Started) StartReport();
    if (std::fwrite(data, 1, size, static_cast<std::FILE*>(Out)) != size) {
        WriteError = std::strerror(errno);
        return 0;
    }
    BytesReceived += static_cast<std::int64_t>(size);
    if (ContentLength > 0) {
        // a compressed answer announces its compressed length: the decoded bytes run past it
        Monitor->Progress(std::min(BytesReceived, ContentLength));
    } else {
        // Starting from 0, successive chunks give 5, 10, ..., 90, 95, and then cycle through 85,
        // 90, 95, so the bar moves without ever finishing.
        if (PseudoPosition > 90) PseudoPosition = 80;
        PseudoPosition += 5;
        Monitor->Progress(PseudoPosition);
    }
    // Lets the user interface process events during the transfer; a Stop pressed there is caught
    // by the check on the return.
    TProcessMessages::Run();
    return Stopped ? 0 : size;
}

void TFileDownloader::Download(const std::string& address, const std::string& fileName) {
    // Resets all the state the callbacks share, so a reused downloader starts clean.
    Stopped = false;
    Started = false;
    PseudoPosition = 0;
    BytesReceived = 0;
    ContentLength = -1;
    WriteError.clear();
    Monitor->Reset();

    std::string part = fileName + ".part";
    // Deletes the part file and throws; a Stop always reports "Download Stopped." whatever message
    // was passed.
    auto fail = [&](const std::string& message) {
        std::error_code ec;
        fs::remove(part, ec);
        Monitor->Progress(0);
        if (Stopped) {
            Monitor->ShowMessage("Download Stopped.");
            throw Exception("Download Stopped.");
        }
        Monitor->ShowMessage("Download Failed.");
        throw Exception(message);
    };

    std::string lower = Lower(address);
    // rfind with position 0 acts as a prefix test on the lowercased address.
    bool https = lower.rfind("https://", 0) == 0;
    if (!https && lower.rfind("http://", 0) != 0)
        fail("Unsupported address (http or https expected): " + address);

    // Created afresh, never opened over another writer's file: a part left by a run that was
    // killed goes first.
    std::error_code removeError;
    fs::remove(part, removeError);
    // O_EXCL makes the open fail if the file reappeared between the remove and the open.
    const int partFd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::FILE* out = partFd >= 0 ? ::fdopen(partFd, "wb") : nullptr;
    if (!out) {
        const int e = errno;
        if (partFd >= 0) ::close(partFd);
        fail("Cannot create file \"" + part + "\": " + std::strerror(e));
    }
    Out = out;

    CURL* curl = curl_easy_init();
    Curl = curl;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on TLS, never follow a redirect back to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // An explicit CaFile wins over SSL_CERT_FILE; with neither set, libcurl keeps its default
    // bundle.
    std::string ca = CaFile;
    if (ca.empty())
        if (const char* env = std::getenv("SSL_CERT_FILE")) ca = env;
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    // HTTP status 400 and above then fails the transfer instead of saving the error page.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Every content encoding libcurl can decode is offered, and the body is saved decoded.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Without this, libcurl never calls the progress callback, and Stop could not end a stalled
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that accepts and then goes silent would otherwise hold the run for ever.
    const long stall = StallSeconds > 0 ? StallSeconds : 60;
    // Fewer than 1 byte per second for stall seconds ends the transfer with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    // Keeps libcurl from using signals for its timeouts, as libcurl requires in programs with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    CURLcode rc = curl_easy_perform(curl);
    std::string message;
    if (rc != CURLE_OK) {
        // errbuf holds libcurl's detailed text when it was filled; otherwise the generic text for
        // the code is used.
        message = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        // A redirect to a scheme the transfer does not allow (https to http) ends here.
        char* redirect = nullptr;
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && https) {
            if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
                message = std::string("Redirect from https to ") + redirect + " refused";
            else
                message = "Redirect from https to http refused (" + message + ")";
        }
        if (rc == CURLE_OPERATION_TIMEDOUT)
            message = "Download timed out: nothing received for " + std::to_string(stall) + " seconds from " +
                      MaskSecrets(address) + " (" + std::to_string(BytesReceived) + " bytes before).";
        // A local write failure replaces libcurl's generic write error, because OnData returned 0
        // for it.
        if (!WriteError.empty()) message = "Cannot write file \"" + part + "\": " + WriteError;
    } else if (!Started) {
        // A successful empty body never reached OnData, so the monitor's total is set here.
        StartReport(); // an empty body
    }
    // The handle and the callback pointers are released before fail can throw, so no member is
    // left pointing at them.
    curl_easy_cleanup(curl);
    Curl = nullptr;
    Out = nullptr;
    // fclose flushes buffered data, so its result is kept and checked once the transfer result has
    // been judged.
    bool closed = std::fclose(out) == 0;
    // A Stop seen after the last chunk still discards the part even when libcurl reported success.
    if (rc != CURLE_OK || Stopped) fail(message);
    if (!closed) fail("Cannot write file \"" + part + "\": " + std::strerror(errno));
    std::error_code ec;
    // The part file sits in the target's folder, so the rename replaces fileName in one step.
    fs::rename(part, fileName, ec);
    if (ec) fail("Cannot rename \"" + part + "\" to \"" + fileName + "\": " + ec.message());
    // Uses the same total that StartReport gave the monitor.
    std::int64_t max = ContentLength > 0 ? ContentLength : 100;
    Monitor->Finished(max);
    Monitor->ShowMessage("Download Complete.");
    TLog::GetLogger().Debug("Downloaded " + MaskSecrets(address) + " to " + fileName + ", " +
                            std::to_string(BytesReceived) + " bytes");
}

// Example: "data.csv.gz" splits into stem "data" and ext ".csv.gz", giving candidates data.csv.gz,
// data-2.csv.gz and so on, each locked through ".<candidate>.lock"; find from 1 keeps a leading
// dot in the stem.
std::unique_ptr<TDownloadClaim> TDownloadClaim::Claim(const std::string& fileName) {
    const fs::path path(fileName);
    const std::string name = path.filename().string();
    const std::size_t dot = name.find('.', 1);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1; n <= 1000; ++n) {
        const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + ext;
        const fs::path lock = path.parent_path() / ("." + candidate + ".lock");
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw Exception("Cannot create file \"" + lock.string() + "\": " + std::strerror(errno));
        // LOCK_NB moves on at once when another holder has the lock; the claim keeps fd open, and
        // the destructor's close releases it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<TDownloadClaim>(
                new TDownloadClaim((path.parent_path() / candidate).string(), fd));
        ::close(fd);
    }
    // Reached only after all 1000 candidates were held by others.
    throw Exception("No free file name for a download like \"" + fileName + "\": 1000 runs hold one");
}

TDownloadClaim::~TDownloadClaim() {
    if (Fd >= 0) ::close(Fd);
}

std::string ProposedDownloadFileName(const std::string& folder, const std::string& address,
                                     const std::string& sourceKind) {
    std::string path = address.substr(0, address.find('?'));
    std::string seg = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // The name comes from outside: no separators, no control characters, no leading dots.
    std::string safe;
    for (char c : seg)
        if (static_cast<unsigned char>(c) >= 32 && c != '/' && c != '\\' && c != 0x7F) safe += c;
    while (!safe.empty() && safe.front() == '.')
        safe.erase(0, 1);
    auto dot = safe.rfind('.');
    // Only the last extension goes; sourceKind supplies the new one.
    if (dot != std::string::npos) safe.erase(dot);
    while (!safe.empty() && safe.back() == '.')
        safe.pop_back();
    // An address ending in "/" leaves nothing, so "a" is used instead.
    if (safe.empty()) safe = "a";
    std::string ext = Lower(sourceKind);
    if (ext == "excel") ext = "xls";
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + safe + "." + ext;
}

} // namespace quandrel

#pragma once
// Fetches a file from an http(s) address into a local file. The body streams to "<file>.part",
// which replaces the file only when the transfer completed, so a failed or stopped download
// never leaves a partial file under the final name. TLS certificates and host names are
// verified (TLS 1.2 or newer), and a redirect from https to http is refused.
#include "textio/ProgressMonitor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quandrel {

class TFileDownloader {
public:
    TFileDownloader();
    ~TFileDownloader();
    void SetMonitor(TProgressMonitor* monitor) { Monitor = monitor ? monitor : &Mock; }
    // Raises Exception with the transfer's message; the monitor shows "Download Failed.",
    // or "Download Stopped." after Stop.
    void Download(const std::string& address, const std::string& fileName);
    // Ends the transfer at the next packet (within about a second while none arrives); Download
    // then raises "Download Stopped.". May be called from another thread than Download's.
    void Stop() { Stopped = true; }
    bool IsStopped() const { return Stopped; }

    // Extra CA bundle to trust (PEM). Empty: the system store, or SSL_CERT_FILE when set.
    std::string CaFile;
    // A transfer that receives less than a byte a second for this long (waiting for the answer
    // included) ends with a time-out. From QUANDREL_DOWNLOAD_STALL_SECONDS, else the
    // "StallSeconds" key of [Download] in config.ini, else 60.
    int StallSeconds = DefaultStallSeconds();
    static int DefaultStallSeconds();
    std::int64_t ContentLength = -1;
    std::int64_t PseudoPosition = 0;
    std::int64_t BytesReceived = 0;

    static const char* UserAgent();

    // Callbacks of the transfer (public for the C callbacks only).
    std::size_t OnData(const char* data, std::size_t size);
    void* Curl = nullptr;
    void* Out = nullptr;
    bool Started = false;

private:
    void StartReport();
    TMockProgressMonitor Mock;
    TProgressMonitor* Monitor = &Mock;
    std::atomic<bool> Stopped{false};
    std::string WriteError;
};

// A download file name held by one run: the name asked for, or, while another run holds that,
// the first free of "name-2.ext", "name-3.ext", ... (the number before the first dot, so the
// extensions still choose the loader). Held by an exclusive lock on ".<name>.lock" beside it
// until the claim is destroyed, so two runs at once never write or read each other's file.
class TDownloadClaim {
public:
    // Exception when the folder has no free name.
    static std::unique_ptr<TDownloadClaim> Claim(const std::string& fileName);
    ~TDownloadClaim();
    TDownloadClaim(const TDownloadClaim&) = delete;
    TDownloadClaim& operator=(const TDownloadClaim&) = delete;
    const std::string Path;

private:
    TDownloadClaim(std::string path, int fd) : Path(std::move(path)), Fd(fd) {}
    int Fd = -1;
};

// The local file proposed for an address: folder + the address's last path segment (cut before
// "?", "a" when empty, made safe as a file name, without its extension) + "." + the source
// kind in lower case ("Excel" gives "xls").
std::string ProposedDownloadFileName(const std::string& folder, const std::string& address,
                                     const std::string& sourceKind);

} // namespace quandrel

/*
 * Streams one HTTPS response into a partial file while holding it to a byte limit. fetchNow joins
 * a Sink to the transfer: the response handler opens the file, the body handler fills a fixed
 * buffer that is written out when full, and finish writes the rest once the transfer has
 * completed. The Sink keeps the first error, and that decides what is thrown. fetch runs the same
 * work on a pool thread and brings a failure back as a value, which it throws again in the
 * awaiting coroutine.
 */
#include "Updates/HTTPUpdateDownloader.h"

#include "Transport/HttpsTransfer.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateDownloadError.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace vantel {

namespace {

using Kind = UpdateDownloadError::Kind;

// write may take fewer bytes than asked, so the loop moves on by what was really written. An
// interruption by a signal is retried; another error ends it with false.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Writes the body into the open file, counting against the limit.
class Sink {
public:
    Sink(std::int64_t limit, const std::function<void(double)>& progress)
        : limit_(limit), progress_(progress) {
        buffer_.reserve(HTTPUpdateDownloader::bufferSize);
    }
    ~Sink() {
        if (fd_ >= 0) ::close(fd_);
    }

    // The handlers can only answer false, so the reason waits here for fetchNow.
    std::optional<Kind> error;

    bool open(const QString& destination, long status, std::int64_t length) {
        if (status != 200) return fail(Kind::failed);
        // An unknown length arrives as -1 and passes here; take still holds the body to the limit.
        if (length > limit_) return fail(Kind::tooLarge);
        announced_ = length;
        fd_ = UpdateDownload::openPartialFile(destination);
        if (fd_ < 0) return fail(Kind::failed);
        return true;
    }

    bool take(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::int64_t room = limit_ - count_;
            const std::size_t space = HTTPUpdateDownloader::bufferSize - buffer_.size();
            const std::size_t step = std::min(bytes.size(), space);
            // With a limit of 70,000, the first full buffer brings count_ to 65,536 and leaves
            // room for 4,464. A further piece of 10,000 bytes then keeps 4,464 of them and fails.
            if (std::int64_t(step) > room) {
                // What fits is kept, so the partial file holds exactly the bytes up to the limit.
                buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + room);
                flush(false);
                // If the flush above could not write, its error stands, since fail keeps the first
                // one.
                return fail(Kind::tooLarge);
            }
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + step);
            count_ += std::int64_t(step);
            bytes.remove_prefix(step);
            // Flushing as soon as the buffer is full leaves space above 0 for the next round; with
            // no space, step would be 0 and the loop would not end.
            if (buffer_.size() == HTTPUpdateDownloader::bufferSize && !flush(true)) return false;
        }
        return true;
    }

    bool finish() {
        if (!flush(false)) return false;
        if (progress_) progress_(1.0);
        return true;
    }

private:
    bool fail(Kind kind) {
        if (!error) error = kind;
        return false;
    }

    bool flush(bool report) {
        if (!buffer_.empty() && !writeAll(fd_, buffer_.data(), buffer_.size())) return fail(Kind::failed);
        buffer_.clear();
        if (report && progress_) {
            // With 131,072 bytes announced, the first full buffer reports 0.5. The cap at 1.0
            // covers a body longer than announced.
            const double whole = announced_ > 0 ? double(announced_) : double(limit_);
            progress_(whole > 0 ? std::min(1.0, double(count_) / whole) : 1.0);
        }
        return true;
    }

    std::int64_t limit_;
    // Held by reference: the callable must outlive the Sink, as fetchNow's parameter does.
    const std::function<void(double)>& progress_;
    std::int64_t announced_ = -1;
    std::int64_t count_ = 0;
    int fd_ = -1;
    std::vector<char> buffer_;
};

}  // namespace

void HTTPUpdateDownloader::fetchNow(const QUrl& source, const QString& destination, std::int64_t limit,
                                    const std::function<void(double)>& progress) const {
    Sink sink(limit, progress);
    const HttpsTransfer::Outcome outcome = HttpsTransfer::get(
        {source, std::chrono::seconds(30), caFile_},
        [&](long status, std::int64_t length) { return sink.open(destination, status, length); },
        [&](std::string_view bytes) { return sink.take(bytes); });
    // The Sink's error comes first, because a handler's refusal shows in the outcome only as
    // stopped, without the reason.
    if (sink.error) throw UpdateDownloadError(*sink.error);
    if (outcome != HttpsTransfer::Outcome::completed || !sink.finish())
        throw UpdateDownloadError(sink.error.value_or(Kind::failed));
}

QCoro::Task<void> HTTPUpdateDownloader::fetch(QUrl source, QString destination, std::int64_t limit,
                                              std::function<void(double)> progress) {
    // The task works on this copy and on copied arguments, so it does not need the downloader to
    // live until the transfer ends.
    const HTTPUpdateDownloader copy = *this;
    QFuture<std::optional<Kind>> transfer = QtConcurrent::run([=]() -> std::optional<Kind> {
        try {
            copy.fetchNow(source, destination, limit, progress);
            return std::nullopt;
        } catch (const UpdateDownloadError& failure) {
            return failure.kind();
        }
    });
    const std::optional<Kind> error = co_await transfer;
    if (error) throw UpdateDownloadError(*error);
}

}  // namespace vantel

/*
 * Cuts a byte stream into length-prefixed JSON frames and builds such frames. append() collects
 * bytes, next() takes whole frames from the front, and start_ marks how far it has read. parse()
 * is the one check of a text, used for frames coming in and for text going out. After an oversized
 * length the reader drops its bytes and takes no more.
 */
#include "Mail/Thunderbird/NativeMessages.h"

#include <cstring>

namespace vantel {

namespace {

// Whether the arrays and objects of a JSON text nest no deeper than `limit`, looked at
// before parsing so that no hostile text can make the parser go deep.
bool shallow(const QByteArray& text, int limit) {
    // Brackets inside strings do not count: {"a":"[["} has depth 1.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

void NativeMessages::append(const char* bytes, qsizetype length) {
    if (outOfStep_ || length <= 0) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(bytes, length);
}

std::optional<NativeMessages::Frame> NativeMessages::next() {
    if (outOfStep_) return Frame{Frame::Kind::outOfStep, {}, {}};
    if (buffered() < 4) return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, buffer_.constData() + start_, sizeof length);
    if (length > maxBytes) {
        outOfStep_ = true;
        buffer_.clear();
        start_ = 0;
        return Frame{Frame::Kind::outOfStep, {}, {}};
    }
    // start_ has not moved yet, so a partial frame is read again from its length once more bytes
    // are there.
    if (buffered() < 4 + static_cast<qsizetype>(length)) return std::nullopt;
    Frame frame;
    frame.text = buffer_.mid(start_ + 4, length);
    start_ += 4 + static_cast<qsizetype>(length);
    // Removing from the front moves the rest, so it waits until more than 1 MiB has been read.
    if (start_ > static_cast<qsizetype>(maxBytes)) {  // drop what was read, now and then
        buffer_.remove(0, start_);
        start_ = 0;
    }
    // A text that fails keeps the default kind, refused; start_ is already past it, so the next
    // call goes on with the next frame.
    if (std::optional<nlohmann::json> object = parse(frame.text)) {
        frame.kind = Frame::Kind::message;
        frame.object = std::move(*object);
    }
    return frame;
}

std::optional<nlohmann::json> NativeMessages::parse(const QByteArray& text) {
    if (text.size() > static_cast<qsizetype>(maxBytes) || text.contains('\0') || !shallow(text, maxDepth))
        return std::nullopt;
    // The false turns exceptions off: broken JSON comes back as a discarded value.
    nlohmann::json value = nlohmann::json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::optional<QByteArray> NativeMessages::frame(const nlohmann::json& object) {
    std::string text;
    try {
        text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a string that is not UTF-8
    }
    if (!object.is_object() || text.size() > maxBytes) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(text.size());
    QByteArray bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes.append(text.data(), static_cast<qsizetype>(text.size()));
    return bytes;
}

std::optional<QByteArray> NativeMessages::frame(const QByteArray& text) {
    // Sent as given once it passes, so spacing and key order stay as they were.
    if (!parse(text)) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(text.size());
    QByteArray bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + text;
}

}  // namespace vantel

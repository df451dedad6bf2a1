// The frames of native messaging, as Thunderbird speaks them to its host on standard
// input and output (and as the host relays them to the running copy): a 32-bit length
// in this machine's byte order, then that many bytes of UTF-8 JSON. A message is one
// JSON object of at most 1 MiB, nested at most 32 deep; anything else is refused.
//
// A length above the limit puts the stream out of step for good (the bytes that follow
// cannot be trusted to start a frame), so the reader then stays `outOfStep`. A frame
// of the right size whose text is not such an object is dropped alone.
#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace vantel {

class NativeMessages {
public:
    static constexpr std::uint32_t maxBytes = 1024 * 1024;
    static constexpr int maxDepth = 32;

    struct Frame {
        enum class Kind { message, refused, outOfStep };
        Kind kind = Kind::refused;
        QByteArray text;        // the frame's bytes (of a message or a refused frame)
        nlohmann::json object;  // of a message
    };

    // Appends bytes as they arrive; keeps at most one frame's worth beyond what was read.
    void append(const char* bytes, qsizetype length);
    // The next whole frame, or none until more bytes arrive.
    std::optional<Frame> next();
    bool outOfStep() const { return outOfStep_; }
    // Bytes appended and not yet taken as frames.
    qsizetype buffered() const { return buffer_.size() - start_; }

    // The object when `text` is one JSON object within the limits, else none.
    static std::optional<nlohmann::json> parse(const QByteArray& text);
    // The frame of one object; none when its text exceeds the limit.
    static std::optional<QByteArray> frame(const nlohmann::json& object);
    // The frame of text that parse() accepts; none otherwise.
    static std::optional<QByteArray> frame(const QByteArray& text);

private:
    QByteArray buffer_;
    qsizetype start_ = 0;
    bool outOfStep_ = false;
};

}  // namespace vantel

// The three ways an update download fails.
#pragma once

#include <exception>

namespace vantel {

// Carries the reason a download failed from the place where it is found to the code that reports
// it; the reason alone decides equality and the text.
class UpdateDownloadError : public std::exception {
public:
    enum class Kind { tooLarge, mismatch, failed };

    explicit UpdateDownloadError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const UpdateDownloadError& a, const UpdateDownloadError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

inline const char* UpdateDownloadError::what() const noexcept {
    // Without a default label, compilers can warn when a new Kind has no text here. failed leaves
    // the switch and gets the general text below.
    switch (kind_) {
        case Kind::tooLarge:
            return "the update file is larger than allowed";
        case Kind::mismatch:
            return "the update file does not match its checksum";
        case Kind::failed:
            break;
    }
    return "the update file could not be downloaded";
}

}  // namespace vantel

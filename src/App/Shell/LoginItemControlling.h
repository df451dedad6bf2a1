// Starting the application when the user logs in.
#pragma once

namespace vantel {

class LoginItemControlling {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemControlling() = default;
    virtual Status status() const = 0;
    // Registers (true) or unregisters (false); throws on failure.
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace vantel

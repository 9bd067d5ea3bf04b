#pragma once

#include <string>
#include <string_view>

// The client pack's default client and default session, both named "[automatic]". The data
// module's start-up (RegisterDataModule) creates them and its exit frees them.
inline constexpr const char* AutomaticName = "[automatic]";

class TffClient {
public:
    explicit TffClient(std::string name, bool isDefault = false)
        : name_(std::move(name)), default_(isDefault) {}
    const std::string& ClientName() const { return name_; }
    bool IsDefault() const { return default_; }

private:
    std::string name_;
    bool default_;
};

class TffSession {
public:
    TffSession(std::string name, std::string clientName, bool isDefault = false)
        : name_(std::move(name)), clientName_(std::move(clientName)), default_(isDefault) {}
    const std::string& SessionName() const { return name_; }
    const std::string& ClientName() const { return clientName_; }
    bool IsDefault() const { return default_; }

private:
    std::string name_;
    std::string clientName_;
    bool default_;
};

// The transport component of the client pack. The table layer reaches its servers itself, so
// this one is only carried: left at its defaults, never activated.
class TffCommsEngine {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Active() const { return false; }

private:
    std::string name_;
};

// nullptr before the start-up and after the exit of the data module.
TffClient* DefaultClient();
TffSession* DefaultSession();
// The session of that name (case-insensitive), or nullptr.
TffSession* FindSession(std::string_view name);

// Registers the data module with Modules::Register: its start-up creates the default client and
// session, its exit frees them. The platform registers it last of its modules.
void RegisterDataModule();

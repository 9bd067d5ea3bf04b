#pragma once

#include <exception>
#include <string>

// The root of every failure the program and its platform layers raise. The message is in the
// program's code page (Windows-1252), as the program shows it.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

#define VK_DECLARE_EXCEPTION(Name, Base)                                                           \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const override { return #Name; }                                   \
    }

VK_DECLARE_EXCEPTION(EConvertError, Exception);
VK_DECLARE_EXCEPTION(EMathError, Exception);
VK_DECLARE_EXCEPTION(EOverflow, EMathError);
VK_DECLARE_EXCEPTION(ERegistryException, Exception);
VK_DECLARE_EXCEPTION(EDatabaseError, Exception);
VK_DECLARE_EXCEPTION(EInvalidOperation, Exception);
// Ends a handler's work without a message box.
VK_DECLARE_EXCEPTION(EAbort, Exception);

// A failed file operation, with the Windows error code that the message follows.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, std::string message)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }
    const char* ClassName() const override { return "EInOutError"; }

private:
    int errorCode_;
};

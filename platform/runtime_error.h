#pragma once

#include <QString>
#include <stdexcept>

namespace tl {

// An unexpected run-time failure, carrying the number and description that the error
// report shows. Procedures without a trap of their own let it travel up to the calling
// handler's trap.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// The error numbers that the program raises or tests for itself.
namespace err {
inline constexpr int kInvalidArgument = 5;    // "Invalid procedure call or argument"
inline constexpr int kFileNotFound = 53;      // "File not found"
inline constexpr int kFileAlreadyExists = 58; // "File already exists"
inline constexpr int kPermissionDenied = 70;  // "Permission denied"
inline constexpr int kPathFileAccess = 75;    // "Path/file access error"
inline constexpr int kPathNotFound = 76;      // "Path not found"
inline constexpr int kFileNameBufferTooSmall = 20476;
} // namespace err

} // namespace tl

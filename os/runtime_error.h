#pragma once

#include <QString>
#include <stdexcept>

namespace tl {

// The error numbers that the program raises or tests for itself.
namespace err {
inline constexpr int kInvalidArgument = 5;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kFileNameBufferTooSmall = 20476;

// The standard description of one of the numbers above.
QString StandardDescription(int number);
} // namespace err

// An unexpected run-time failure, carrying the number and description that the error
// report shows. Procedures without a trap of their own let it travel up to the calling
// handler's trap.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}

    // A failure with the standard description of its number.
    explicit RuntimeError(int number) : RuntimeError(number, err::StandardDescription(number)) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

} // namespace tl

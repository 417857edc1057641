/*
 * Maps the program's error numbers to the fixed texts that RuntimeError(int) takes as its
 * description.
 */
#include "os/runtime_error.h"

namespace tl::err {

QString StandardDescription(int number) {
    switch (number) {
    case kInvalidArgument:
        return QStringLiteral("Invalid procedure call or argument");
    case kFileNotFound:
        return QStringLiteral("File not found");
    case kFileAlreadyExists:
        return QStringLiteral("File already exists");
    case kPermissionDenied:
        return QStringLiteral("Permission denied");
    case kPathFileAccess:
        return QStringLiteral("Path/file access error");
    case kPathNotFound:
        return QStringLiteral("Path not found");
    case kFileNameBufferTooSmall:
        return QStringLiteral("The file name buffer is too small");
    default:
        // Any number not listed, such as 20 or a negative one, gets this general text rather than
        // an empty one.
        return QStringLiteral("Application-defined or object-defined error");
    }
}

} // namespace tl::err

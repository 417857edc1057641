#include "filelist/unsafe_characters.h"

namespace tl {

bool HasUnsafeCharacters(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar character = name[i];
        // Both halves of a pair lie above every code that counts.
        if (character.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t code = character.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?' || character.isSurrogate())
            return true;
    }
    return false;
}

} // namespace tl

#include "filelist/unsafe_characters.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tl {

namespace {

constexpr char32_t kQuestionMark = u'?';

bool IsUnsafeCode(char32_t code) {
    return code < 32 || (code >= 127 && code <= 159) || code == kQuestionMark;
}

} // namespace

bool HasUnsafeCharacters(const QString& name) {
    QStringEncoder toSystem(QStringConverter::System);
    QStringDecoder fromSystem(QStringConverter::System);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair =
            name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const QStringView character = QStringView(name).mid(i, pair ? 2 : 1);
        const char32_t code =
            pair ? QChar::surrogateToUcs4(name[i], name[i + 1]) : name[i].unicode();
        i += character.size() - 1;
        if (IsUnsafeCode(code) || QChar::isSurrogate(code)) // half a character fits no code page
            return true;
        if (code < 128)
            continue; // ASCII stands for itself in every code page
        // Windows' converter puts a look-alike or a "?" in place of a character the code page
        // lacks, without saying so: only a round trip tells.
        const QByteArray encoded = toSystem.encode(character);
        const bool held = !toSystem.hasError() && QString(fromSystem.decode(encoded)) == character;
        toSystem.resetState();
        fromSystem.resetState();
        if (!held)
            return true;
        // A single byte is the character's code in the code page; a double-byte character
        // has no such code and is safe.
        if (encoded.size() == 1 && IsUnsafeCode(static_cast<unsigned char>(encoded[0])))
            return true;
    }
    return false;
}

} // namespace tl

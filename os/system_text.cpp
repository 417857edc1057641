/*
 * Decodes bytes as UTF-8, and falls back to the local 8-bit code page once any sequence is
 * invalid.
 */
#include "os/system_text.h"

#include <QStringDecoder>

namespace tl {

QString FromUtf8OrSystem(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLocal8Bit(bytes) : text;
}

} // namespace tl

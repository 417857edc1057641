#include "app/progress_bar.h"

namespace tl {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setCaption(const QString& caption) {
    caption_ = caption;
    // The bar reads '%' as the start of a placeholder; a file name may hold one.
    QString format = caption;
    format.replace(QLatin1Char('%'), QLatin1String("%%"));
    setFormat(format);
}

} // namespace tl

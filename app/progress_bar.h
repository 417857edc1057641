#pragma once

#include <QProgressBar>

namespace tl {

// A progress bar that shows a text of the program's choosing over its value.
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);

private:
    QString caption_;
};

} // namespace tl

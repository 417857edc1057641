#pragma once

#include <QStringList>

class QMimeData;

namespace tl {

// Whether dragged data is a list of files and folders of the file system, as a file
// manager offers it. Text, images and web addresses are not.
bool OffersFileList(const QMimeData& data);

// The dropped files and folders as full paths in the system's own notation, in the order
// the file manager put them into the data; empty when the data is no file list.
QStringList DroppedFiles(const QMimeData& data);

} // namespace tl

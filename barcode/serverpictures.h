#pragma once

#include <QPixmap>

// The barcode server's state pictures, drawn here rather than taken from a library.
namespace ServerPictures {

// A green lamp with a tick: serving.
QPixmap Online(int size);
// A grey lamp with a cross: stopped.
QPixmap Offline(int size);

} // namespace ServerPictures

#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStringList>

// The views' own pictures, drawn at run time.
namespace ViewImages {

// The cutter's tool words in the order of their pictures (a word's first position is its
// picture).
const QStringList& ActiveTool();
// The align-mode words in the order of their pictures.
const QStringList& AlignModes();

// The picture of a tool by its position in ActiveTool; null outside.
QPixmap ToolPicture(int index);

// A configuration's picture in 16 and 32 pixels: a person with the configuration's number,
// coloured when it is the active one.
QIcon UserIcon(int configuration, bool active);

} // namespace ViewImages

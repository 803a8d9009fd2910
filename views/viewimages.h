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

// Side of the tool and align-mode pictures, in device-independent pixels.
constexpr int ToolPictureSize = 24;
constexpr int AlignPictureSize = 16;

// The picture of a tool by its position in ActiveTool, drawn for the given device pixel
// ratio; null outside.
QPixmap ToolPicture(int index, qreal devicePixelRatio = 1.0);
// The picture of an align mode by its position in AlignModes; null outside.
QPixmap AlignPicture(int index, qreal devicePixelRatio = 1.0);
// Both ratios in one icon, for a control that chooses by screen.
QIcon ToolIcon(int index);
QIcon AlignIcon(int index);

// A configuration's picture in 16 and 32 pixels: a person with the configuration's number,
// coloured when it is the active one.
QIcon UserIcon(int configuration, bool active);

} // namespace ViewImages

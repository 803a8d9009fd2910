#pragma once

#include "plotestimate.h"

#include <QFileDialog>

class TPlotPreview;

// The Transmit File dialog: the file dialog (never the desktop's own, which takes no side
// panel) with a preview of the file selected beside the list.
class TTransmitFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // filter: the designed form "text|patterns|..."; its fourth entry (all cut files) is
    // selected when there is one. okCaption: the accept button's text (empty: the dialog's own).
    TTransmitFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        const QString& okCaption, const TCutterContext& cutter);

    TPlotPreview* Preview() const { return FPreview; }

private:
    TPlotPreview* FPreview = nullptr;
};
